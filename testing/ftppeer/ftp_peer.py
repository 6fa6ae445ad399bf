#!/usr/bin/python3
"""An FTP server for the download tests, on Debian's pyftpdlib: one account over a folder,
on 127.0.0.1 and a port the system picks (printed as "PORT n" once it listens). Optional:
a rate limit for downloads, a stall that stops sending after so many bytes of a file
while keeping the connection open, and a delay before the answer to every command (a slow
server that still answers within a client's time limits)."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--rate", type=int, default=0, help="bytes per second, 0: unlimited")
    ap.add_argument("--stall-after", type=int, default=-1, help="bytes sent before going silent")
    ap.add_argument("--reply-delay-ms", type=int, default=0, help="each command is answered this late")
    args = ap.parse_args()

    chunk = 4096

    class PeerDTP(DTPHandler):
        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self._sent_total = 0
            self._stalled = False
            self._timer = None

        def use_sendfile(self):
            # sendfile would bypass send(), where the rate and the stall live.
            return args.rate <= 0 and args.stall_after < 0 and super().use_sendfile()

        def send(self, data):
            if args.stall_after >= 0:
                left = args.stall_after - self._sent_total
                if left <= 0:
                    if not self._stalled:
                        self._stalled = True
                        self.del_channel()
                    return 0
                data = data[:left]
            if args.rate > 0:
                data = data[:chunk]
            n = super().send(data)
            self._sent_total += n
            if args.rate > 0 and n > 0 and not self._closed:
                # Small even steps: go quiet for as long as this chunk takes at the rate.
                self.del_channel()
                self._timer = self.ioloop.call_later(n / args.rate, self._wake, _errback=self.handle_error)
            return n

        def _wake(self):
            self._timer = None
            if not self._closed:
                self.add_channel(events=self.ioloop.WRITE)

        def close(self):
            if self._timer is not None and not self._timer.cancelled:
                self._timer.cancel()
            super().close()

    class SlowHandler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if args.reply_delay_ms <= 0:
                return super().pre_process_command(line, cmd, arg)
            # A client sends its next command only after this answer.
            def answer():
                if not self._closed:
                    super(SlowHandler, self).pre_process_command(line, cmd, arg)

            self.ioloop.call_later(args.reply_delay_ms / 1000.0, answer, _errback=self.handle_error)

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elr")
    handler = SlowHandler
    handler.authorizer = auth
    handler.dtp_handler = PeerDTP
    handler.passive_ports = None
    handler.banner = "test peer ready"
    handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())

// An RTSP source for the interoperability tests: serves a media file, looped, at
// rtsp://127.0.0.1:<port>/live through libvlc's RTSP streaming output, until its standard input
// ends: the test holds the other end, so the source goes with the test however that ends.
//   rtsp_source <file> <port>
#include <vlc/vlc.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rtsp_source <file> <port>\n");
    return 2;
  }
  const char* args[] = {"--quiet", "--no-audio", "--no-video", "--intf=dummy", "--rtsp-host=127.0.0.1", "--no-stats"};
  libvlc_instance_t* vlc = libvlc_new(sizeof args / sizeof args[0], args);
  if (vlc == nullptr) return 1;
  std::string sout = std::string("#rtp{sdp=rtsp://127.0.0.1:") + argv[2] + "/live}";
  const char* options[] = {"input-repeat=1000"};
  if (libvlc_vlm_add_broadcast(vlc, "src", argv[1], sout.c_str(), 1, options, 1, 1) != 0 ||
      libvlc_vlm_play_media(vlc, "src") != 0) {
    libvlc_release(vlc);
    return 1;
  }
  char bytes[256];
  for (;;) {
    const ssize_t n = read(0, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  libvlc_vlm_release(vlc);
  libvlc_release(vlc);
  return 0;
}

// Socket helpers of every network path of the library. Every wait is bounded. A socket
// that another thread reads is taken down with avm_shutdown_socket, the reader joined,
// and only then closed, so its descriptor number cannot be reused under the reader.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pellium {

// IPv4 address (network order) of a dotted address or host name; INADDR_NONE when none.
in_addr_t avm_resolve_host(const char* host);
// Receives exactly n bytes unless the budget runs out (then fewer are returned); a failed
// receive gives a negative error, a closed peer -1.
int avm_recv_exact(int fd, void* buf, size_t n, int budget_ms);
// Sends n bytes in pieces of at most 2048; returns the bytes sent or a negative error.
int avm_send_all(int fd, const void* buf, size_t n, int budget_ms);
int avm_udp_socket();
int avm_multicast_socket(const char* iface, uint16_t port, const char* group, int ttl);
int avm_multicast_join(const char* iface, int fd, const char* group);
int avm_multicast_leave(int fd, const char* group);
// Shuts the socket down (both directions) without closing it: wakes its reader.
void avm_shutdown_socket(int fd);
// Shuts down and closes; nothing for a negative socket.
int avm_close_socket(int fd);
// Waits for readability (or writability); 1 ready, 0 time-out, -1 error.
int avm_wait_readable(int fd, int ms);
int avm_wait_writable(int fd, int ms);
void avm_set_nonblocking(int fd, bool on);
// Connects with a bounded wait; a connected blocking socket, or AVM_ERR_ARG (host not
// resolved), AVM_ERR_SOCKET, -1 (time-out, refused, or the run flag cleared).
int avm_tcp_connect(const char* host, uint16_t port, int timeout_ms, const std::atomic<int>* run = nullptr);

}  // namespace pellium

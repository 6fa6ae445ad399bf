// Pellium: the camera stream library. Flat C interface: libavmc_* for the device client
// half, libavms_* for the frame and the stream server half.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "camera/base/avm_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PELLIUM_API __attribute__((visibility("default")))

/* ---- library frame ---- */
PELLIUM_API int libavms_init(int poolFlag);
PELLIUM_API int libavms_cleanup(void);
PELLIUM_API uint32_t libavms_gettime(void);
PELLIUM_API int libavms_threadpoll_init(int workers, int step);
PELLIUM_API int libavms_threadpoll_free(void);

/* ---- message channel ---- */
typedef struct avmc_msgchn avmc_msgchn;
typedef struct avmc_uploadchn avmc_uploadchn;

PELLIUM_API int libavmc_setdowndir(const char* folder);
PELLIUM_API int libavmc_msgchn_open(avmc_msgchn** out, const char* host, unsigned short port, const char* user,
                                    const char* password, const char* devid, int timeout_ms);
// Sends one JSON request (with an optional attached file) and waits for its reply. The
// reply text and the received file's path belong to the channel until the next request.
PELLIUM_API int libavmc_msgchn_sendmsg(avmc_msgchn* ch, const char* json, const char* file, char** reply,
                                       char** recv_path, int timeout_ms);
PELLIUM_API int libavmc_msgchn_close(avmc_msgchn* ch);

// Upload channel events: 0 the connection is lost (answer 1 to subscribe again).
typedef int (*avmc_upload_event_cb)(avmc_uploadchn* ch, int event, void* user);
// One message pushed by the peer: its JSON text and the path of its attached file ("" when
// none); both are valid only during the call.
typedef void (*avmc_upload_msg_cb)(avmc_uploadchn* ch, const char* json, const char* file, void* user);
PELLIUM_API int libavmc_uploadmsgchn_open(avmc_uploadchn** out, const char* host, unsigned short port,
                                          const char* user, const char* password, const char* devid, int mask,
                                          int timeout_ms, avmc_upload_event_cb event_cb,
                                          avmc_upload_msg_cb msg_cb, void* user_value);
PELLIUM_API int libavmc_uploadmsgchn_close(avmc_uploadchn* ch);

// Recording download: the caller allocates and keeps the record (and may extend it at its
// end); fields marked out are written by the library.
typedef struct avmc_download avmc_download;
typedef void (*avmc_download_cb)(avmc_download* rec, int seek_to_head, const uint8_t* data, int len);
struct avmc_download {
  char host[128];
  uint16_t port;
  int32_t stop;
  int32_t result;    // out: 0 while running and after a normal end, else the error
  int32_t progress;  // out: type byte of the last message received
  int32_t finished;  // out: 1 once the receive thread has ended
  void* state;       // out: the library's own part
  uint64_t total_size;  // out: size the device announced
  avmc_download_cb data_cb;
};
PELLIUM_API int libavmc_download_open(avmc_download* rec, const char* user, const char* password, const char* devid,
                                      const char* file, int start_time, int end_time, int timeout_ms);
PELLIUM_API int libavmc_downloadcut_open(avmc_download* rec, const char* user, const char* password,
                                         const char* devid, const char* file, const char* cut_list,
                                         int timeout_ms);
PELLIUM_API int libavmc_download_close(avmc_download* rec);

/* ---- client streams ---- */
typedef struct avmc_stream avmc_stream;

#define AVMC_EVENT_LOST 1
#define AVMC_EVENT_ENDED 2
#define AVMC_EVENT_RESUMED 10

#define AVMC_HANDLER_TAMH 0
#define AVMC_HANDLER_RTSP 1
#define AVMC_HANDLER_RTMP 2

typedef int (*avmc_stream_event_cb)(avmc_stream* s, int event, void* user);
typedef void (*avmc_stream_frame_cb)(avmc_stream* s, void* user, const avmc_avframe* frame);

typedef struct avmc_stream_param {
  const char* host;  // for multicast reception the group address
  uint16_t port;
  const char* stream_name;
  const char* user;
  const char* password;
  const char* devid;
  int32_t timeout_ms;  // 0 or less: 3000
  avmc_stream_event_cb event_cb;
  avmc_stream_frame_cb frame_cb;
  void* user_value;
} avmc_stream_param;

PELLIUM_API int libavmc_stream_live_single(avmc_stream** out, int handler, const avmc_stream_param* param);
PELLIUM_API int libavmc_stream_live_multicast(avmc_stream** out, int handler, const avmc_stream_param* param);
PELLIUM_API int libavmc_stream_vod(avmc_stream** out, int handler, const avmc_stream_param* param);
PELLIUM_API int libavmc_stream_start(avmc_stream* s);
PELLIUM_API int libavmc_stream_stop(avmc_stream* s);
PELLIUM_API int libavmc_stream_settimeout(avmc_stream* s, int seconds);
PELLIUM_API int libavmc_stream_stream_nb(avmc_stream* s);
PELLIUM_API int libavmc_stream_getstrminfo(avmc_stream* s, int index, avmc_strminfo* out);
// The index text is a heap buffer that the caller frees with free(); the result is its length.
PELLIUM_API int libavmc_stream_vod_getindex(avmc_stream* s, char** out);
PELLIUM_API int libavmc_stream_pause(avmc_stream* s, int on);
PELLIUM_API int libavmc_stream_vod_seektime(avmc_stream* s, int time);

/* ---- device search and firmware update ---- */
// One reply of a search: the device id of its header and its JSON body, valid during the call.
typedef void (*avmc_netsearch_cb)(const char* devid, const char* json, void* user);

// Multicasts a search and collects replies until none comes for timeout_ms; then calls the
// callback once per reply, in arrival order, on the calling thread. Returns the number of
// replies. iface: the local interface address, or null for the system's choice.
PELLIUM_API int libavmc_netsearch_start(const char* iface, int timeout_ms, avmc_netsearch_cb cb, void* user);
// Hands the command JSON to the device with that id (the JSON must be valid).
PELLIUM_API int libavmc_netsearch_setparam(const char* devid, const char* json);
// Command "SapReboot" or "SapDefault" (exact case).
PELLIUM_API int libavmc_netsearch_control(const char* devid, const char* cmd);
// Sends the bytes as they are as the body of one datagram.
PELLIUM_API int libavmc_netsearch_sendcmd(const char* body, int len);
// Tells the devices to fetch a firmware file from an FTP server. Returns the update handle
// (0 or more) or an error code (negative).
PELLIUM_API int libavmc_netsearch_fptupdate(const char* ftp_host, uint16_t ftp_port, const char* dir,
                                            const char* user, const char* password, const char* file);
// Waits for the next progress report and copies its JSON body, NUL-terminated, into out,
// which holds AVMC_UPDATE_REPORT_BYTES. 0, or -1 when the receive fails or the report is
// not a message frame.
#define AVMC_UPDATE_REPORT_BYTES 912
PELLIUM_API int libavmc_netsearch_fptupdatedevice(int handle, char* out);
// Ends the update handle; a wait in libavmc_netsearch_fptupdatedevice returns -1.
PELLIUM_API int libavmc_netsearch_fptupdatedevicestop(int handle);

/* ---- multicast data ---- */
typedef struct avmc_mcastrecv avmc_mcastrecv;
typedef struct avmc_mcastsend avmc_mcastsend;

// The receiver joins the group and takes in the frames sent to it. reserved must be null;
// unused is not read.
PELLIUM_API int libavmc_multicastdatarecv_start(avmc_mcastrecv** out, const char* group, uint16_t port,
                                                void* reserved, void* unused);
PELLIUM_API int libavmc_multicastdatarecv_stop(avmc_mcastrecv* h);
// The sender queues frames (ring_slots, at least 3) and multicasts each behind the data header.
PELLIUM_API int libavmc_multicastdatasend_start(avmc_mcastsend** out, const char* group, uint16_t port,
                                                int ring_slots);
PELLIUM_API int libavmc_multicastdatasend_sendframe(avmc_mcastsend* h, const avmc_avframe* frame);
PELLIUM_API int libavmc_multicastdatasend_stop(avmc_mcastsend* h);

/* ---- PTZ command server ---- */
struct sockaddr_in;
typedef struct avmc_ptzconn avmc_ptzconn;
// One command (ending with 0xFF): from a TCP connection (addr null) or a UDP sender (conn
// null). Called on the server's thread; bytes are valid during the call.
typedef void (*avmc_ptzcmd_cb)(avmc_ptzconn* conn, const struct sockaddr_in* addr, const uint8_t* bytes, int len,
                               void* user);
// One server per process, on every interface; unused is not read.
PELLIUM_API int libavmc_netptzcmdserver_start(const char* unused, uint16_t port, avmc_ptzcmd_cb cb, void* user);
// Answers on the connection, or without one as a datagram to addr. Bytes sent, or a
// negative error.
PELLIUM_API int libavmc_netptzcmdserver_send(avmc_ptzconn* conn, const struct sockaddr_in* addr,
                                             const uint8_t* bytes, int len);
PELLIUM_API int libavmc_netptzcmdserver_stop(void);

/* ---- transparent data and message ports ---- */
typedef struct avmc_dataport avmc_dataport;
typedef struct avmc_msgport avmc_msgport;
typedef struct avms_dataport avms_dataport;
typedef struct avms_msgport avms_msgport;

// Callbacks of either side: port is the client or server port handle. They run on the
// port's receive thread; frame data, text and path are valid during the call (an attached
// file is deleted after it). Never close a port from its own frame or message callback.
typedef void (*avm_port_frame_cb)(void* port, const avmc_avframe* frame, void* user);
typedef void (*avm_port_msg_cb)(void* port, const char* json, const char* file, void* user);
// Lost connection (client) or closed port (server): once, on the timer thread, which runs
// while the stream server is started.
typedef void (*avm_port_event_cb)(void* port, void* user);

typedef struct avmc_dataport_param {
  const char* host;
  uint16_t port;
  const char* user;
  const char* password;
  const char* devid;       // optional
  int32_t timeout_ms;      // connect and the opening exchange
  avm_port_frame_cb frame_cb;
  int32_t ring_slots;      // at least 3 are used
  avm_port_event_cb event_cb;
  void* user_value;
  const char* request_json;
  char* reply_value;       // out: "stValue" of the reply as JSON text or null; free() it
} avmc_dataport_param;

typedef struct avmc_msgport_param {
  const char* host;
  uint16_t port;
  const char* user;
  const char* password;
  const char* devid;
  int32_t timeout_ms;
  avm_port_msg_cb msg_cb;
  avm_port_event_cb event_cb;
  void* user_value;
  const char* request_json;
  char* reply_value;
} avmc_msgport_param;

PELLIUM_API int libavmc_trandataport_open(avmc_dataport** out, avmc_dataport_param* param);
PELLIUM_API int libavmc_trandataport_sendframe(avmc_dataport* p, const avmc_avframe* frame);
PELLIUM_API int libavmc_trandataport_close(avmc_dataport* p);
PELLIUM_API int libavmc_tranmsgport_open(avmc_msgport** out, avmc_msgport_param* param);
PELLIUM_API int libavmc_tranmsgport_sendmsg(avmc_msgport* p, const char* json, const char* file, int timeout_ms);
// The reply text and the received file's path (a file the caller then owns) are heap texts
// the caller frees with free().
PELLIUM_API int libavmc_tranmsgport_sendrecvmsg(avmc_msgport* p, const char* json, const char* file,
                                                char** reply, char** recv_path, int timeout_ms);
PELLIUM_API int libavmc_tranmsgport_close(avmc_msgport* p);

PELLIUM_API int libavms_trandataport_senddata(avms_dataport* p, const avmc_avframe* frame);
PELLIUM_API int libavms_trandataport_close(avms_dataport* p);
PELLIUM_API int libavms_tranmsgport_sendmsg(avms_msgport* p, const char* json, const char* file, int timeout_ms);
PELLIUM_API int libavms_tranmsgport_sendrecvmsg(avms_msgport* p, const char* json, const char* file, char** reply,
                                                char** recv_path, int timeout_ms);
PELLIUM_API int libavms_tranmsgport_close(avms_msgport* p);
// Ports are never bound to one another: both names return 0.
PELLIUM_API int libavms_trandataport_bind(void* a, void* b, int c);
PELLIUM_API int libavms_tranmsgport_bind(void* a, void* b, int c);

/* ---- stream server ---- */
#define AVM_ERR_NOUPLOAD ((int)0x90000023u)    // upload subscription refused
#define AVM_ERR_VIEWERLIMIT ((int)0x90000025u) // the stream has as many viewers as it may
#define AVM_ERR_FILE ((int)0x90000005u)        // a recording could not be opened

typedef struct avms_session avms_session;
typedef struct avms_stream avms_stream;

// What the application learns of a stream a peer publishes to this server, and what it
// answers (the outputs become the published stream's callbacks).
typedef struct avms_publish_info {
  avmc_stream* stream;
  const char* stream_name;
  const char* peer_addr;
  int32_t channel;
  int32_t stream_type;
  const char* user;
  const char* password;
  const char* devid;
  avmc_stream_event_cb event_cb;  // out
  avmc_stream_frame_cb frame_cb;  // out
  void* user_value;               // out
} avms_publish_info;

// A transparent data port a peer opens (request 10). The reply is a JSON text from malloc
// that the library frees, or null.
typedef struct avms_dataport_info {
  avms_dataport* port;
  const char* user;
  const char* password;
  const char* devid;
  const char* request;
  const char* peer_addr;
  char* reply;                  // out
  int32_t ring_slots;           // out, at least 3 are used
  avm_port_event_cb closed_cb;  // out: the port was closed
  avm_port_frame_cb frame_cb;   // out
  void* user_value;             // out
} avms_dataport_info;

// A transparent message port a peer opens (request 11).
typedef struct avms_msgport_info {
  avms_msgport* port;
  const char* user;
  const char* password;
  const char* devid;
  const char* request;
  const char* peer_addr;
  char* reply;                  // out
  avm_port_event_cb closed_cb;  // out
  avm_port_msg_cb msg_cb;       // out
  void* user_value;             // out
} avms_msgport_info;

// The server's configuration; libavms_start copies it whole. Ports of 0 or less open no
// listener. Callbacks may be null (not set) and run on the server thread unless noted.
typedef struct avms_config {
  int32_t rtsp_port;
  int32_t rtmp_port;
  int32_t msg_port;
  int32_t rtsp_own_ring;  // 1: an RTSP viewer of a live stream gets a ring of its own
  int32_t reserved5;
  int32_t msg_own_ring;   // 1: a message-channel viewer gets a ring of its own
  int32_t reserved7;
  int32_t rtsp_digest;    // 1: RTSP requests other than OPTIONS need Digest authorization
  char rtsp_user[64];
  char rtsp_password[64];
  char recv_dir[256];     // received-file folder (the same one libavmc_setdowndir sets)
  // 1: 0 accepts an upload-channel subscription.
  int (*upload_check)(const char* user, const char* password, const char* devid);
  // 2: 0 when the application has now registered the named live stream.
  int (*open_on_demand)(const char* name, const char* peer_addr, const char* peer_name, const char* user,
                        const char* password, const char* devid);
  // 3: 0 accepts a live-stream request; anything else is the reply code.
  int (*live_accept)(int tag, const char* name, const char* peer_addr, const char* peer_name, const char* user,
                     const char* password, const char* devid);
  // 4: 0 accepts a recorded-stream request (the name is a recording's path); anything else
  // is the reply code. Without it recorded streams are refused.
  int (*recorded_check)(const char* name, const char* peer_addr, const char* peer_name, const char* user,
                        const char* password, const char* devid);
  // 5: 0 when the description of that elementary stream was filled in.
  int (*stream_info)(const char* name, int tag, int index, avmc_strminfo* out);
  // 6: 1 whenever a viewer is attached, 0 when a detach leaves no active viewer (any thread).
  void (*viewer_presence)(const char* name, int tag, int flag);
  // 7: 1 when a pause leaves the stream without an active viewer, 0 when a viewer resumes.
  void (*pause_notice)(const char* name, int tag, int flag);
  // 8: every other message-channel request, and search datagrams; non-zero closes the session.
  int (*generic_msg)(avms_session* session, const char* json, const char* file, const char* peer_addr,
                     const char* peer_name, const char* user, const char* password, const char* devid);
  // 9-11: 0 accepts a published stream, a transparent data port, a transparent message port.
  int (*publish)(avms_publish_info* info);
  int (*dataport_open)(avms_dataport_info* info);
  int (*msgport_open)(avms_msgport_info* info);
  // 12: viewers still attached after a detach, paused ones included (any thread).
  void (*viewer_count)(const char* name, int tag, int count);
  // 13: flag 1 at every live-stream request (0 accepts; a token written to *token is kept);
  // flag 0 when such a session ends (user and password null, *token the kept token). The
  // peer port is in network byte order.
  int (*login_notice)(int flag, const char* peer_addr, uint16_t peer_port, const char* user, const char* password,
                      const char* devid, void** token);
} avms_config;

typedef void (*avms_session_close_cb)(avms_session* session, void* user);

PELLIUM_API int libavms_start(const avms_config* config);
PELLIUM_API int libavms_stop(void);
PELLIUM_API int libavms_watchdog(void);
PELLIUM_API int libavms_start_srt(const char* a1, int a2, int a3, int a4, void* a5);
PELLIUM_API int libavms_stop_srt(void);
PELLIUM_API int libavms_msg_close(avms_session* session);
PELLIUM_API int libavms_sendmsg(avms_session* session, const char* json, const char* file, int timeout_ms);
PELLIUM_API int libavms_msg_senddata(avms_session* session, const char* json, const uint8_t* data, int len, int type,
                                     int timeout_ms);
PELLIUM_API int libavms_regclosehandle(avms_session* session, avms_session_close_cb cb, void* user);
PELLIUM_API int libavms_uploadsendmsg(uint32_t mask, const char* json, int timeout_ms);

PELLIUM_API avms_stream* libavms_addlivestream(const char* name, int tag, int tracks, int slots, int limit);
PELLIUM_API avms_stream* libavms_getstream_byname(const char* name);
PELLIUM_API int libavms_stream_users(avms_stream* s, int all);
PELLIUM_API int libavms_stream_pause(avms_stream* s, int flag);
PELLIUM_API int libavms_stream_del(avms_stream* s);
PELLIUM_API int libavms_stream_reset(avms_stream* s);
PELLIUM_API int libavms_stream_sendframe(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind, uint32_t ts,
                                         const uint8_t* data, int len);
PELLIUM_API int libavms_stream_sendframe_timeout(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind,
                                                 uint32_t ts, const uint8_t* data, int len, int timeout_ms);
PELLIUM_API int libavms_stream_sendavframe(avms_stream* s, const avmc_avframe* frame);
PELLIUM_API int libavms_stream_sendavframe_timeout(avms_stream* s, const avmc_avframe* frame, int timeout_ms);

/* ---- RTSP server: recordings ---- */
// The folder from which RTSP clients may play recordings by their path below it (a path
// never leads out of it), when the recorded-stream callback accepts the name too. Null or
// "" turns recordings off, the default. 0, or -1 when the folder does not exist.
PELLIUM_API int libavms_setrecorddir(const char* folder);

/* ---- multicast outputs of a live stream ---- */
// The stream's multicast group (224.0.0.0 to 239.255.255.255), port and time-to-live. The
// address is kept even when refused (-1); port and time-to-live only when accepted.
PELLIUM_API int libavms_stream_multicat_info(avms_stream* s, const char* group, int port, int ttl);
// Starts (on != 0) or stops sending every frame with its data header to the group.
PELLIUM_API int libavms_stream_multicast(avms_stream* s, int on);
#define AVMS_TS_RTP_MULTICAST 0  // MPEG-TS in RTP to a group
#define AVMS_TS_MULTICAST 1      // raw MPEG-TS datagrams to a group
#define AVMS_TS_UNICAST 2        // raw MPEG-TS datagrams to one address
PELLIUM_API int libavms_stream_rtp_multicast(avms_stream* s, int on, const char* addr, int port, int mode);

/* ---- pushing a live stream to another server ---- */
#define AVMS_PUSH_MSGCHN 0  // the other server's message channel (publish request)
#define AVMS_PUSH_RTMP 2    // an RTMP server

#define AVMS_PUSH_CONNECTED 1
#define AVMS_PUSH_LOST 0
#define AVMS_PUSH_FAILED (-1)  // an RTMP connection attempt failed

typedef void (*avms_push_event_cb)(avms_session* push, avms_stream* stream, int tag, int event);

typedef struct avms_push_param {
  avms_stream* stream;
  int32_t mode;
  int32_t channel;       // "nChannel" of the publish request
  int32_t stream_type;   // "nStreamType"
  const char* publish_name;  // RTMP: the name to publish (null: the stream's name)
  const char* host;      // RTMP: a host, or "rtmp://host[:port]/app"
  uint16_t port;         // RTMP: 0 takes the address's port, else 1935
  const char* user;      // message channel: required, with the password
  const char* password;
  const char* devid;
  avms_push_event_cb event_cb;  // 1 connected, 0 connection lost, -1 attempt failed (RTMP)
} avms_push_param;

// The push keeps connecting every 5 s until stopped; the handle stays valid until then.
PELLIUM_API int libavms_stream_push_start(avms_session** out, const avms_push_param* param);
PELLIUM_API int libavms_stream_push_stop(avms_session* push);

#ifdef __cplusplus
}
#endif

// Pellium's device search, multicast data, upload channel, transparent ports and stream
// server under Quorvane's names, so an application needs only this library.
#include "camera/net/quorvane.h"

// Arguments and result pass through unchanged. The callback and its user value are handed on
// directly, so the callback is called with no layer of this library between.
QUORVANE_API int KqNSDK_SearchDevice(const char* iface, int timeoutMs, avmc_netsearch_cb cb, void* user) {
  return libavmc_netsearch_start(iface, timeoutMs, cb, user);
}
QUORVANE_API int KqNSDK_SearchSetParam(const char* devid, const char* json) {
  return libavmc_netsearch_setparam(devid, json);
}
QUORVANE_API int KqNSDK_SearchControl(const char* devid, const char* cmd) {
  return libavmc_netsearch_control(devid, cmd);
}
QUORVANE_API int KqNSDK_SearchFtpUpdate(const char* ftpHost, uint16_t ftpPort, const char* dir, const char* user,
                                        const char* password, const char* file) {
  return libavmc_netsearch_fptupdate(ftpHost, ftpPort, dir, user, password, file);
}
// The handle is a plain int passed on as it is, not a value of this library's handle table, so
// Handles() is not asked about it.
QUORVANE_API int KqNSDK_SearchFtpUpdateDevice(int handle, char* out) {
  return libavmc_netsearch_fptupdatedevice(handle, out);
}
QUORVANE_API int KqNSDK_SearchFtpUpdateDeviceStop(int handle) { return libavmc_netsearch_fptupdatedevicestop(handle); }

QUORVANE_API int KqNSDK_MulticastDataRecv_Start(avmc_mcastrecv** out, const char* group, uint16_t port,
                                                void* reserved, void* unused) {
  // A reserved argument that is not null is refused, while unused is passed on unchecked. A
  // refused call returns before *out is touched, so the caller's variable keeps its old value.
  if (out == nullptr || group == nullptr || reserved != nullptr) return AVM_ERR_ARG;
  return libavmc_multicastdatarecv_start(out, group, port, reserved, unused);
}
QUORVANE_API int KqNSDK_MulticastDataRecv_Stop(avmc_mcastrecv* h) {
  // A null receiver gets the handle error, not the argument error that the start call gives for
  // its missing pointers.
  if (h == nullptr) return AVM_ERR_HANDLE;
  return libavmc_multicastdatarecv_stop(h);
}
QUORVANE_API int KqNSDK_MulticastDataSend_Start(avmc_mcastsend** out, const char* group, uint16_t port,
                                                int ringSlots) {
  // Only the two pointers are tested; ringSlots goes on as given, so its limits are those of the
  // called library.
  if (out == nullptr || group == nullptr) return AVM_ERR_ARG;
  return libavmc_multicastdatasend_start(out, group, port, ringSlots);
}
QUORVANE_API int KqNSDK_MulticastDataSend_SendFrame(avmc_mcastsend* h, const avmc_avframe* frame) {
  return libavmc_multicastdatasend_sendframe(h, frame);
}
QUORVANE_API int KqNSDK_MulticastDataSend_Stop(avmc_mcastsend* h) { return libavmc_multicastdatasend_stop(h); }

QUORVANE_API int KqNSDK_UploadMsgPort_Open(avmc_uploadchn** out, const char* host, uint16_t port, const char* user,
                                           const char* password, const char* devid, int mask, int timeoutMs,
                                           avmc_upload_event_cb eventCb, avmc_upload_msg_cb msgCb, void* user_value) {
  // An empty mask is refused, as is a missing message callback. The event callback and devid are
  // optional at this level: null is passed on for either.
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr || mask == 0 || msgCb == nullptr)
    return AVM_ERR_ARG;
  return libavmc_uploadmsgchn_open(out, host, port, user, password, devid, mask, timeoutMs, eventCb, msgCb,
                                   user_value);
}
QUORVANE_API int KqNSDK_UploadMsgPort_Close(avmc_uploadchn* ch) { return libavmc_uploadmsgchn_close(ch); }

QUORVANE_API int KqNSDK_TranDataPort_Open(avmc_dataport** out, avmc_dataport_param* param) {
  // Only the place for the new port is tested here; param goes on as given, and judging its
  // content is left to the called library.
  if (out == nullptr) return AVM_ERR_ARG;
  return libavmc_trandataport_open(out, param);
}
QUORVANE_API int KqNSDK_TranDataPort_SendFrame(avmc_dataport* p, const avmc_avframe* frame) {
  return libavmc_trandataport_sendframe(p, frame);
}
QUORVANE_API int KqNSDK_TranDataPort_Close(avmc_dataport* p) { return libavmc_trandataport_close(p); }
// Binding goes to the libavms side, while opening, sending and closing this port go to libavmc.
// Both ends are untyped pointers, so the compiler cannot catch a pointer of the wrong type.
QUORVANE_API int KqNSDK_TranDataPort_Bind(void* a, void* b, int c) { return libavms_trandataport_bind(a, b, c); }
QUORVANE_API int KqNSDK_TranMsgPort_Bind(void* a, void* b, int c) { return libavms_trandataport_bind(a, b, c); }
QUORVANE_API int KqNSDK_TranMsgPort_Open(avmc_msgport** out, avmc_msgport_param* param) {
  if (out == nullptr) return AVM_ERR_ARG;
  return libavmc_tranmsgport_open(out, param);
}
QUORVANE_API int KqNSDK_TranMsgPort_SendMsg(avmc_msgport* p, const char* json, const char* file, int timeoutMs) {
  return libavmc_tranmsgport_sendmsg(p, json, file, timeoutMs);
}
// reply and recvPath are the caller's own variables, passed straight down. Nothing is copied or
// freed here, so whatever they receive comes from the called library under its rules.
QUORVANE_API int KqNSDK_TranMsgPort_SendRecvMsg(avmc_msgport* p, const char* json, const char* file, char** reply,
                                                char** recvPath, int timeoutMs) {
  return libavmc_tranmsgport_sendrecvmsg(p, json, file, reply, recvPath, timeoutMs);
}
QUORVANE_API int KqNSDK_TranMsgPort_Close(avmc_msgport* p) { return libavmc_tranmsgport_close(p); }

// From here on the calls go to libavms, the stream server, instead of the libavmc client side.
QUORVANE_API int KqNSDK_AVS_Start(const avms_config* config) { return libavms_start(config); }
// Takes no handle, so a caller cannot choose which server to stop.
QUORVANE_API int KqNSDK_AVS_Stop(void) { return libavms_stop(); }
// The stream comes back as the library's own pointer, not as a handle table value. Calls that look
// up their handle, such as KqNSDK_DownLoad_Stop, would not find it.
QUORVANE_API avms_stream* KqNSDK_AVS_AddLiveStream(const char* name, int tag, int tracks, int slots, int limit) {
  return libavms_addlivestream(name, tag, tracks, slots, limit);
}
QUORVANE_API avms_stream* KqNSDK_AVS_GetStream_byName(const char* name) { return libavms_getstream_byname(name); }
QUORVANE_API int KqNSDK_AVS_Stream_Users(avms_stream* s, int all) { return libavms_stream_users(s, all); }
QUORVANE_API int KqNSDK_AVS_Stream_Pause(avms_stream* s, int flag) { return libavms_stream_pause(s, flag); }
QUORVANE_API int KqNSDK_AVS_Stream_Del(avms_stream* s) { return libavms_stream_del(s); }
// index, type and kind are single bytes here but 32-bit fields in avmc_avframe, so a larger value
// is cut at the call: 258 arrives as 2. Values from a frame must fit 0 to 255.
QUORVANE_API int KqNSDK_AVS_Stream_SendFrame(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind, uint32_t ts,
                                             const uint8_t* data, int len) {
  return libavms_stream_sendframe(s, index, type, kind, ts, data, len);
}
// timeoutMs is passed on without a default or a limit; the variant without it leaves the waiting
// to the called library.
QUORVANE_API int KqNSDK_AVS_Stream_SendFrame_Timeout(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind,
                                                     uint32_t ts, const uint8_t* data, int len, int timeoutMs) {
  return libavms_stream_sendframe_timeout(s, index, type, kind, ts, data, len, timeoutMs);
}
// Passes the caller's frame by pointer without copying it or its data, so both must stay valid
// until the call returns.
QUORVANE_API int KqNSDK_AVS_Stream_SendAVFrame(avms_stream* s, const avmc_avframe* frame) {
  return libavms_stream_sendavframe(s, frame);
}
QUORVANE_API int KqNSDK_AVS_Stream_SendAVFrame_Timeout(avms_stream* s, const avmc_avframe* frame, int timeoutMs) {
  return libavms_stream_sendavframe_timeout(s, frame, timeoutMs);
}
// The mask goes on as given, zero included; the test for zero is made only in
// KqNSDK_UploadMsgPort_Open.
QUORVANE_API int KqNSDK_AVS_UploadSendMsg(uint32_t mask, const char* json, int timeoutMs) {
  return libavms_uploadsendmsg(mask, json, timeoutMs);
}
QUORVANE_API int KqNSDK_AVS_SendMsg(avms_session* session, const char* json, const char* file, int timeoutMs) {
  return libavms_sendmsg(session, json, file, timeoutMs);
}
// Unlike KqNSDK_AVS_SendMsg, which takes a file string, this takes the bytes themselves with their
// length and a type.
QUORVANE_API int KqNSDK_AVS_Msg_SendData(avms_session* session, const char* json, const uint8_t* data, int len,
                                         int type, int timeoutMs) {
  return libavms_msg_senddata(session, json, data, len, type, timeoutMs);
}
QUORVANE_API int KqNSDK_AVS_Msg_Close(avms_session* session) { return libavms_msg_close(session); }
QUORVANE_API int KqNSDK_AVS_RegCloseHandle(avms_session* session, avms_session_close_cb cb, void* user) {
  return libavms_regclosehandle(session, cb, user);
}
// The push is handed back as an avms_session, the same type the message calls take, so the
// compiler does not tell the two apart. End a push with KqNSDK_AVS_Stream_Push_Stop, not with
// KqNSDK_AVS_Msg_Close.
QUORVANE_API int KqNSDK_AVS_Stream_Push_Start(avms_session** out, const avms_push_param* param) {
  return libavms_stream_push_start(out, param);
}
QUORVANE_API int KqNSDK_AVS_Stream_Push_Stop(avms_session* push) { return libavms_stream_push_stop(push); }
// Server ports are avms_dataport and client ports avmc_dataport, so passing one to the other
// side's calls does not compile without a cast.
QUORVANE_API int KqNSDK_AVS_TranDataPort_SendFrame(avms_dataport* p, const avmc_avframe* frame) {
  return libavms_trandataport_senddata(p, frame);
}
QUORVANE_API int KqNSDK_AVS_TranDataPort_Close(avms_dataport* p) { return libavms_trandataport_close(p); }
QUORVANE_API int KqNSDK_AVS_TranMsgPort_SendMsg(avms_msgport* p, const char* json, const char* file, int timeoutMs) {
  return libavms_tranmsgport_sendmsg(p, json, file, timeoutMs);
}
// Works as the client side's SendRecvMsg does: the two result pointers go down untouched, and this
// layer keeps no record of them.
QUORVANE_API int KqNSDK_AVS_TranMsgPort_SendRecvMsg(avms_msgport* p, const char* json, const char* file, char** reply,
                                                    char** recvPath, int timeoutMs) {
  return libavms_tranmsgport_sendrecvmsg(p, json, file, reply, recvPath, timeoutMs);
}
QUORVANE_API int KqNSDK_AVS_TranMsgPort_Close(avms_msgport* p) { return libavms_tranmsgport_close(p); }

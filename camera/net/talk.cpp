// Two-way sound with a camera over a transparent data port.
#include <jansson.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "camera/net/library.h"
#include "camera/net/quorvane.h"
#include "camera/playback/vidrosa.h"
#include "camera/stream/pellium.h"

namespace quorvane {

namespace {

// Carries sound between a caller and a camera in both directions, one object per running talk,
// held in the shared handle table. Starting registers the object, gives it its handle and then
// opens the data port with a JSON request. The port hands camera sound to OnFrame, which feeds the
// player and the caller's callback, while Send passes the caller's sound the other way. The handle
// has to be set before Open, since callbacks may run from then on.
class Talk : public camlib::Object {
 public:
  Talk(KqNSDK_TalkDataCallback data_cb, KqNSDK_TalkEventCallback event_cb, void* user)
      : data_cb_(data_cb), event_cb_(event_cb), user_(user) {}
  ~Talk() override {
    // The port goes first because its frame callback feeds the player; the other order could leave
    // OnFrame with a stopped player.
    if (port_ != nullptr) libavmc_trandataport_close(port_);
    if (void* p = player_.load()) KqPSDK_AudioPlay_Stop(p);
  }
  uint32_t Kind() const override { return kKindTalk; }

  int Open(const char* host, uint16_t port, const char* user, const char* password, const char* devid,
           const KqNSDK_AudioFormat& f, int two_way) {
    // The fixed text has 107 characters and each of the six numbers prints as at most 11, so the
    // longest request is 107 + 66 = 173 characters and fits with its terminator.
    char body[256];
    snprintf(body, sizeof body,
             "{\"AudioTalk\":{\"bTwoWayData\":%d, \"emCodecType\":%d, \"nSampleRate\":%d, \t\t\"nSampleBits\":%d, "
             "\"nChannels\":%d, \"nBitRate\":%d}}",
             two_way, f.codecType, f.sampleRate, f.sampleBits, f.channels, f.bitRate);
    avmc_dataport_param p{};
    p.host = host;
    p.port = port;
    p.user = user;
    p.password = password;
    p.devid = devid;
    p.timeout_ms = 3000;
    p.frame_cb = &Talk::OnFrame;
    p.ring_slots = 10;
    p.event_cb = &Talk::OnLost;
    p.user_value = this;
    p.request_json = body;
    int rc = libavmc_trandataport_open(&port_, &p);
    if (rc != 0) {
      port_ = nullptr;
      return rc;
    }
    // The port can open and the camera still refuse the talk in its reply. From here on a failure
    // leaves port_ set, and the destructor closes it.
    rc = ReplyResult(p.reply_value);
    free(p.reply_value);
    // Only a two-way talk that the camera accepted gets a player. Frames that arrive before the
    // store find player_ null and go to the caller's callback alone.
    if (rc == 0 && two_way != 0) {
      void* player = nullptr;
      if (KqPSDK_AudioPlay_Start(&player, f.codecType, f.sampleRate, f.sampleBits, f.channels) != 0 ||
          player == nullptr)
        rc = AVM_ERR_ARG;
      else
        player_.store(player);
    }
    return rc;
  }

  int Send(const unsigned char* data, unsigned int ts, int size) {
    avmc_avframe f{};
    f.stream_index = 0;
    f.media_type = AVM_MEDIA_AUDIO;
    f.frame_kind = AVM_FRAME_AUDIO;
    f.timestamp = ts;
    f.data = const_cast<uint8_t*>(data);
    f.size = size;
    return libavmc_trandataport_sendframe(port_, &f);
  }

  void set_handle(long h) { handle_.store(h); }

 private:
  // Turns the camera's answer into one code: no text gives KQNSDK_ERR_NOBODY, text that is not a
  // JSON object or lacks an integer nRetVal gives KQNSDK_ERR_REPLY, and otherwise nRetVal itself
  // is the result.
  static int ReplyResult(const char* value) {
    if (value == nullptr) return KQNSDK_ERR_NOBODY;
    json_t* root = json_loads(value, 0, nullptr);
    json_t* ret = json_is_object(root) ? json_object_get(root, "nRetVal") : nullptr;
    const int rc = json_is_integer(ret) ? static_cast<int>(json_integer_value(ret)) : KQNSDK_ERR_REPLY;
    json_decref(root);
    return rc;
  }

  static void OnFrame(void*, const avmc_avframe* frame, void* user) {
    auto* self = static_cast<Talk*>(user);
    if (frame == nullptr) return;
    if (void* p = self->player_.load())
      KqPSDK_AudioPlay_PutData(p, frame->data, frame->timestamp, frame->size);
    if (self->data_cb_ != nullptr)
      self->data_cb_(self->handle_.load(), frame->data, frame->size, frame->timestamp, self->user_);
  }

  static void OnLost(void*, void* user) {
    auto* self = static_cast<Talk*>(user);
    if (self->event_cb_ != nullptr) self->event_cb_(self->handle_.load(), self->user_);
  }

  const KqNSDK_TalkDataCallback data_cb_;
  const KqNSDK_TalkEventCallback event_cb_;
  void* const user_;
  std::atomic<long> handle_{0};
  avmc_dataport* port_ = nullptr;
  std::atomic<void*> player_{nullptr};
};

bool IsTalk(uint32_t k) { return k == kKindTalk; }

// Keeps a failure as the last error; a success leaves it as it was.
int Failed(int rc) {
  if (rc != 0) SetLastError(rc);
  return rc;
}

}  // namespace

}  // namespace quorvane

using namespace quorvane;

QUORVANE_API int KqNSDK_TalkStart(long* out, const char* host, uint16_t port, const char* user, const char* password,
                                  const char* devid, int, const KqNSDK_AudioFormat* format, int twoWay,
                                  KqNSDK_TalkDataCallback dataCb, KqNSDK_TalkEventCallback eventCb, void* userValue) {
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr || format == nullptr)
    return Failed(AVM_ERR_ARG);
  return Failed(Guarded(AVM_ERR_NOMEM, [&] {
    std::shared_ptr<Talk> talk(new (std::nothrow) Talk(dataCb, eventCb, userValue));
    if (!talk) return AVM_ERR_NOMEM;
    // Registered first, so the port's first frame already knows its handle.
    void* h = Handles().Add(talk);
    talk->set_handle(ToHandle(h));
    const int rc = talk->Open(host, port, user, password, devid, *format, twoWay);
    if (rc != 0) {
      // With the local reference gone, removing the table's entry lets the destructor run here
      // rather than at the end of the lambda.
      talk.reset();
      Handles().Take(h, IsTalk);  // closes the port
      return rc;
    }
    *out = ToHandle(h);
    return 0;
  }));
}

// Only an unknown handle goes through Failed here; the port's own send result is returned without
// being kept as the last error.
QUORVANE_API int KqNSDK_TalkSendData(long talk, const unsigned char* data, unsigned int timestamp, int size) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto t = Handles().FindAs<Talk>(FromHandle(talk), IsTalk);
    if (!t) return Failed(AVM_ERR_HANDLE);
    return t->Send(data, timestamp, size);
  });
}

QUORVANE_API int KqNSDK_TalkStop(long talk) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto t = Handles().Take(FromHandle(talk), IsTalk);
    if (!t) return Failed(AVM_ERR_HANDLE);
    return 0;
  });
}

// The three broadcast calls return a fixed code and leave the last error alone.
QUORVANE_API int KqNSDK_TalkBroadcastStart(void) { return AVM_ERR_NOTSUPPORTED; }
QUORVANE_API int KqNSDK_TalkBroadcastSendData(void) { return AVM_ERR_NOTSUPPORTED; }
QUORVANE_API int KqNSDK_TalkBroadcastStop(void) { return AVM_ERR_NOTSUPPORTED; }

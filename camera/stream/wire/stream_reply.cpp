#include "camera/stream/wire/stream_reply.h"

#include <jansson.h>

#include <algorithm>

#include "camera/stream/runtime/tunables.h"

namespace pellium {
namespace {

int GetInt(json_t* o, const char* key) {
  json_t* v = json_object_get(o, key);
  return json_is_integer(v) ? static_cast<int>(json_integer_value(v)) : 0;
}

}  // namespace

avmc_strminfo avm_stream_info_from_json(json_t* e) {
  avmc_strminfo si{};
  si.codec_type = GetInt(e, "codec_type");
  si.codec_id = GetInt(e, "codec_id");
  si.sample_rate = GetInt(e, "nSampleRate");
  si.sample_bits = GetInt(e, "nSampleBits");
  si.channels = GetInt(e, "nChannel");
  si.bit_rate = GetInt(e, "nBitRate");
  si.width = GetInt(e, "nWidth");
  si.height = GetInt(e, "nHeight");
  si.frame_rate = GetInt(e, "nFrameRate");
  json_t* d = json_object_get(e, "duration");
  si.duration = json_is_integer(d) ? json_integer_value(d) : 0;
  return si;
}

int avm_parse_stream_reply(const char* body, std::vector<avmc_strminfo>* streams, size_t* buffer_size) {
  json_error_t err;
  json_t* root = json_loads(body, 0, &err);
  if (root == nullptr) return AVM_ERR_REQUEST;
  int ret = GetInt(root, "nRetVal");
  if (ret != 0) {
    json_decref(root);
    return ret < 0 ? ret : -ret;  // every error result is negative
  }
  json_t* arr = json_object_get(root, "szMsg");
  if (!json_is_array(arr)) {
    json_decref(root);
    return AVM_ERR_REQUEST;
  }
  streams->clear();
  size_t largest = 0;
  size_t n = std::min<size_t>(json_array_size(arr), tun::kMaxStreams);
  for (size_t i = 0; i < n; ++i) {
    avmc_strminfo si = avm_stream_info_from_json(json_array_get(arr, i));
    if (si.codec_type == AVM_MEDIA_VIDEO && si.width > 0 && si.height > 0) {
      largest = std::max(largest, static_cast<size_t>(si.width) * static_cast<size_t>(si.height));
    }
    streams->push_back(si);
  }
  json_decref(root);
  *buffer_size = largest == 0 ? tun::kRecvBufferDefault : std::min(largest, tun::kRecvBufferCap);
  return 0;
}

}  // namespace pellium

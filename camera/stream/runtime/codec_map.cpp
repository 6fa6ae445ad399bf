/*
 * Keeps two lookups for codecs: a registered list that maps RTP encoding names to library codec
 * ids, and a fixed table that pairs FFmpeg ids with library ids. avm_register_protocols fills the
 * registered lists under g_reg_mutex, and avm_find_payload_handler finds nothing until it has run.
 * The FFmpeg conversions read only the constant table, so they need neither registration nor the
 * lock.
 */
#include "camera/stream/runtime/codec_map.h"

#include <strings.h>

#include <mutex>

#include "camera/stream/pellium.h"

namespace pellium {
namespace {

std::mutex g_reg_mutex;
std::vector<std::string> g_protocols;
std::vector<PayloadHandler> g_handlers;

// The four G726 names share one codec id, as do the two H263 names, so the id alone does not tell
// the bit rate; only encoding_name does.
constexpr PayloadHandler kHandlers[] = {
    {"AMR", AVM_MEDIA_AUDIO, AVM_CODEC_AMR},         {"AMR-WB", AVM_MEDIA_AUDIO, AVM_CODEC_AMRWB},
    {"G726-16", AVM_MEDIA_AUDIO, AVM_CODEC_G726},    {"G726-24", AVM_MEDIA_AUDIO, AVM_CODEC_G726},
    {"G726-32", AVM_MEDIA_AUDIO, AVM_CODEC_G726},    {"G726-40", AVM_MEDIA_AUDIO, AVM_CODEC_G726},
    {"H263-1998", AVM_MEDIA_VIDEO, AVM_CODEC_H263},  {"H263-2000", AVM_MEDIA_VIDEO, AVM_CODEC_H263},
    {"H264", AVM_MEDIA_VIDEO, AVM_CODEC_H264},       {"H265", AVM_MEDIA_VIDEO, AVM_CODEC_H265},
    {"JPEG", AVM_MEDIA_VIDEO, AVM_CODEC_MJPEG},      {"MP3", AVM_MEDIA_AUDIO, AVM_CODEC_MP3},
    {"mpeg4-generic", AVM_MEDIA_AUDIO, AVM_CODEC_AAC},
};

struct CodecPair {
  AVCodecID ff;
  int type;
  int id;
};
// Order matters where several FFmpeg ids share a library id, because both lookups take the first
// match. AV_CODEC_ID_H263 and AV_CODEC_ID_H263P both become AVM_CODEC_H263, and the way back gives
// AV_CODEC_ID_H263 because it stands first.
constexpr CodecPair kCodecs[] = {
    {AV_CODEC_ID_MJPEG, AVM_MEDIA_VIDEO, AVM_CODEC_MJPEG},  {AV_CODEC_ID_MPEG4, AVM_MEDIA_VIDEO, AVM_CODEC_MPEG4},
    {AV_CODEC_ID_H264, AVM_MEDIA_VIDEO, AVM_CODEC_H264},    {AV_CODEC_ID_H263, AVM_MEDIA_VIDEO, AVM_CODEC_H263},
    {AV_CODEC_ID_H263P, AVM_MEDIA_VIDEO, AVM_CODEC_H263},   {AV_CODEC_ID_HEVC, AVM_MEDIA_VIDEO, AVM_CODEC_H265},
    {AV_CODEC_ID_PCM_S16BE, AVM_MEDIA_AUDIO, AVM_CODEC_L16}, {AV_CODEC_ID_PCM_ALAW, AVM_MEDIA_AUDIO, AVM_CODEC_PCMA},
    {AV_CODEC_ID_PCM_MULAW, AVM_MEDIA_AUDIO, AVM_CODEC_PCMU}, {AV_CODEC_ID_ADPCM_G722, AVM_MEDIA_AUDIO, AVM_CODEC_G722},
    {AV_CODEC_ID_ADPCM_G726, AVM_MEDIA_AUDIO, AVM_CODEC_G726}, {AV_CODEC_ID_MP3, AVM_MEDIA_AUDIO, AVM_CODEC_MP3},
    {AV_CODEC_ID_AAC, AVM_MEDIA_AUDIO, AVM_CODEC_AAC},      {AV_CODEC_ID_AMR_NB, AVM_MEDIA_AUDIO, AVM_CODEC_AMR},
    {AV_CODEC_ID_AMR_WB, AVM_MEDIA_AUDIO, AVM_CODEC_AMRWB}, {AV_CODEC_ID_G723_1, AVM_MEDIA_AUDIO, AVM_CODEC_G723},
    {AV_CODEC_ID_G729, AVM_MEDIA_AUDIO, AVM_CODEC_G729},
};

}  // namespace

void avm_register_protocols() {
  std::lock_guard<std::mutex> lock(g_reg_mutex);
  for (const char* p : {"rtp", "udp", "tcp", "rtmp"}) {
    bool listed = false;
    for (const auto& q : g_protocols) listed = listed || q == p;
    if (!listed) g_protocols.emplace_back(p);
  }
  for (const auto& h : kHandlers) {
    // Names are compared without case, as in the lookup, so a second entry that the lookup could
    // never reach is not added.
    bool listed = false;
    for (const auto& q : g_handlers) listed = listed || (strcasecmp(q.encoding_name, h.encoding_name) == 0);
    if (!listed) g_handlers.push_back(h);
  }
}

const std::vector<std::string>& avm_registered_protocols() { return g_protocols; }
const std::vector<PayloadHandler>& avm_registered_payload_handlers() { return g_handlers; }

// The result points into g_handlers and is used after the lock is released. It stays valid because
// a repeated registration appends nothing, so the vector does not reallocate.
const PayloadHandler* avm_find_payload_handler(const char* encoding_name, int codec_type) {
  if (encoding_name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_reg_mutex);
  for (const auto& h : g_handlers) {
    if (h.codec_type == codec_type && strcasecmp(h.encoding_name, encoding_name) == 0) return &h;
  }
  return nullptr;
}

int avm_codec_from_ffmpeg(AVCodecID id) {
  for (const auto& c : kCodecs) {
    if (c.ff == id) return c.id;
  }
  return -1;
}

// The type must match as well as the id; an unknown pair gives AV_CODEC_ID_NONE.
AVCodecID avm_codec_to_ffmpeg(int codec_type, int codec_id) {
  for (const auto& c : kCodecs) {
    if (c.type == codec_type && c.id == codec_id) return c.ff;
  }
  return AV_CODEC_ID_NONE;
}

}  // namespace pellium

/*
 * Creates, fills and tears down the context that owns a connection's streams and its FFmpeg muxer
 * or demuxer.
 */
#include "camera/stream/runtime/media_context.h"

#include <cstring>

#include "camera/stream/runtime/tunables.h"

namespace pellium {

avm_media_context* avm_media_new(const char* address) {
  auto* ctx = new avm_media_context;
  if (address != nullptr) ctx->address.assign(address, strnlen(address, 512));
  return ctx;
}

int avm_media_add_stream(avm_media_context* ctx, const avm_stream_params* params, const uint8_t* extradata,
                         int extradata_size) {
  if (ctx == nullptr || static_cast<int>(ctx->streams.size()) >= tun::kMaxStreams) return -1;
  avm_media_stream st;
  // The id equals the index in the vector. Adding a stream may move the others, so callers should
  // keep indexes rather than pointers to elements.
  st.id = static_cast<int>(ctx->streams.size());
  if (params != nullptr) st.params = *params;
  if (extradata != nullptr && extradata_size > 0) st.extradata.assign(extradata, extradata + extradata_size);
  ctx->streams.push_back(std::move(st));
  return static_cast<int>(ctx->streams.size()) - 1;
}

// Releases only the extradata; the entry stays in the vector, so the other indexes do not shift.
void avm_media_free_stream(avm_media_stream* st) {
  if (st == nullptr) return;
  st->extradata.clear();
  st->extradata.shrink_to_fit();
}

void avm_media_free(avm_media_context* ctx) {
  if (ctx == nullptr) return;
  if (ctx->mux != nullptr) {
    // avformat_free_context does not close the output, so that comes first. Formats flagged
    // AVFMT_NOFILE manage their own I/O and are skipped.
    if (ctx->mux->pb != nullptr && !(ctx->mux->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->mux->pb);
    avformat_free_context(ctx->mux);
  }
  if (ctx->demux != nullptr) avformat_close_input(&ctx->demux);
  for (auto& st : ctx->streams) avm_media_free_stream(&st);
  delete ctx;
}

}  // namespace pellium

/*
 * Reads recording files frame by frame and seeks in them by key frame. Open parses the file header
 * and stream descriptions, then loads the key frame index or, failing that, rebuilds it by walking
 * the frames. From then on the position of the FILE is the read cursor: ReadFrame moves it past
 * one frame, and Seek sets it to an indexed frame together with the running frame number and the
 * end flag. Calls that read or seek on one handle therefore must not overlap.
 */
#include "platform/sdk/recfile/recfile.h"

#include <mbedtls/sha256.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace recfile {
namespace {

constexpr uint32_t kFrameSync = 0x314d5246;  // "FRM1"
constexpr size_t kFileHeaderBytes = 96;
constexpr size_t kStreamDescBytes = 56;
constexpr size_t kFrameHeaderBytes = 16;
constexpr size_t kIndexEntryBytes = 16;
// Bounds the index table to 4194304 entries of 16 bytes, 64 MiB.
constexpr uint32_t kMaxIndexEntries = 1u << 22;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

struct IndexEntry {
  uint32_t timestamp;
  uint32_t frame_number;
  uint64_t offset;
};

}  // namespace

struct RecFile {
  FILE* file = nullptr;
  uint64_t file_size = 0;
  uint32_t flags = 0;
  uint8_t salt[16] = {};
  uint8_t digest[32] = {};
  int64_t duration = 0;
  // Offset of the first frame header, and the lowest offset an index entry may have.
  uint64_t data_start = 0;
  std::vector<StreamInfo> streams;
  // Owns the bytes that the extradata pointers in `streams` refer to, so it must not change once
  // Open has set them.
  std::vector<std::vector<uint8_t>> extradata;
  std::vector<IndexEntry> index;
  // Number the next ReadFrame gives out; Seek reloads it from the index.
  uint32_t next_frame_number = 0;
  // Once set, ReadFrame reports the end until a Seek clears it.
  bool at_end = false;
};

namespace {

bool ReadAt(RecFile* f, uint64_t offset, void* buf, size_t n) {
  // Comparing n with the remaining bytes, rather than adding it to offset, keeps a huge offset
  // from wrapping around.
  if (offset > f->file_size || n > f->file_size - offset) return false;
  if (fseeko(f->file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return fread(buf, 1, n, f->file) == n;
}

// Parses a frame header at offset; false when it is not a whole, valid frame of the file.
bool FrameAt(RecFile* f, uint64_t offset, uint8_t head[kFrameHeaderBytes], uint32_t* length) {
  if (!ReadAt(f, offset, head, kFrameHeaderBytes)) return false;
  // The index block begins with another magic, so a walk over the frames ends here when it reaches
  // that block.
  if (Le32(head) != kFrameSync) return false;
  *length = Le32(head + 8);
  if (*length > kMaxFrameBytes) return false;
  if (head[12] >= f->streams.size()) return false;
  // Only the header has been read; this checks that the payload fits in the file as well.
  uint64_t end = offset + kFrameHeaderBytes + *length;
  return end <= f->file_size;
}

bool LoadIndex(RecFile* f, uint64_t offset, uint32_t entries) {
  if (entries == 0 || entries > kMaxIndexEntries) return false;
  uint8_t head[8];
  // The entry count stands both in the file header and in the block, and the two must agree.
  if (!ReadAt(f, offset, head, sizeof head) || memcmp(head, "SNIX", 4) != 0 || Le32(head + 4) != entries) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(entries) * kIndexEntryBytes);
  if (!ReadAt(f, offset + 8, raw.data(), raw.size())) return false;
  f->index.clear();
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = raw.data() + i * kIndexEntryBytes;
    IndexEntry ie{Le32(e), Le32(e + 4), Le64(e + 8)};
    // Frames lie between the stream descriptions and the index block. One entry outside that range
    // rejects the whole index, and ScanFrames then clears the entries already added.
    if (ie.offset < f->data_start || ie.offset >= offset) return false;
    f->index.push_back(ie);
  }
  return true;
}

// Walks the frames of a file without a usable index; stops at the first damaged frame.
void ScanFrames(RecFile* f) {
  f->index.clear();
  uint64_t off = f->data_start;
  uint32_t number = 0;
  bool have_first = false;
  uint32_t first_ts = 0, last_ts = 0;
  uint8_t head[kFrameHeaderBytes];
  uint32_t len = 0;
  while (FrameAt(f, off, head, &len)) {
    uint32_t ts = Le32(head + 4);
    if (!have_first) { first_ts = ts; have_first = true; }
    last_ts = ts;
    // Media type 1 with kind 2 is a key video frame. Once the index is full the walk still goes
    // on, because the last timestamp is needed for the duration.
    if (head[13] == 1 && head[14] == 2 && f->index.size() < kMaxIndexEntries) f->index.push_back({ts, number, off});
    off += kFrameHeaderBytes + len;
    // Counts every frame, audio too, so that index numbers match those ReadFrame gives out.
    ++number;
  }
  // A positive duration from the file header is kept. Otherwise first and last timestamps of 5000
  // and 65000 give 60000 ms.
  if (f->duration <= 0 && have_first) f->duration = static_cast<int64_t>(last_ts) - first_ts;
}

}  // namespace

int Open(RecFile** out, const char* path, int mode) {
  if (out == nullptr || path == nullptr || mode != 1) return kErrArg;
  *out = nullptr;
  auto* f = new RecFile;
  f->file = fopen(path, "rb");
  if (f->file == nullptr) { delete f; return kErrOpen; }
  // Close releases both the file and the handle, and *out stays null on each of these failures.
  auto fail = [&] { Close(f); return kErrOpen; };
  if (fseeko(f->file, 0, SEEK_END) != 0) return fail();
  f->file_size = static_cast<uint64_t>(ftello(f->file));
  uint8_t h[kFileHeaderBytes];
  if (!ReadAt(f, 0, h, sizeof h) || memcmp(h, "SNRF", 4) != 0) return fail();
  if ((h[4] | h[5] << 8) != 1) return fail();
  uint32_t header_size = h[6] | h[7] << 8;
  uint32_t count = Le32(h + 8);
  if (count < 1 || count > static_cast<uint32_t>(kMaxStreams)) return fail();
  f->flags = Le32(h + 12);
  f->duration = static_cast<int64_t>(Le64(h + 16));
  uint64_t index_offset = Le64(h + 24);
  uint32_t index_entries = Le32(h + 32);
  memcpy(f->salt, h + 40, 16);
  memcpy(f->digest, h + 56, 32);

  uint64_t off = kFileHeaderBytes;
  f->extradata.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t d[kStreamDescBytes];
    if (!ReadAt(f, off, d, sizeof d)) return fail();
    StreamInfo si{};
    si.stream_number = static_cast<int32_t>(i);
    si.codec_type = static_cast<int32_t>(Le32(d));
    si.codec_id = static_cast<int32_t>(Le32(d + 4));
    si.width = static_cast<int32_t>(Le32(d + 8));
    si.height = static_cast<int32_t>(Le32(d + 12));
    si.frame_rate = static_cast<int32_t>(Le32(d + 16));
    si.bit_rate = static_cast<int32_t>(Le32(d + 20));
    si.sample_rate = static_cast<int32_t>(Le32(d + 24));
    si.sample_bits = static_cast<int32_t>(Le32(d + 28));
    si.channels = static_cast<int32_t>(Le32(d + 32));
    si.duration = static_cast<int64_t>(Le64(d + 40));
    uint32_t extra = Le32(d + 48);
    // Checked before the resize, so a damaged size cannot cause a huge allocation.
    if (extra > kMaxExtradataBytes) return fail();
    off += kStreamDescBytes;
    f->extradata[i].resize(extra);
    if (extra > 0 && !ReadAt(f, off, f->extradata[i].data(), extra)) return fail();
    off += extra;
    f->streams.push_back(si);
  }
  // The declared size must equal what was parsed: one stream with 40 bytes of extra data needs 96
  // + 56 + 40 = 192.
  if (off != header_size) return fail();
  f->data_start = off;
  for (uint32_t i = 0; i < count; ++i) {
    f->streams[i].extradata = f->extradata[i].empty() ? nullptr : f->extradata[i].data();
    f->streams[i].extradata_size = static_cast<int32_t>(f->extradata[i].size());
  }
  // A missing duration forces a scan even when the stored index loaded well; the scanned index
  // then replaces it.
  if (index_offset == 0 || !LoadIndex(f, index_offset, index_entries) || f->duration <= 0) ScanFrames(f);
  // Loading the index or scanning has moved the position, and ReadFrame expects it at the first
  // frame.
  if (fseeko(f->file, static_cast<off_t>(f->data_start), SEEK_SET) != 0) return fail();
  *out = f;
  return 0;
}

void Close(RecFile* f) {
  if (f == nullptr) return;
  if (f->file != nullptr) fclose(f->file);
  delete f;
}

int HasPassword(const RecFile* f) { return f != nullptr && (f->flags & 1) != 0; }

int CheckPassword(const RecFile* f, const char* password) {
  if (f == nullptr) return -1;
  // Without the flag any password is accepted, even null.
  if ((f->flags & 1) == 0) return 0;
  if (password == nullptr) return -1;
  // Salt first, then the password without its terminating zero: eight characters make 24 hashed
  // bytes.
  std::vector<uint8_t> input(f->salt, f->salt + 16);
  input.insert(input.end(), password, password + strlen(password));
  uint8_t digest[32];
  if (mbedtls_sha256_ret(input.data(), input.size(), digest, 0) != 0) return -1;
  uint8_t diff = 0;  // compared in constant time
  for (int i = 0; i < 32; ++i) diff |= static_cast<uint8_t>(digest[i] ^ f->digest[i]);
  return diff == 0 ? 0 : -1;
}

int StreamCount(const RecFile* f) { return f == nullptr ? 0 : static_cast<int>(f->streams.size()); }

int GetStreamInfo(const RecFile* f, int index, StreamInfo* out) {
  if (f == nullptr || out == nullptr || index < 0 || index >= StreamCount(f)) return kErrArg;
  *out = f->streams[static_cast<size_t>(index)];
  return 0;
}

int64_t Duration(const RecFile* f) { return f == nullptr ? 0 : f->duration; }

int ReadFrame(RecFile* f, Frame* out) {
  if (f == nullptr || out == nullptr) return -1;
  *out = Frame{};
  out->frame_kind = kFrameKindEnd;
  if (f->at_end) return 0;
  off_t pos = ftello(f->file);
  uint8_t head[kFrameHeaderBytes];
  uint32_t len = 0;
  if (pos < 0 || !FrameAt(f, static_cast<uint64_t>(pos), head, &len)) {
    f->at_end = true;  // the index block, the end of the file or a damaged frame
    return 0;
  }
  // malloc(0) may return null, which would look like a failure, so an empty frame still gets one
  // byte to free.
  auto* data = static_cast<uint8_t*>(malloc(len == 0 ? 1 : len));
  if (data == nullptr) return -1;
  // Reading the payload leaves the position at the next frame header, where the following call
  // starts.
  if (fseeko(f->file, pos + static_cast<off_t>(kFrameHeaderBytes), SEEK_SET) != 0 ||
      fread(data, 1, len, f->file) != len) {
    free(data);
    f->at_end = true;
    return 0;
  }
  out->stream_index = head[12];
  out->media_type = head[13];
  out->frame_kind = head[14];
  out->timestamp = Le32(head + 4);
  // Advances only when a frame is delivered, which keeps it in step with the numbers in the index.
  out->frame_number = f->next_frame_number++;
  out->data = data;
  out->size = static_cast<int32_t>(len);
  if (out->frame_kind == kFrameKindEnd) out->frame_kind = 0;  // kind 4 is reserved for the end
  return 1;
}

int ReadIndex(const RecFile* f, uint8_t** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (f == nullptr || f->index.empty()) return 0;
  // Three entries make 8 + 3 * 16 = 56 bytes. The blob is built from memory, so an index made by
  // scanning is returned in the same form; the caller frees it.
  size_t size = 8 + f->index.size() * kIndexEntryBytes;
  auto* blob = static_cast<uint8_t*>(malloc(size));
  if (blob == nullptr) return 0;
  memcpy(blob, "SNIX", 4);
  Put32(blob + 4, static_cast<uint32_t>(f->index.size()));
  for (size_t i = 0; i < f->index.size(); ++i) {
    uint8_t* e = blob + 8 + i * kIndexEntryBytes;
    Put32(e, f->index[i].timestamp);
    Put32(e + 4, f->index[i].frame_number);
    Put64(e + 8, f->index[i].offset);
  }
  *out = blob;
  return static_cast<int>(size);
}

int Seek(RecFile* f, int stream, int seconds) {
  if (f == nullptr || stream != -1) return kErrArg;
  if (f->index.empty()) return kErrNoIndex;
  // Times in the index run from the first frame of the recording.
  uint32_t base = f->index.front().timestamp;
  // Widened before multiplying, so large values of seconds do not overflow; negative ones count as
  // 0.
  int64_t target = static_cast<int64_t>(seconds < 0 ? 0 : seconds) * 1000 + base;
  size_t pick = 0;
  for (size_t i = 0; i < f->index.size(); ++i) {
    // The last entry at or before the target wins. With key frames at 5000, 9000, 13000 and 17000,
    // 10 seconds gives target 15000 and picks 13000. If none qualifies, the first entry stays
    // picked.
    if (static_cast<int64_t>(f->index[i].timestamp) <= target) pick = i;
  }
  if (fseeko(f->file, static_cast<off_t>(f->index[pick].offset), SEEK_SET) != 0) return -1;
  // Changed only after the file has moved, so a failed seek leaves the numbering and the end flag
  // as they were.
  f->next_frame_number = f->index[pick].frame_number;
  f->at_end = false;
  return 0;
}

}  // namespace recfile

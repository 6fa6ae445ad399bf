#include "platform/sdk/excel/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/sdk/excel/limits.h"

namespace excel {
namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool ZipArchive::Open(std::string bytes, std::string* error) {
  bytes_ = std::move(bytes);
  entries_.clear();
  index_.clear();
  inflatedTotal_ = 0;
  const std::string& b = bytes_;
  if (b.size() > limits::kMaxFileBytes) return Fail(error, "the file is larger than a workbook may be");
  if (b.size() < kEndSize) return Fail(error, "not a zip archive (too short)");

  // The end record sits in the last 22 + 65535 bytes (its comment is at most 65535 bytes).
  size_t end = std::string::npos;
  const size_t lowest = b.size() > kEndSize + 0xFFFF ? b.size() - kEndSize - 0xFFFF : 0;
  for (size_t at = b.size() - kEndSize + 1; at-- > lowest;) {
    if (U32(b, at) == kEndSig && at + kEndSize + U16(b, at + 20) <= b.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return Fail(error, "not a zip archive (no end of central directory)");
  const uint16_t disk = U16(b, end + 4), cdDisk = U16(b, end + 6);
  const uint16_t onDisk = U16(b, end + 8), total = U16(b, end + 10);
  const uint32_t cdSize = U32(b, end + 12), cdOffset = U32(b, end + 16);
  if (total == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
    return Fail(error, "zip64 archives are not supported");
  }
  if (disk != 0 || cdDisk != 0 || onDisk != total) return Fail(error, "multi-part zip archives are not supported");
  if (total > limits::kMaxEntries) return Fail(error, "the archive holds too many entries");
  if (size_t{cdOffset} + cdSize > end) return Fail(error, "the central directory lies outside the archive");

  size_t at = cdOffset;
  const size_t cdEnd = size_t{cdOffset} + cdSize;
  entries_.reserve(total);
  for (uint16_t i = 0; i < total; ++i) {
    if (at + kCentralSize > cdEnd || U32(b, at) != kCentralSig) {
      return Fail(error, "damaged central directory");
    }
    Entry e;
    e.flags = U16(b, at + 8);
    e.method = U16(b, at + 10);
    e.crc = U32(b, at + 16);
    e.compressedSize = U32(b, at + 20);
    e.size = U32(b, at + 24);
    const size_t nameLen = U16(b, at + 28), extraLen = U16(b, at + 30), commentLen = U16(b, at + 32);
    e.localOffset = U32(b, at + 42);
    const size_t next = at + kCentralSize + nameLen + extraLen + commentLen;
    if (next > cdEnd) return Fail(error, "damaged central directory");
    e.name.assign(b, at + kCentralSize, nameLen);
    at = next;
    const std::string key = Lower(e.name);
    if (index_.count(key)) continue;  // the first of two equal names wins
    index_.emplace(key, entries_.size());
    entries_.push_back(std::move(e));
  }
  return true;
}

const ZipArchive::Entry* ZipArchive::Find(std::string_view name) const {
  auto it = index_.find(Lower(name));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

bool ZipArchive::Has(std::string_view name) const { return Find(name) != nullptr; }

bool ZipArchive::Read(std::string_view name, std::string* out, std::string* error) {
  const Entry* e = Find(name);
  const std::string where = "\"" + std::string(name) + "\": ";
  if (e == nullptr) return Fail(error, where + "missing from the archive");
  if (e->flags & 0x1) return Fail(error, where + "encrypted entries are not supported");
  if (e->size > limits::kMaxEntryBytes) return Fail(error, where + "entry too large");
  if (inflatedTotal_ + e->size > limits::kMaxTotalInflatedBytes) {
    return Fail(error, where + "the archive inflates to more than a workbook may hold");
  }
  const std::string& b = bytes_;
  const size_t local = e->localOffset;
  if (local + kLocalSize > b.size() || U32(b, local) != kLocalSig) return Fail(error, where + "damaged local header");
  const size_t data = local + kLocalSize + U16(b, local + 26) + U16(b, local + 28);
  if (data > b.size() || e->compressedSize > b.size() - data) return Fail(error, where + "data lies outside the archive");
  const unsigned char* in = reinterpret_cast<const unsigned char*>(b.data() + data);

  std::string result;
  if (e->method == 0) {
    if (e->compressedSize != e->size) return Fail(error, where + "stored entry with two sizes");
    result.assign(reinterpret_cast<const char*>(in), e->size);
  } else if (e->method == 8) {
    // Inflate into a buffer of the declared size plus one byte: a stream that produces more
    // than it declared is caught without ever holding more than that.
    result.resize(size_t{e->size} + 1);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail(error, where + "cannot start inflating");
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = e->compressedSize;
    z.next_out = reinterpret_cast<unsigned char*>(result.data());
    z.avail_out = static_cast<uInt>(result.size());
    int rc = Z_OK;
    while (rc == Z_OK) rc = inflate(&z, Z_FINISH);
    const size_t produced = result.size() - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return Fail(error, where + (rc == Z_BUF_ERROR && z.avail_out == 0
                                                            ? "inflates to more than its declared size"
                                                            : "damaged compressed data"));
    if (produced != e->size) return Fail(error, where + "inflates to another size than declared");
    result.resize(produced);
  } else {
    return Fail(error, where + "unsupported compression method " + std::to_string(e->method));
  }
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(result.data()), static_cast<uInt>(result.size()));
  if (crc != e->crc) return Fail(error, where + "CRC mismatch");
  inflatedTotal_ += result.size();
  *out = std::move(result);
  return true;
}

}  // namespace excel

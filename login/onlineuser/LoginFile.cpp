#include "login/onlineuser/LoginFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/win32/text.h"

namespace login {
namespace {

class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Everything the file holds from offset 0 up to `limit` bytes.
std::string ReadUpTo(int fd, size_t limit) {
  std::string bytes;
  char buf[4096];
  while (bytes.size() < limit) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()));
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  uint16_t U16() {
    if (pos_ + 2 > bytes_.size()) {
      pos_ = bytes_.size();
      return 0;
    }
    const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(bytes_[pos_]) |
                                             (static_cast<uint8_t>(bytes_[pos_ + 1]) << 8));
    pos_ += 2;
    return v;
  }
  // A text of n bytes; empty when the file does not hold all of them.
  std::wstring Text(uint16_t n) {
    if (pos_ + n > bytes_.size()) {
      pos_ = bytes_.size();
      return {};
    }
    std::wstring t = win32::Utf8ToWide(bytes_.substr(pos_, n));
    pos_ += n;
    return t;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

void PutU16(std::string& out, size_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

bool ReadLoginFile(const std::string& path, LoginFileRecord* record) {
  File f(path);
  if (f.fd() < 0) return false;
  // The record is at most 3 lengths and two texts of 65535 bytes.
  const std::string bytes = ReadUpTo(f.fd(), 6 + 2 * 65535);
  Reader r(bytes);
  LoginFileRecord out;
  out.userId = r.Text(r.U16());
  out.secPwd = r.Text(r.U16());
  out.reserved = r.U16();
  *record = std::move(out);
  return true;
}

bool WriteLoginFile(const std::string& path, const LoginFileRecord& record) {
  const std::string id = win32::WideToUtf8(record.userId);
  const std::string pwd = win32::WideToUtf8(record.secPwd);
  if (id.size() > 0xFFFF || pwd.size() > 0xFFFF) return false;
  std::string bytes;
  PutU16(bytes, id.size());
  bytes += id;
  PutU16(bytes, pwd.size());
  bytes += pwd;
  PutU16(bytes, record.reserved);
  File f(path);
  if (f.fd() < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(f.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace login

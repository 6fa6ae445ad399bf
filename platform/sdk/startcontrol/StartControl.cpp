/*
 * Checks a hand-over payload and leaves it, with the verdict, in one record file. Launch first
 * asks ReadyState whether the record can be written, then has ParseLaunchRequest judge the
 * payload, and passes verdict and payload to WriteRecord; a malformed payload is recorded too, yet
 * answers 0. No state is kept between calls: RecordPath is worked out afresh each time, so a
 * changed environment variable takes effect at the next call.
 */
#include "platform/sdk/startcontrol/StartControl.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/module.h"

namespace startcontrol {
namespace {

constexpr std::string_view kTargetMark = "#Vq9Rx://";
constexpr const char* kRecordEnv = "SENTRELLA_STARTCONTROL_RECORD";
// Nine digits at most, so the largest kind, 999999999, fits a 32-bit int without overflow.
constexpr size_t kMaxKindDigits = 9;

bool HasControlCharacters(std::string_view s) {
  // Read as unsigned, so UTF-8 bytes from 0x80 up pass instead of counting as negative.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsWebAddress(std::string_view s) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (s.size() > scheme.size() && s.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

std::string FolderOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent, so its folder is the current one.
  return dir.empty() ? std::string(".") : dir;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the record beside its final place and renames it over the old one, so a reader
// sees a whole record or the previous one, and a link planted at the path is replaced, not
// followed.
bool WriteRecord(const std::string& path, const std::string& bytes) {
  std::string temp = FolderOf(path) + "/.startcontrol-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return false;
  // Synced before the rename, so the final name is not given to contents that have yet to reach
  // the disk.
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close stands first in the test so that the descriptor is released even when the write failed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool ParseLaunchRequest(std::string_view payload, LaunchRequest* out) {
  if (payload.size() > kMaxPayload || HasControlCharacters(payload)) return false;
  LaunchRequest r;

  size_t dollar = payload.find('$');
  if (dollar == std::string_view::npos || dollar == 0 || dollar > kMaxKindDigits) return false;
  for (char c : payload.substr(0, dollar)) {
    if (c < '0' || c > '9') return false;
    r.kind = r.kind * 10 + (c - '0');
  }

  std::string_view rest = payload.substr(dollar + 1);
  size_t mark = rest.find(kTargetMark);
  if (mark == std::string_view::npos) return false;
  std::string_view program = rest.substr(0, mark);
  std::string_view target = rest.substr(mark + kTargetMark.size());

  std::string* fields[] = {&r.baseUrl, &r.appName, &r.programName};
  for (std::string* field : fields) {
    size_t comma = program.find(',');
    if (comma == std::string_view::npos) return false;
    field->assign(program.substr(0, comma));
    program.remove_prefix(comma + 1);
  }
  r.programPath.assign(program);

  size_t last = target.rfind('$');
  // With `last` at 0 there is no room for a token, and last - 1 below would wrap around.
  if (last == std::string_view::npos || last == 0) return false;
  size_t second = target.rfind('$', last - 1);
  if (second == std::string_view::npos) return false;
  // "a$b$h$7" gives token "a$b", host "h" and identity "7"; "a$h$" gives an empty identity, which
  // is allowed.
  r.token.assign(target.substr(0, second));
  r.host.assign(target.substr(second + 1, last - second - 1));
  r.identity.assign(target.substr(last + 1));

  if (!IsWebAddress(r.baseUrl) || r.appName.empty() || r.programName.empty() || r.programPath.empty() ||
      r.token.empty() || r.host.empty()) {
    return false;
  }
  if (out) *out = std::move(r);
  return true;
}

std::string RecordPath() {
  if (const char* p = std::getenv(kRecordEnv); p && *p) return p;
  std::string dir = win32::UserConfigDir();
  return dir.empty() ? std::string() : dir + "/startcontrol.handover";
}

std::string StartControl::ReadyState() const {
  const std::string path = RecordPath();
  if (path.empty()) return "not ready";
  std::error_code ec;
  const std::string dir = FolderOf(path);
  // Replacing the record creates and renames files in the folder, so write and search rights on
  // the folder count, not those on an old record.
  if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK | X_OK) != 0) return "not ready";
  if (std::filesystem::is_directory(path, ec)) return "not ready";
  return "ok";
}

short StartControl::Launch(const std::string& payload) {
  if (ReadyState() != "ok") return 0;
  const bool wellFormed = ParseLaunchRequest(payload);
  const bool recorded = WriteRecord(RecordPath(), (wellFormed ? "accepted\n" : "refused\n") + payload);
  return wellFormed && recorded ? 1 : 0;
}

}  // namespace startcontrol

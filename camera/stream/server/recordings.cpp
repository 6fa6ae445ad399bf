#include "camera/stream/server/recordings.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>

#include "camera/stream/pellium.h"

namespace pellium {
namespace {

std::mutex g_mutex;
std::string& Dir() {
  static auto* d = new std::string;
  return *d;
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf) == nullptr) return "";
  return buf;
}

}  // namespace

int avms_set_record_dir(const char* folder) {
  std::string real;
  if (folder != nullptr && *folder != '\0') {
    real = RealPath(folder);
    struct stat st {};
    if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  Dir() = real;
  return 0;
}

std::string avms_record_dir() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Dir();
}

bool avms_recording_name_ok(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  // No component may climb out, whatever the links inside the folder say.
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool avms_recording_path(const std::string& name, std::string* path) {
  std::string root = avms_record_dir();
  if (root.empty() || !avms_recording_name_ok(name)) return false;
  std::string real = RealPath(root + "/" + name);
  if (real.size() <= root.size() + 1 || real.compare(0, root.size(), root) != 0 || real[root.size()] != '/')
    return false;
  struct stat st {};
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *path = real;
  return true;
}

}  // namespace pellium

extern "C" PELLIUM_API int libavms_setrecorddir(const char* folder) { return pellium::avms_set_record_dir(folder); }

// Small real media for the demo school, made with the ffmpeg tool on first use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "testing/fakeplatform/DemoDevices.h"

extern char** environ;

namespace fakeplatform {

namespace {

// Runs ffmpeg with the arguments; each "{out}" argument names a fresh temporary file. Gives the
// bytes of those files in order, or nothing when ffmpeg is missing or fails.
std::vector<std::string> RunFfmpeg(std::vector<std::string> args, const std::string& extension) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  static std::atomic<int> counter{0};
  std::vector<std::filesystem::path> outputs;
  for (std::string& a : args) {
    if (a != "{out}") continue;
    outputs.push_back(dir / ("sentrella-demo-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + extension));
    a = outputs.back().string();
  }
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  bool ok = false;
  if (rc == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::vector<std::string> files;
  for (const std::filesystem::path& out : outputs) {
    if (ok) {
      std::ifstream in(out, std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(out, ec);
  }
  return files;
}

std::mutex g_mediaMutex;

}  // namespace

std::string DemoClipMp4() {
  static std::string clip;
  static bool made = false;
  std::lock_guard<std::mutex> lock(g_mediaMutex);
  if (!made) {
    made = true;
    // Three seconds of a moving test picture with a clock, small enough to serve quickly.
    std::vector<std::string> files =
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=15:duration=3", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4", "{out}"},
                  ".mp4");
    if (files.size() == 1) clip = files[0];
  }
  return clip;
}

std::string DemoRecordingTs(int variant, int seconds) {
  // The test picture turned to another hue per clip, with a tone of its own.
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> files = RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=15:duration=" + duration + ",hue=h=" + std::to_string(variant * 90),
       "-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 + 110 * variant) + ":sample_rate=16000:duration=" + duration,
       "-c:v", "libx264", "-preset", "veryfast", "-crf", "30", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "32k",
       "-f", "mpegts", "{out}"},
      ".ts");
  return files.size() == 1 ? files[0] : std::string();
}

std::string DemoPhotoJpeg(int variant) {
  static std::vector<std::string> photos;
  static bool made = false;
  std::lock_guard<std::mutex> lock(g_mediaMutex);
  if (!made) {
    made = true;
    // Four portraits in the canteen edition's teal shades, made in one run.
    std::vector<std::string> args;
    for (const char* colour : {"0x1f6f6b", "0x2a8c82", "0x3f9f8f", "0x145552"}) {
      args.insert(args.end(), {"-f", "lavfi", "-i", std::string("color=c=") + colour + ":size=120x160"});
    }
    for (int i = 0; i < 4; ++i) {
      args.insert(args.end(), {"-map", std::to_string(i), "-frames:v", "1", "-f", "mjpeg", "{out}"});
    }
    photos = RunFfmpeg(args, ".jpg");
  }
  if (photos.size() != 4) return std::string();
  return photos[static_cast<std::size_t>(((variant % 4) + 4) % 4)];
}

}  // namespace fakeplatform

// An RTSP source for the interoperability tests: serves a media file, looped, at
// rtsp://127.0.0.1:<port>/live through libvlc's RTSP streaming output.
//   rtsp_source <file> <port> <seconds>
#include <vlc/vlc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rtsp_source <file> <port> <seconds>\n");
    return 2;
  }
  const char* args[] = {"--quiet", "--no-audio", "--no-video", "--intf=dummy", "--rtsp-host=127.0.0.1", "--no-stats"};
  libvlc_instance_t* vlc = libvlc_new(sizeof args / sizeof args[0], args);
  if (vlc == nullptr) return 1;
  std::string sout = std::string("#rtp{sdp=rtsp://127.0.0.1:") + argv[2] + "/live}";
  const char* options[] = {"input-repeat=1000"};
  if (libvlc_vlm_add_broadcast(vlc, "src", argv[1], sout.c_str(), 1, options, 1, 1) != 0 ||
      libvlc_vlm_play_media(vlc, "src") != 0) {
    libvlc_release(vlc);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
  libvlc_vlm_release(vlc);
  libvlc_release(vlc);
  return 0;
}

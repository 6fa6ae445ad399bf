// A second stream server in a process of its own, for push tests (the server is one per
// process). It takes every published stream and counts its frames; commands on standard
// input pause or resume the stream it takes; it reports on standard output.
//   push_receiver <message port>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "camera/stream/pellium.h"
#include "camera/stream/server/core.h"

namespace {

std::mutex g_mutex;
avmc_stream* g_stream = nullptr;
long g_frames = 0;
long g_keys = 0;

void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  printf("%s\n", line.c_str());
  fflush(stdout);
}

void OnFrame(avmc_stream*, void*, const avmc_avframe* f) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_frames;
  if (f->frame_kind == AVM_FRAME_KEY) ++g_keys;
}

int OnEvent(avmc_stream*, int event, void*) {
  Say("event " + std::to_string(event));
  return 0;
}

int OnPublish(avms_publish_info* info) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stream = info->stream;
  }
  Say(std::string("publish ") + info->stream_name + " " + info->user + " " + std::to_string(info->channel));
  info->frame_cb = OnFrame;
  info->event_cb = OnEvent;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  libavms_init(0);
  pellium::avms_set_search_responder(false);
  avms_config c{};
  c.msg_port = atoi(argv[1]);
  c.publish = OnPublish;
  if (libavms_start(&c) != 0) {
    Say("failed");
    return 1;
  }
  Say("ready");
  std::string cmd;
  while (std::getline(std::cin, cmd)) {
    avmc_stream* s;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      s = g_stream;
    }
    if (cmd == "pause" || cmd == "resume") {
      Say(cmd + " " + std::to_string(s != nullptr ? libavmc_stream_pause(s, cmd == "pause" ? 1 : 0) : -99));
    } else if (cmd == "count") {
      std::lock_guard<std::mutex> lock(g_mutex);
      printf("frames %ld keys %ld\n", g_frames, g_keys);
      fflush(stdout);
    } else if (cmd == "quit") {
      break;
    }
  }
  libavms_stop();
  libavms_cleanup();
  return 0;
}

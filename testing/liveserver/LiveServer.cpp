#include "testing/liveserver/LiveServer.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

#include "camera/stream/pellium.h"

namespace liveserver {

namespace {

std::mutex g_mu;
std::map<std::string, std::vector<avmc_strminfo>> g_infos;  // stream name -> track descriptions

int StreamInfo(const char* name, int, int index, avmc_strminfo* out) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_infos.find(name ? name : "");
  if (it == g_infos.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return -1;
  *out = it->second[static_cast<size_t>(index)];
  return 0;
}

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

bool Start(const Config& config) {
  libavms_init(0);
  avms_config cfg{};
  cfg.rtsp_port = config.rtsp;
  cfg.rtmp_port = config.rtmp;
  cfg.msg_port = config.msg;
  if (config.msg > 0) {
    cfg.live_accept = [](int, const char*, const char*, const char*, const char*, const char*, const char*) { return 0; };
  }
  if (!config.user.empty()) {
    cfg.rtsp_digest = 1;
    std::snprintf(cfg.rtsp_user, sizeof cfg.rtsp_user, "%s", config.user.c_str());
    std::snprintf(cfg.rtsp_password, sizeof cfg.rtsp_password, "%s", config.password.c_str());
  }
  cfg.stream_info = StreamInfo;
  return libavms_start(&cfg) == 0;
}

void Stop() {
  libavms_stop();
  libavms_cleanup();
}

struct Feeder::State {
  AVFormatContext* fc = nullptr;
  std::vector<int> indexOf;  // file stream -> track
  std::vector<bool> video;
  avms_stream* stream = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  ~State() {
    if (fc) avformat_close_input(&fc);
  }
};

Feeder::Feeder(const std::string& name, const std::string& file) : name_(name), file_(file), state_(new State) {
  State& s = *state_;
  if (avformat_open_input(&s.fc, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(s.fc, nullptr) < 0)
    return;
  std::vector<avmc_strminfo> infos;
  for (unsigned i = 0; i < s.fc->nb_streams; ++i) {
    const AVCodecParameters* p = s.fc->streams[i]->codecpar;
    avmc_strminfo si{};
    if (p->codec_id == AV_CODEC_ID_H264 || p->codec_id == AV_CODEC_ID_HEVC) {
      si.codec_type = AVM_MEDIA_VIDEO;
      si.codec_id = p->codec_id == AV_CODEC_ID_H264 ? AVM_CODEC_H264 : AVM_CODEC_H265;
      si.width = p->width;
      si.height = p->height;
      AVRational fr = s.fc->streams[i]->avg_frame_rate;
      si.frame_rate = fr.den > 0 ? fr.num / fr.den : 25;
    } else if (p->codec_id == AV_CODEC_ID_AAC) {
      si.codec_type = AVM_MEDIA_AUDIO;
      si.codec_id = AVM_CODEC_AAC;
      si.sample_rate = p->sample_rate;
      si.channels = p->ch_layout.nb_channels;
      si.sample_bits = 16;
    } else {
      s.indexOf.push_back(-1);
      s.video.push_back(false);
      continue;
    }
    si.stream_number = static_cast<int32_t>(infos.size());
    si.bit_rate = static_cast<int32_t>(p->bit_rate);
    s.indexOf.push_back(static_cast<int>(infos.size()));
    s.video.push_back(si.codec_type == AVM_MEDIA_VIDEO);
    infos.push_back(si);
  }
  if (infos.empty()) return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_infos[name] = infos;
  }
  static std::atomic<int> tags{0};
  s.stream = libavms_addlivestream(name.c_str(), ++tags, static_cast<int>(infos.size()), 500, 0);
  if (!s.stream) return;
  ok_ = true;
  thread_ = std::thread([this] { Run(); });
}

Feeder::~Feeder() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    run_ = false;
  }
  state_->cv.notify_all();
  if (thread_.joinable()) thread_.join();
  if (state_->stream) libavms_stream_del(state_->stream);
  std::lock_guard<std::mutex> lock(g_mu);
  g_infos.erase(name_);
}

void Feeder::Run() {
  State& s = *state_;
  AVPacket* pkt = av_packet_alloc();
  const int64_t start = NowNs();
  int64_t roundMs = 0, lastMs = 0;
  std::vector<int64_t> first(s.fc->nb_streams, AV_NOPTS_VALUE);
  // Frames leave in decoding order, timed by their decoding times: the streams carry one time
  // per frame and a viewer decodes frames as they come, so a picture that B-frames shown before
  // it refer to must leave before them (by presentation times it would leave after them, and
  // they would be decoded against the wrong pictures). A transport stream carries sound a
  // little ahead of the pictures, so half a second of frames is kept in hand and sorted.
  std::multimap<int64_t, AVPacket*> ahead;
  bool eof = false;
  std::unique_lock<std::mutex> lock(s.mu);
  while (run_) {
    while (!eof && (ahead.empty() || ahead.rbegin()->first < ahead.begin()->first + 500)) {
      if (av_read_frame(s.fc, pkt) < 0) {
        eof = true;
        break;
      }
      int idx = s.indexOf[static_cast<size_t>(pkt->stream_index)];
      const int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
      if (idx < 0 || t == AV_NOPTS_VALUE) {
        av_packet_unref(pkt);
        continue;
      }
      AVStream* st = s.fc->streams[pkt->stream_index];
      if (first[pkt->stream_index] == AV_NOPTS_VALUE) first[pkt->stream_index] = t;
      int64_t ms = roundMs + av_rescale_q(t - first[pkt->stream_index], st->time_base, AVRational{1, 1000});
      lastMs = std::max(lastMs, ms);
      ahead.emplace(ms, av_packet_clone(pkt));
      av_packet_unref(pkt);
    }
    if (ahead.empty()) {  // the end of the file: play it again after its last frame
      roundMs = lastMs + 40;
      av_seek_frame(s.fc, -1, 0, AVSEEK_FLAG_BACKWARD);
      std::fill(first.begin(), first.end(), AV_NOPTS_VALUE);
      eof = false;
      continue;
    }
    int64_t ms = ahead.begin()->first;
    AVPacket* p = ahead.begin()->second;
    ahead.erase(ahead.begin());
    int64_t due = start + ms * 1000000;
    s.cv.wait_for(lock, std::chrono::nanoseconds(std::max<int64_t>(due - NowNs(), 0)), [this] { return !run_; });
    if (run_) {
      int idx = s.indexOf[static_cast<size_t>(p->stream_index)];
      bool video = s.video[static_cast<size_t>(p->stream_index)];
      int kind = video ? ((p->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 0) : AVM_FRAME_AUDIO;
      lock.unlock();
      libavms_stream_sendframe(s.stream, static_cast<uint8_t>(idx), video ? AVM_MEDIA_VIDEO : AVM_MEDIA_AUDIO,
                               static_cast<uint8_t>(kind), static_cast<uint32_t>(ms), p->data, p->size);
      lock.lock();
    }
    av_packet_free(&p);
  }
  for (auto& a : ahead) av_packet_free(&a.second);
  av_packet_free(&pkt);
}

}  // namespace liveserver

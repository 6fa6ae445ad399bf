/*
 * Plays a file or a network location through libvlc, drawing the pictures on a window's surface
 * and sending the sound to an audio stream of its own. A play request either waits for the shared
 * libvlc instance and resumes in PlayPending, or goes straight on to StartPlayer, which builds a
 * fresh media player and a Sink for its callbacks. Every playback has a generation number that
 * travels with its window messages, so messages of an earlier playback can be told from those of
 * the current one. The Sink is handed to libvlc as a bare pointer, so the player must be stopped
 * and released before the Sink goes.
 */
#include "playback/vlc/CVlcPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CommonTools/SaveFolders.h"
#include "CommonTools/LogHelper.h"
#include "platform/display/video.h"
#include "platform/media/audio_output.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/systime.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "playback/vlc/VlcInstance.h"
#include "playback/vlc/VlcMessages.h"

namespace {

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
// Pictures are drawn at the window's size, within these bounds (a hidden window has none).
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 360;
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

constexpr libvlc_event_type_t kEventsWithBuffering[] = {
    libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerPlaying,         libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerBuffering,   libvlc_MediaPlayerEndReached,      libvlc_MediaPlayerEncounteredError};

void LogError(const char* text) {
  CommonTools::log_helper::instance();
  CommonTools::log_helper::write(2, text);
}

}  // namespace

// What the callbacks of one media player reach: the window and playback its events name, the
// picture buffer and surface, and the sound stream. Lives until that media player is released.
struct CVlcPlayer::Sink {
  HWND window = nullptr;
  // Fixed when the playback starts; the player's own counter moves on at a stop or release, and
  // messages sent from here then no longer match it.
  uint32_t generation = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> frame;
  std::shared_ptr<display::VideoSurface> surface;
  // Counted in a libvlc callback and read by PictureCount from outside it, hence atomic.
  std::atomic<uint64_t> pictures{0};

  // Guards sound and volume, which both the libvlc audio callbacks and the player's own methods
  // use.
  std::mutex soundMutex;
  std::unique_ptr<media::AudioStream> sound;
  int volume = 0;

  // Every picture is decoded into the one frame buffer, so there is no picture to identify and the
  // returned handle is null.
  static void* Lock(void* opaque, void** planes) {
    auto* sink = static_cast<Sink*>(opaque);
    planes[0] = sink->frame.data();
    return nullptr;
  }
  static void Display(void* opaque, void*) {
    auto* sink = static_cast<Sink*>(opaque);
    // A picture counts only when the surface took it. A row is width * 4 bytes, the same pitch
    // StartPlayer gives libvlc.
    if (sink->surface && sink->surface->Put(sink->frame.data(), sink->width, sink->height, sink->width * 4)) {
      ++sink->pictures;
    }
  }
  static void Play(void* opaque, const void* samples, unsigned count, int64_t) {
    auto* sink = static_cast<Sink*>(opaque);
    std::lock_guard<std::mutex> lock(sink->soundMutex);
    if (sink->sound) sink->sound->Write(samples, count);
  }
  static void Flush(void* opaque, int64_t) {
    auto* sink = static_cast<Sink*>(opaque);
    std::lock_guard<std::mutex> lock(sink->soundMutex);
    if (sink->sound) sink->sound->Flush();
  }
  // libvlc would otherwise scale the samples itself as well; the volume is the stream's alone.
  static void IgnoreVolume(void*, float, bool) {}

  void SetVolume(int v) {
    std::lock_guard<std::mutex> lock(soundMutex);
    volume = v;
    if (sound) sound->SetVolume(v);
  }
};

CVlcPlayer::CVlcPlayer(HWND window, media::AudioOutput* output) : Window(window), m_output(output) {
  vlc::PrepareInstance();
  // The instance may not be ready yet; Instance then stays null and DeferUntilInstance asks again
  // at the next play.
  Instance = vlc::ReadyInstance();
}

// The flag is shared with callbacks still waiting for the instance. Clearing it first lets such a
// callback, if it runs later, see that the player is gone and leave it alone.
CVlcPlayer::~CVlcPlayer() {
  *m_alive = false;
  ReleasePlayer();
}

// True means the request was stored and will start later. False means the caller goes on now,
// either with an instance or, when preparing it has ended without one, with a null Instance that
// makes the play do nothing.
bool CVlcPlayer::DeferUntilInstance(bool path, const std::string& address, HWND window) {
  if (!Instance) Instance = vlc::ReadyInstance();
  if (Instance || vlc::InstanceSettled()) return false;
  // The play starts when the instance is there, as the playback the caller sees now.
  ReleasePlayer();
  // The number is taken now, not when the play starts: at generation 4 the stored request becomes
  // 5, and StartPlayer later runs it as 5.
  m_pending = std::make_unique<PendingPlay>(PendingPlay{path, address, window, ++m_generation});
  vlc::WhenInstanceReady(window, [this, alive = m_alive](libvlc_instance_t*) {
    if (*alive) PlayPending();
  });
  return true;
}

void CVlcPlayer::PlayPending() {
  // Two postponed requests leave two callbacks but only the latest request. The first callback
  // plays it, and the second finds nothing here.
  if (!m_pending) return;
  const PendingPlay play = *m_pending;
  m_pending.reset();
  // A playback number that has moved on since the request was stored means that the request is out
  // of date.
  if (play.generation != m_generation) return;
  Instance = vlc::ReadyInstance();
  if (!Instance) return;
  if (play.path) {
    PlayPathNow(play.address, play.generation);
  } else {
    PlayLocationNow(play.address, play.window, play.generation);
  }
}

// The order matters: the media player is stopped and released first, because its callbacks hold a
// bare pointer to the Sink that is dropped after it.
void CVlcPlayer::ReleasePlayer() {
  if (MediaPlayer) {
    ++m_generation;  // the stop libvlc reports while releasing belongs to nobody
    libvlc_media_player_stop(MediaPlayer);
    libvlc_media_player_release(MediaPlayer);
    MediaPlayer = nullptr;
  }
  if (m_sink) {
    // The Sink's count would vanish with it; adding it here keeps PictureCount growing across
    // playbacks.
    m_picturesBefore += m_sink->pictures.load();
    if (m_sink->surface) m_sink->surface->Clear();
    m_sink.reset();
  }
}

// The media stays the caller's to release. A generation of 0 asks for a new number; any other
// value is one reserved by DeferUntilInstance.
void CVlcPlayer::StartPlayer(libvlc_media_t* media, HWND window, bool withBuffering, uint32_t generation) {
  ReleasePlayer();
  MediaPlayer = libvlc_media_player_new_from_media(media);
  if (!MediaPlayer) return;

  auto sink = std::make_shared<Sink>();
  sink->window = window;
  // When playback 7 is replaced, ReleasePlayer moves the counter to 8 and the new playback becomes
  // 9.
  m_generation = generation ? generation : m_generation + 1;
  sink->generation = m_generation;
  RECT rc{};
  ::GetClientRect(window, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Width and height are bounded separately and rounded down to even: a window of 801 by 451 gives
  // 800 by 450, one 2500 wide gives 1920, and a side below 2 takes its default.
  sink->width = w >= 2 ? std::min(w, kMaxWidth) & ~1 : kDefaultWidth;
  sink->height = h >= 2 ? std::min(h, kMaxHeight) & ~1 : kDefaultHeight;
  sink->frame.assign(static_cast<size_t>(sink->width) * sink->height * 4, 0);
  sink->surface = display::VideoSurfaceFor(window);
  media::AudioOutput& output = m_output ? *m_output : media::AudioOutput::Shared();
  sink->sound = output.Open(media::AudioFormat{kAudioRate, kAudioChannels, media::SampleFormat::kS16});
  // A new stream knows nothing of earlier settings, so the last volume chosen is applied before
  // any sound arrives.
  sink->SetVolume(Volume);
  m_sink = sink;

  libvlc_video_set_callbacks(MediaPlayer, &Sink::Lock, nullptr, &Sink::Display, sink.get());
  // The four-byte pixels, the size and the pitch must agree with the frame buffer allocated above,
  // since libvlc writes into it by these numbers.
  libvlc_video_set_format(MediaPlayer, "RV32", static_cast<unsigned>(sink->width),
                          static_cast<unsigned>(sink->height), static_cast<unsigned>(sink->width) * 4);
  libvlc_audio_set_callbacks(MediaPlayer, &Sink::Play, nullptr, nullptr, &Sink::Flush, nullptr, sink.get());
  libvlc_audio_set_volume_callback(MediaPlayer, &Sink::IgnoreVolume);
  // Signed 16-bit samples in native byte order, with the same rate and channels as the stream
  // opened above; Play passes them on unconverted.
  libvlc_audio_set_format(MediaPlayer, "S16N", kAudioRate, kAudioChannels);
  // Mouse and keys stay with the cell (hover shows the bar, Esc leaves full screen).
  libvlc_video_set_mouse_input(MediaPlayer, 0);
  libvlc_video_set_key_input(MediaPlayer, 0);

  libvlc_event_manager_t* events = libvlc_media_player_event_manager(MediaPlayer);
  for (libvlc_event_type_t type : kEventsWithBuffering) {
    // Only PlayLocationNow asks for buffering events; a file played by path reports none.
    if (type == libvlc_MediaPlayerBuffering && !withBuffering) continue;
    libvlc_event_attach(events, type, &CVlcPlayer::VlcEventToWindow, sink.get());
  }
  // Playing comes last, so that formats, callbacks and event handlers are in place before the
  // first picture, sample or event.
  libvlc_media_player_play(MediaPlayer);
}

void CVlcPlayer::PlayLocation(const std::string& address, HWND window) {
  // The newest request wins: one still waiting for the instance is dropped, even if this one then
  // fails.
  m_pending.reset();
  if (::IsWindow(window) && DeferUntilInstance(false, address, window)) return;
  PlayLocationNow(address, window, 0);
}

void CVlcPlayer::PlayLocationNow(const std::string& address, HWND window, uint32_t generation) {
  if (!Instance) return;
  libvlc_media_t* media = libvlc_media_new_location(Instance, address.c_str());
  if (!media) {
    LogError("libvlc_media_new_location error!");
    return;
  }
  // The window must be there before libvlc is told to draw into it.
  if (!::IsWindow(window)) {
    ::MessageBoxW(nullptr, L"播放失败！请重试！", nullptr, MB_OK);
    libvlc_media_release(media);
    return;
  }
  Window = window;
  StartPlayer(media, window, true, generation);
  // This needs the media player, so it follows StartPlayer, and it does nothing if none could be
  // made.
  SetAspectFromWindow();
  libvlc_media_release(media);
}

// Plays in the window the player already has, from the constructor or from the last PlayLocation.
// Unlike a location, a path leaves the aspect ratio as libvlc sets it.
void CVlcPlayer::PlayPath(const std::string& path) {
  m_pending.reset();
  if (::IsWindow(Window) && DeferUntilInstance(true, path, Window)) return;
  PlayPathNow(path, 0);
}

void CVlcPlayer::PlayPathNow(const std::string& path, uint32_t generation) {
  if (!Instance) return;
  libvlc_media_t* media = libvlc_media_new_path(Instance, path.c_str());
  if (!media) {
    LogError("libvlc_media_new_path error!");
    return;
  }
  if (!::IsWindow(Window)) {
    ::MessageBoxW(nullptr, L"播放失败！请重试！", nullptr, MB_OK);
    libvlc_media_release(media);
    return;
  }
  StartPlayer(media, Window, false, generation);
  libvlc_media_release(media);
}

// Ends the playback but keeps the media player and its Sink, so the counters can still be read;
// ReleasePlayer is what lets them go. A request still waiting for the instance is cancelled too.
void CVlcPlayer::Stop() {
  if (m_pending) {
    m_pending.reset();
    ++m_generation;
  }
  if (!MediaPlayer) return;
  // Moved on before the stop, so the events that the stop itself causes already carry an outdated
  // number.
  ++m_generation;
  libvlc_media_player_stop(MediaPlayer);
  PauseToggle = 1;
  if (m_sink) {
    std::lock_guard<std::mutex> lock(m_sink->soundMutex);
    if (m_sink->sound) m_sink->sound->Flush();
  }
  if (m_sink && m_sink->surface) m_sink->surface->Clear();
}

void CVlcPlayer::SetAspectFromWindow() {
  if (!MediaPlayer) return;
  RECT rc{};
  ::GetWindowRect(Window, &rc);
  // A window 800 wide and 450 high gives "800:450", so the picture fills the window whatever its
  // own shape.
  const std::string ratio = std::to_string(rc.right - rc.left) + ":" + std::to_string(rc.bottom - rc.top);
  libvlc_video_set_aspect_ratio(MediaPlayer, ratio.c_str());
}

bool CVlcPlayer::Snapshot(const std::wstring& folder) { return SnapshotOf(MediaPlayer, folder); }

// The caller gets its own reference and must release it with libvlc_media_player_release. This
// keeps the media player valid for SnapshotOf even if this object lets go of it meanwhile. Without
// a player the result is null.
libvlc_media_player_t* CVlcPlayer::SharePlayer() const {
  if (MediaPlayer) libvlc_media_player_retain(MediaPlayer);
  return MediaPlayer;
}

// Uses no state of the object, only the player passed in. The file is named after the local time,
// such as "20240506-080000", and FreeSavePath makes the path from folder, name and ending.
bool CVlcPlayer::SnapshotOf(libvlc_media_player_t* player, const std::wstring& folder) {
  if (!player) return false;
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  wchar_t name[64];
  std::swprintf(name, std::size(name), L"%04d%02d%02d-%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  std::wstring dir = folder;
  while (!dir.empty() && (dir.back() == L'/' || dir.back() == L'\\')) dir.pop_back();
  const std::string path = win32::WideToUtf8(CommonTools::FreeSavePath(dir, name, L".png"));
  // Zero for both width and height asks libvlc for the picture's original size; it answers 0 on
  // success.
  return libvlc_video_take_snapshot(player, 0, path.c_str(), 0, 0) == 0;
}

void CVlcPlayer::SetPause(bool pause) {
  if (MediaPlayer) libvlc_media_player_set_pause(MediaPlayer, pause ? 1 : 0);
}

void CVlcPlayer::SetRate(float rate) {
  Rate = rate;
  if (MediaPlayer) libvlc_media_player_set_rate(MediaPlayer, rate);
}

void CVlcPlayer::SetVolume(int volume) {
  // 150 becomes 100 and -5 becomes 0. The value is kept even without a playback, and StartPlayer
  // gives it to the next stream.
  Volume = std::clamp(volume, 0, 100);
  if (m_sink) m_sink->SetVolume(Volume);
  if (MediaPlayer) libvlc_audio_set_volume(MediaPlayer, Volume);
}

int64_t CVlcPlayer::Length() const { return MediaPlayer ? libvlc_media_player_get_length(MediaPlayer) : 0; }

int64_t CVlcPlayer::Time() const { return MediaPlayer ? libvlc_media_player_get_time(MediaPlayer) : 0; }

void CVlcPlayer::SetTime(int64_t ms) {
  if (MediaPlayer) libvlc_media_player_set_time(MediaPlayer, ms);
}

uint64_t CVlcPlayer::PlayedFrames() const {
  if (!m_sink) return 0;
  std::lock_guard<std::mutex> lock(m_sink->soundMutex);
  return m_sink->sound ? m_sink->sound->PlayedFrames() : 0;
}

uint64_t CVlcPlayer::AudibleFrames() const {
  if (!m_sink) return 0;
  std::lock_guard<std::mutex> lock(m_sink->soundMutex);
  return m_sink->sound ? m_sink->sound->AudibleFrames() : 0;
}

uint64_t CVlcPlayer::PictureCount() const { return m_picturesBefore + (m_sink ? m_sink->pictures.load() : 0); }

// Called by libvlc, not by the window's message loop, so it touches nothing of the player and only
// posts a message: the generation goes in wParam, the event's value in lParam.
void CVlcPlayer::VlcEventToWindow(const libvlc_event_t* event, void* userData) {
  const auto* sink = static_cast<const Sink*>(userData);
  if (!event || !sink || !::IsWindow(sink->window)) return;
  LPARAM lParam = 0;
  switch (event->type) {
    case libvlc_MediaPlayerBuffering: {
      uint32_t bits = 0;
      const float fill = event->u.media_player_buffering.new_cache;
      // The fill level is a float, and its bits are copied unchanged: 50.0 travels as 0x42480000.
      // The receiver must copy them back into a float, not convert the number.
      std::memcpy(&bits, &fill, sizeof bits);
      lParam = static_cast<LPARAM>(bits);
      break;
    }
    case libvlc_MediaPlayerTimeChanged:
      // The time in milliseconds, reduced to its low 32 bits so that it fits lParam on every
      // platform.
      lParam = static_cast<LPARAM>(static_cast<uint32_t>(event->u.media_player_time_changed.new_time));
      break;
    case libvlc_MediaPlayerPlaying:
    case libvlc_MediaPlayerStopped:
    case libvlc_MediaPlayerEndReached:
    case libvlc_MediaPlayerEncounteredError:
      break;
    default:
      return;
  }
  ::PostMessageW(sink->window, VlcEventMessage(event->type), sink->generation, lParam);
}

// One player: a stream address or a file, demuxed and decoded on a worker thread of its own,
// pictures scaled to the window's size into its video surface, sound into the shared output.
//
// Sources are anything libavformat opens: rtsp:// (UDP, TCP, or UDP falling back to TCP),
// rtmp://, http:// (FLV and other containers), and files (MP4, MPEG-TS, MPEG-PS, ...).
//
// Every call may come from any thread. Events run on the worker thread; they must not wait
// for the thread that stops the player (post to it instead). Stop returns within a bounded
// time whatever the peer does: blocking network calls are ended through FFmpeg's interrupt
// callback (only a host-name lookup cannot be interrupted).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/audio_output.h"
#include "platform/media/clock.h"
#include "platform/media/image_file.h"
#include "platform/media/tunables.h"
#include "platform/win32/types.h"

namespace media {

enum class PlayerState { kIdle, kOpening, kPlaying, kPaused, kEnded, kFailed };

// Why a player failed (see the README for what causes each).
enum class PlayerError {
  kNone,
  kUnreachable,   // no route to the host, or the host name is unknown
  kRefused,       // nothing accepts connections at the address, or the server will not serve
  kUnauthorized,  // the server refused the credentials
  kNotFound,      // no such stream or file
  kTimeout,       // no answer, or no data, within the time-out
  kUnsupported,   // not a media format, or nothing in it that can be decoded
  kLost,          // the connection broke, or a live stream ended
  kOther,
};
const char* PlayerErrorName(PlayerError e);

enum class RtspTransport { kAuto, kUdp, kTcp };  // kAuto: UDP, then TCP when UDP brings nothing

struct OpenOptions {
  // A live source: opened for low latency, never paced by the rate or seekable; its end is
  // a loss. Files and recordings are not live.
  bool live = false;
  // Live: probe only as much as the streams need, and show the first picture at once.
  bool fastStartup = true;
  // Live: pictures are shown by their timestamps up to this far behind; 0 shows each as it
  // arrives.
  int bufferMs = 0;
  RtspTransport rtspTransport = RtspTransport::kAuto;
  // Opening, and silence while playing, end in kTimeout after this long.
  int timeoutMs = tun::kDefaultTimeoutMs;
  bool audio = true;         // play the sound
  bool startPaused = false;  // show the first picture, then wait for Resume
  int decoderThreads = 0;    // 0: one for live sources (lowest delay), automatic for files
};

struct PlayerEvents {
  std::function<void(int width, int height)> firstPicture;  // once per Open, the decoded size
  std::function<void(PlayerError)> failed;
  std::function<void()> ended;  // a file or recording reached its end
  // After each picture that was due (drawn into the window when there is one), with its
  // position in ms.
  std::function<void(int64_t positionMs)> picture;
};

struct PlayerStats {
  uint64_t bytes = 0;           // media bytes received since Open
  uint64_t framesDecoded = 0;   // pictures
  uint64_t framesShown = 0;     // pictures put into the window
  uint64_t framesSkipped = 0;   // pictures decoded too late to be shown
  uint64_t framesFast = 0;      // pictures decoded without the deblocking filter (a live source catching up)
  uint64_t framesDamaged = 0;   // pictures the decoder patched over missing or broken data
  uint64_t audioPlayed = 0;     // frames of this player's sound the device took
  uint64_t audioAudible = 0;    // of those, frames that were heard (not muted, not silent)
};

class Player {
 public:
  // clock paces pictures and sound (a manual clock in tests); audio null: the shared output.
  explicit Player(std::shared_ptr<Clock> clock = SystemClock(), AudioOutput* audio = nullptr);
  ~Player();  // stops
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Set before Open; kept across Opens.
  void SetEvents(PlayerEvents events);
  // Pictures go into this window's video surface at its client size; null shows nothing.
  void SetWindow(HWND hwnd);
  HWND Window() const;

  // Starts playing url. On a running player this switches the source in place: the window
  // keeps the last picture until the new source gives one. False only for an empty url;
  // everything else that goes wrong arrives as the failed event and the kFailed state.
  bool Open(const std::string& url, const OpenOptions& options = OpenOptions());
  // Ends playing and clears the window's picture; bounded in time.
  void Stop();

  void Pause();
  void Resume();
  // Position in ms from the start (not for live sources); paused, the picture there is shown.
  bool Seek(int64_t ms);
  // 1/16 to 16 (not for live sources). Sound plays at 1 only.
  bool SetRate(double rate);
  double Rate() const;
  // Paused: shows the next picture and stays paused.
  void Step();

  void SetVolume(int percent);  // 0..100
  int Volume() const;
  void SetMute(bool mute);
  bool Muted() const;

  // Writes the last decoded picture at its own size; false when there is none or the file
  // cannot be written.
  bool Snapshot(const std::string& path, ImageFormat format = ImageFormat::kByExtension, int quality = 90) const;
  // Draws the last picture again (the window changed size while paused, for example).
  void Redraw();

  PlayerState State() const;
  PlayerError Error() const;
  int BytesPerSecond() const;  // over the last second
  int64_t PositionMs() const;
  int64_t DurationMs() const;  // 0 when unknown
  void VideoSize(int* width, int* height) const;  // 0 x 0 before the first picture
  PlayerStats Stats() const;

 private:
  friend class PlayerSession;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The picture counts of every player this process ran (bytes and sound stay 0): for a wall
// whose players are out of the caller's reach.
PlayerStats ProcessPictureStats();

}  // namespace media

// The libvlc wrapper of one recorded-video cell: one libvlc instance, the media player of the
// current recording, the cell's window, and the pause toggle, rate and volume the cell and its
// control bar read and change.
//
// libvlc draws through its video callbacks into the window's video surface (pictures at the
// window's size when the playback starts; the compositor scales them later) and plays its
// sound through its audio callbacks into the process's shared sound output, where the volume
// and mute set here take effect. Player events come to the window as posted messages of
// VlcMessages.h, tagged with the playback they belong to, so an event of a playback that was
// already stopped or replaced is told apart from one of the current playback.
//
// The player shares the process's libvlc instance (VlcInstance.h) and never waits for it: a
// play asked for before it is made starts, as the same playback, once it is.
//
// Every call but the callbacks runs on the cell's (user-interface) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <vlc/vlc.h>

#include "platform/win32/types.h"

namespace media {
class AudioOutput;
}

class CVlcPlayer {
 public:
  // output: the sound output (the process's shared one when null).
  explicit CVlcPlayer(HWND window, media::AudioOutput* output = nullptr);
  ~CVlcPlayer();
  CVlcPlayer(const CVlcPlayer&) = delete;
  CVlcPlayer& operator=(const CVlcPlayer&) = delete;

  // Plays a network location (UTF-8 address) into the window; libvlc reports time changed,
  // playing, stopped, end reached, error and buffering.
  void PlayLocation(const std::string& address, HWND window);
  // Plays a local file (UTF-8 path) into Window; the same events but buffering.
  void PlayPath(const std::string& path);
  // Stops the current playback (the media player stays for the next play); its own stop
  // event is not reported, and the window's picture goes.
  void Stop();
  // Writes the current picture as "<folder>/<YYYYMMDD-HHMMSS>.png" (one separator whatever the
  // folder ends with; no length limit). False without a picture or when libvlc cannot.
  bool Snapshot(const std::wstring& folder);
  // The current media player with a reference of its own (null without one), for a worker that
  // may still use it after the next play replaced it here: the worker snapshots with
  // SnapshotOf and lets go with libvlc_media_player_release.
  libvlc_media_player_t* SharePlayer() const;
  static bool SnapshotOf(libvlc_media_player_t* player, const std::wstring& folder);
  // The picture's aspect ratio becomes the window's ("640:360").
  void SetAspectFromWindow();

  // Pause on (true) or off.
  void SetPause(bool pause);
  void SetRate(float rate);
  // 0..100, stored in Volume and applied to the playback's sound.
  void SetVolume(int volume);
  // The playback's length and time in ms (0 without a media player).
  int64_t Length() const;
  int64_t Time() const;
  void SetTime(int64_t ms);

  // The playback the next events belong to; a new play and every stop make a new one.
  uint32_t Generation() const { return m_generation; }
  // What the sound output took of this player: every frame, and those heard after volume and
  // mute (0 before the first sound).
  uint64_t PlayedFrames() const;
  uint64_t AudibleFrames() const;
  // Pictures libvlc has drawn into the window since the player was made.
  uint64_t PictureCount() const;

  // The libvlc event callback: posts the event to the window named by the user data.
  static void VlcEventToWindow(const libvlc_event_t* event, void* userData);

  // The shared instance once this player has seen it made (null before).
  libvlc_instance_t* Instance = nullptr;
  libvlc_media_player_t* MediaPlayer = nullptr;
  HWND Window = nullptr;
  // 1: the next play/pause click pauses; 0: it resumes.
  uint8_t PauseToggle = 1;
  float Rate = 1.0f;
  int Volume = 0;

  struct Sink;  // what the video and audio callbacks of the current media player write to

 private:
  // A play asked for before the process's libvlc instance is there.
  struct PendingPlay {
    bool path;
    std::string address;
    HWND window;
    uint32_t generation;
  };
  // Keeps the play for when the instance is made (true), or false when it can start now or
  // never will.
  bool DeferUntilInstance(bool path, const std::string& address, HWND window);
  void PlayPending();
  // generation: the playback's, or 0 for a new one.
  void PlayLocationNow(const std::string& address, HWND window, uint32_t generation);
  void PlayPathNow(const std::string& path, uint32_t generation);
  // A new media player for media drawing into window, with its events attached.
  void StartPlayer(libvlc_media_t* media, HWND window, bool withBuffering, uint32_t generation);
  void ReleasePlayer();

  media::AudioOutput* m_output;
  uint32_t m_generation = 0;
  std::shared_ptr<Sink> m_sink;
  uint64_t m_picturesBefore = 0;
  std::unique_ptr<PendingPlay> m_pending;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

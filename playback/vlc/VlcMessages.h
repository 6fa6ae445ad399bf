// The window messages a libvlc player posts to its cell. They sit in a range of our own: the
// libvlc event numbers (259, 260, 262, ...) are also system key messages, so an Alt+key on a
// focused cell would read as "playing" or "stopped" if they were posted as they are.
#pragma once

#include <vlc/libvlc_events.h>

#include "platform/win32/message.h"

// The message of a libvlc player event: the event's offset from the first player event, in
// our range. wparam: the playback the event belongs to (CVlcPlayer::Generation).
constexpr UINT WM_VLC_FIRST = WM_APP + 0x0400;
constexpr UINT VlcEventMessage(int eventType) {
  return WM_VLC_FIRST + static_cast<UINT>(eventType - libvlc_MediaPlayerMediaChanged);
}
constexpr UINT WM_VLC_BUFFERING = VlcEventMessage(libvlc_MediaPlayerBuffering);    // lparam: fill % (float bits)
constexpr UINT WM_VLC_PLAYING = VlcEventMessage(libvlc_MediaPlayerPlaying);        // lparam: 0
constexpr UINT WM_VLC_STOPPED = VlcEventMessage(libvlc_MediaPlayerStopped);        // lparam: 0
constexpr UINT WM_VLC_ENDREACHED = VlcEventMessage(libvlc_MediaPlayerEndReached);  // lparam: 0
constexpr UINT WM_VLC_ERROR = VlcEventMessage(libvlc_MediaPlayerEncounteredError); // lparam: 0
constexpr UINT WM_VLC_TIMECHANGED = VlcEventMessage(libvlc_MediaPlayerTimeChanged);  // lparam: time in ms
constexpr UINT WM_VLC_LAST = VlcEventMessage(libvlc_MediaPlayerTimeChanged);

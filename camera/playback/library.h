// Vidrosa's process-wide state: the initialised flag, the mutex that serialises opening and
// closing the H.264 decoder contexts, the table of live handles, the handle kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "camera/base/handles.h"

namespace vidrosa {

// What a handle names.
constexpr uint32_t kKindLiveChannel = 0xffaa001;
constexpr uint32_t kKindRecordedChannel = 0xffaa002;
constexpr uint32_t kKindFileChannel = 0xffaa003;
constexpr uint32_t kKindAudioPlayer = 0xffaa004;
constexpr uint32_t kKindVideoView = 0xffaa005;

inline bool IsChannel(uint32_t kind) { return kind >= kKindLiveChannel && kind <= kKindFileChannel; }
inline bool IsPlaybackChannel(uint32_t kind) { return kind == kKindRecordedChannel || kind == kKindFileChannel; }
inline bool IsAudioPlayer(uint32_t kind) { return kind == kKindAudioPlayer; }
inline bool IsVideoView(uint32_t kind) { return kind == kKindVideoView; }

camlib::HandleTable& Handles();

// Sets the library up once (0); later calls do nothing. Cleanup clears the flag.
int Init();
void Cleanup();
bool Initialised();

// Held while an H.264 decoder context is opened or closed.
std::mutex& DecoderMutex();

// Xvid's global set-up, done once whichever comes first: Init or the first MPEG-4 decoder.
void InitXvid();

// Polls `done` in 1 ms steps (Sleep on the window system's clock) for up to `ms`; its last
// answer.
bool WaitMs(int ms, const std::function<bool()>& done);

}  // namespace vidrosa

// From FFmpeg's results to the player's errors (internal).
#pragma once

#include "platform/media/player.h"

namespace media {

// rc: a negative FFmpeg result. deadline: the time-out of the call ran out.
PlayerError ErrorFromAv(int rc, bool deadline);

}  // namespace media

// What the DirectSound stand-in offers tests: failures to inject and the output buffers
// play into.
#pragma once

#include "platform/dsound/dsound.h"

namespace media {
class AudioOutput;
}

namespace dsound::standin {

struct Faults {
  bool create = false;            // DirectSoundCreate8 answers DSERR_NODRIVER
  bool cooperativeLevel = false;  // SetCooperativeLevel answers DSERR_INVALIDCALL
  bool primaryBuffer = false;     // making the primary buffer answers DSERR_ALLOCATED
  bool primaryFormat = false;     // the primary buffer's SetFormat answers DSERR_BADFORMAT
  bool secondaryBuffer = false;   // making a secondary buffer answers DSERR_ALLOCATED
};
void SetFaults(const Faults& faults);

// Buffers made from now on play into `output` (the process's shared output when null). The
// output must outlive them.
void UseOutput(media::AudioOutput* output);

}  // namespace dsound::standin

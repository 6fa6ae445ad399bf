/*
 * Binds four functions of the audio codec library on the first call and gives later callers the
 * same table, which holds either all four pointers or none.
 */
#include "camera/playback/audio/audio_codecs.h"

#include "platform/win32/library.h"

namespace vidrosa {

const AudioCodecs& AudioCodecLibrary() {
  // The initializer runs once, even with several threads calling, so a failed load is remembered
  // and not tried again.
  static const AudioCodecs codecs = [] {
    AudioCodecs c;
    HMODULE library = LoadLibraryA("libacodec.so");
    if (!library) return c;
    c.info = reinterpret_cast<ACODEC_GETAUDIOINFO>(GetProcAddress(library, MAKEINTRESOURCEA(ACODEC_ORDINAL_AUDIO_INFO)));
    c.create =
        reinterpret_cast<ACODEC_CREATEDECODER>(GetProcAddress(library, MAKEINTRESOURCEA(ACODEC_ORDINAL_CREATE_DECODER)));
    c.decode = reinterpret_cast<ACODEC_DECODE>(GetProcAddress(library, MAKEINTRESOURCEA(ACODEC_ORDINAL_DECODE)));
    c.destroy = reinterpret_cast<ACODEC_DESTROY>(GetProcAddress(library, MAKEINTRESOURCEA(ACODEC_ORDINAL_DESTROY)));
    if (!c.ok()) c = AudioCodecs();
    // Kept loaded for the life of the process.
    return c;
  }();
  return codecs;
}

}  // namespace vidrosa

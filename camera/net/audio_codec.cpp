/*
 * Binds the codec library's entry points by ordinal into one table of function pointers that the
 * whole process shares.
 */
#include "camera/net/audio_codec.h"

#include "platform/win32/library.h"

namespace quorvane {

const AudioCodecLibrary& AudioCodecs() {
  // Concurrent first calls wait for a single initialisation. A failed load is kept as well: later
  // calls get the same all-null table, with no retry.
  static const AudioCodecLibrary codecs = [] {
    AudioCodecLibrary c;
    HMODULE library = LoadLibraryA("libacodec.so");
    if (library == nullptr) return c;
    auto at = [library](int ordinal) { return GetProcAddress(library, MAKEINTRESOURCEA(ordinal)); };
    c.destroy = reinterpret_cast<ACODEC_DESTROY>(at(ACODEC_ORDINAL_DESTROY));
    c.create_encoder = reinterpret_cast<ACODEC_CREATEENCODER>(at(ACODEC_ORDINAL_CREATE_ENCODER));
    c.encode = reinterpret_cast<ACODEC_ENCODE>(at(ACODEC_ORDINAL_ENCODE));
    c.info = reinterpret_cast<ACODEC_GETAUDIOINFO>(at(ACODEC_ORDINAL_AUDIO_INFO));
    return c;
  }();
  return codecs;
}

}  // namespace quorvane

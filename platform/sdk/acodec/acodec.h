// The camera family's audio codec library: decoders of the camera libraries' audio codecs,
// bound by ordinal (the ordinal table is the library's Win32OrdinalExports, see
// platform/win32/library.h). Built on libavcodec.
//
// Codec ids are the camera family's (the ACODEC_* below). Every decoder gives interleaved
// signed 16-bit PCM:
//   0 L16 (big-endian samples)     as many channels as the data has, at the caller's rate
//   2 G.711 A-law, 3 G.711 mu-law  8 kHz mono
//   4 G.722                        16 kHz mono
//   5 G.726, 32 kbit/s, samples packed as RTP carries them (RFC 3551)   8 kHz mono
//   6 MP3 (MPEG-1/2/2.5 layer III frames), 7 AAC with ADTS headers: at the rate and channels
//     the first frame header names (what GetAudioInfo reports for the same data)
//   8 AMR-NB, 9 AMR-WB (frames with their table-of-contents byte, as stored in files)
//                                  8 kHz / 16 kHz mono
//   10 G.723.1                     8 kHz mono
//   11 G.729 (10-byte frames)      8 kHz mono
#pragma once

#include <stdint.h>

#define ACODEC_API extern "C" __attribute__((visibility("default")))

typedef void* ACODEC_HANDLE;

// Codec ids.
#define ACODEC_L16 0
#define ACODEC_PCMA 2
#define ACODEC_PCMU 3
#define ACODEC_G722 4
#define ACODEC_G726 5
#define ACODEC_MP3 6
#define ACODEC_AAC 7
#define ACODEC_AMR 8
#define ACODEC_AMRWB 9
#define ACODEC_G723 10
#define ACODEC_G729 11

// Ordinals callers bind.
#define ACODEC_ORDINAL_DESTROY 1
#define ACODEC_ORDINAL_CREATE_ENCODER 2
#define ACODEC_ORDINAL_ENCODE 3
#define ACODEC_ORDINAL_AUDIO_INFO 5
#define ACODEC_ORDINAL_CREATE_DECODER 6
#define ACODEC_ORDINAL_DECODE 7

// 5: the format of a codec's sound, read from the data for MP3 and AAC (the first frame
// header found), the codec's own for the fixed-rate codecs. Fills rate, bits (always 16 out
// of the decoder), channels and the bit rate in bits per second (0 when the data does not
// tell). 0 when the format is known; -1 with the rate 0 when it could not be told (no frame
// header in the data, L16, an unknown codec). Any out address may be null.
ACODEC_API int ACodec_GetAudioInfo(int codec, const uint8_t* data, int length, int* rate, int* bits, int* channels,
                                   int* bitRate);
typedef int (*ACODEC_GETAUDIOINFO)(int, const uint8_t*, int, int*, int*, int*, int*);

// 6: a decoder of the codec; null for a codec the library lacks.
ACODEC_API ACODEC_HANDLE ACodec_CreateDecoder(int codec);
typedef ACODEC_HANDLE (*ACODEC_CREATEDECODER)(int);

// 7: decodes `length` bytes (whole frames; MP3 and AAC frames may also be split across
// calls) into `out`. The number of PCM bytes written (at most outSize; sound beyond is
// dropped), 0 when the data gave none, -1 for a handle that is not a live decoder or no
// room. Damaged frames are skipped.
ACODEC_API int ACodec_Decode(ACODEC_HANDLE decoder, const uint8_t* data, int length, uint8_t* out, int outSize);
typedef int (*ACODEC_DECODE)(ACODEC_HANDLE, const uint8_t*, int, uint8_t*, int);

// 2: an encoder of a codec from PCM (8 or 16 bits, interleaved, at the rate and channels
// given): L16 (0), G.711 A-law (2) and mu-law (3). Null for another codec or format.
ACODEC_API ACODEC_HANDLE ACodec_CreateEncoder(int codec, int rate, int bits, int channels);
typedef ACODEC_HANDLE (*ACODEC_CREATEENCODER)(int, int, int, int);

// 3: encodes `length` bytes of PCM (whole sample frames; a partial one at the end is dropped)
// into `out`. The bytes written (at most outSize), 0 for no sound, -1 for a handle that is
// not a live encoder or no room.
ACODEC_API int ACodec_Encode(ACODEC_HANDLE encoder, const uint8_t* pcm, int length, uint8_t* out, int outSize);
typedef int (*ACODEC_ENCODE)(ACODEC_HANDLE, const uint8_t*, int, uint8_t*, int);

// 1: frees a decoder or an encoder; a handle that is neither is ignored.
ACODEC_API void ACodec_Destroy(ACODEC_HANDLE decoder);
typedef void (*ACODEC_DESTROY)(ACODEC_HANDLE);

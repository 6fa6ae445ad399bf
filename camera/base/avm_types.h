// Types and result codes every camera library shares: the media frame and the stream
// description handed between them, media types, frame kinds and codec ids.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes shared by the camera libraries.
#define AVM_OK 0
#define AVM_ERR_HANDLE ((int)0x90000001u)      // bad handle or operation not offered
#define AVM_ERR_NOMEM ((int)0x90000002u)       // no memory, or a worker could not start
#define AVM_ERR_REQUEST ((int)0x90000003u)     // request not sent or reply unusable
#define AVM_ERR_ARG ((int)0x90000004u)         // bad or missing argument
#define AVM_ERR_NOTSUPPORTED ((int)0x90000006u)
#define AVM_ERR_SOCKET ((int)0x90000008u)      // socket could not be created
#define AVM_ERR_SEND ((int)0x90000009u)
#define AVM_ERR_NOREPLY ((int)0x9000000au)
#define AVM_ERR_CONNECT ((int)0x90000019u)
#define AVM_ERR_NEWHANDLE ((int)0x9000001fu)
#define AVM_FAIL (-1)
#define AVM_ERR_TCPCONNECT (-10)
#define AVM_ERR_RINGFULL (-12)

// Media types and frame kinds.
#define AVM_MEDIA_VIDEO 1
#define AVM_MEDIA_AUDIO 2
#define AVM_FRAME_KEY 2
#define AVM_FRAME_AUDIO 3
#define AVM_FRAME_FILE_END 4

// Codec ids of the camera libraries.
#define AVM_CODEC_MJPEG 1
#define AVM_CODEC_MPEG4 4
#define AVM_CODEC_H264 5
#define AVM_CODEC_H263 6
#define AVM_CODEC_H265 7
#define AVM_CODEC_L16 0
#define AVM_CODEC_PCMA 2
#define AVM_CODEC_PCMU 3
#define AVM_CODEC_G722 4
#define AVM_CODEC_G726 5
#define AVM_CODEC_MP3 6
#define AVM_CODEC_AAC 7
#define AVM_CODEC_AMR 8
#define AVM_CODEC_AMRWB 9
#define AVM_CODEC_G723 10
#define AVM_CODEC_G729 11

// One media frame. The data belongs to the caller of the callback and is valid only
// during the call; an empty frame (size 0, no data) from a recorded stream marks the
// first frame after a seek.
typedef struct avmc_avframe {
  int32_t stream_index;
  int32_t media_type;
  int32_t frame_kind;
  uint32_t timestamp;     // ms
  uint32_t frame_number;  // 0 on network frames
  uint8_t* data;
  int32_t size;
} avmc_avframe;

// One elementary stream's description.
typedef struct avmc_strminfo {
  int32_t stream_number;
  int32_t reserved0;
  int64_t duration;
  int32_t codec_type;  // 1 video, 2 audio
  int32_t codec_id;
  int32_t width;
  int32_t height;
  int32_t frame_rate;
  int32_t bit_rate;
  int32_t sample_rate;
  int32_t sample_bits;
  int32_t channels;
  int32_t reserved1;
  uint8_t* extradata;
  int32_t extradata_size;
} avmc_strminfo;

#ifdef __cplusplus
}
#endif

// The ordinals callers bind the library by, 1 to 63. ELF cannot carry the decorated name of
// ordinal 63: the symbol is KqPSDK_Chn_BackKeyFrame, and the table keeps the decorated name,
// under which GetProcAddress also finds it.
#include <cstddef>

#include "camera/playback/vidrosa.h"
#include "platform/win32/library.h"

// Builds one table row from an ordinal, a look-up name and a function. The name is a separate
// string, not derived from the function, because row 63 needs one that differs from its symbol.
// Nothing checks that the two belong together or that an ordinal is used once, so a new row needs
// care. The cast to FARPROC drops the signature: whoever fetches the pointer must cast it back to
// the type declared in vidrosa.h before calling it.
#define KQPSDK_EXPORT(ordinal, name, function) \
  { static_cast<WORD>(ordinal), name, reinterpret_cast<FARPROC>(&function) }

// C linkage and default visibility keep this symbol unmangled and exported, so it can be looked up
// by name in the loaded library; renaming or hiding it would break such a look-up. The count is
// written without a check, so the caller must pass a valid address.
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  // Numbers and names here are a contract with callers already built. Giving ordinal 49 to another
  // function would make them call it with KqPSDK_AudioPlay_Start's five arguments. Odd spellings
  // such as RefrenshWnd and MargeFile must stay too, since a look-up by name compares the string.
  // Exports that do nothing, such as 38, 39 and 56 to 62, keep their rows so that callers
  // importing them still bind. Each ordinal is written out, so moving a row does not renumber it.
  static const ORDINAL_EXPORT table[] = {
      KQPSDK_EXPORT(1, "KqPSDK_Init", KqPSDK_Init),
      KQPSDK_EXPORT(2, "KqPSDK_Cleanup", KqPSDK_Cleanup),
      KQPSDK_EXPORT(3, "KqPSDK_GetVersion", KqPSDK_GetVersion),
      KQPSDK_EXPORT(4, "KqPSDK_GetAudioInfo", KqPSDK_GetAudioInfo),
      KQPSDK_EXPORT(5, "KqPSDK_Chn_LiveOpen", KqPSDK_Chn_LiveOpen),
      KQPSDK_EXPORT(6, "KqPSDK_Chn_SetStream", KqPSDK_Chn_SetStream),
      KQPSDK_EXPORT(7, "KqPSDK_Chn_GetStream", KqPSDK_Chn_GetStream),
      KQPSDK_EXPORT(8, "KqPSDK_Chn_FileOpen", KqPSDK_Chn_FileOpen),
      KQPSDK_EXPORT(9, "KqPSDK_Chn_RegPlayEndMsg", KqPSDK_Chn_RegPlayEndMsg),
      KQPSDK_EXPORT(10, "KqPSDK_Chn_FileIsPassword", KqPSDK_Chn_FileIsPassword),
      KQPSDK_EXPORT(11, "KqPSDK_Chn_FileCheckPassword", KqPSDK_Chn_FileCheckPassword),
      KQPSDK_EXPORT(12, "KqPSDK_Chn_Close", KqPSDK_Chn_Close),
      KQPSDK_EXPORT(13, "KqPSDK_Chn_Stop", KqPSDK_Chn_Stop),
      KQPSDK_EXPORT(14, "KqPSDK_Chn_Start", KqPSDK_Chn_Start),
      KQPSDK_EXPORT(15, "KqPSDK_Chn_PutData", KqPSDK_Chn_PutData),
      KQPSDK_EXPORT(16, "KqPSDK_Chn_RegDrawDC", KqPSDK_Chn_RegDrawDC),
      KQPSDK_EXPORT(17, "KqPSDK_Chn_RegGetDecFrame", KqPSDK_Chn_RegGetDecFrame),
      KQPSDK_EXPORT(18, "KqPSDK_Chn_RegSizeChange", KqPSDK_Chn_RegSizeChange),
      KQPSDK_EXPORT(19, "KqPSDK_Chn_GetStreams", KqPSDK_Chn_GetStreams),
      KQPSDK_EXPORT(20, "KqPSDK_Chn_GetVideoStreams", KqPSDK_Chn_GetVideoStreams),
      KQPSDK_EXPORT(21, "KqPSDK_Chn_SetVideoWnd", KqPSDK_Chn_SetVideoWnd),
      KQPSDK_EXPORT(22, "KqPSDK_Chn_SetAllVideoWnd", KqPSDK_Chn_SetAllVideoWnd),
      KQPSDK_EXPORT(23, "KqPSDK_Chn_SetDelay", KqPSDK_Chn_SetDelay),
      KQPSDK_EXPORT(24, "KqPSDK_Chn_CleanFifo", KqPSDK_Chn_CleanFifo),
      KQPSDK_EXPORT(25, "KqPSDK_Chn_GetInxData", KqPSDK_Chn_GetInxData),
      KQPSDK_EXPORT(26, "KqPSDK_Chn_Play", KqPSDK_Chn_Play),
      KQPSDK_EXPORT(27, "KqPSDK_Chn_Pause", KqPSDK_Chn_Pause),
      KQPSDK_EXPORT(28, "KqPSDK_Chn_Step", KqPSDK_Chn_Step),
      KQPSDK_EXPORT(29, "KqPSDK_Chn_SeekTime", KqPSDK_Chn_SeekTime),
      KQPSDK_EXPORT(30, "KqPSDK_Chn_Fast", KqPSDK_Chn_Fast),
      KQPSDK_EXPORT(31, "KqPSDK_Chn_Slow", KqPSDK_Chn_Slow),
      KQPSDK_EXPORT(32, "KqPSDK_Chn_GetCurPlayMode", KqPSDK_Chn_GetCurPlayMode),
      KQPSDK_EXPORT(33, "KqPSDK_Chn_GetFileTime", KqPSDK_Chn_GetFileTime),
      KQPSDK_EXPORT(34, "KqPSDK_Chn_GetCurFrameNo", KqPSDK_Chn_GetCurFrameNo),
      KQPSDK_EXPORT(35, "KqPSDK_Chn_GetCurTime", KqPSDK_Chn_GetCurTime),
      KQPSDK_EXPORT(36, "KqPSDK_Chn_SetCurTime", KqPSDK_Chn_SetCurTime),
      KQPSDK_EXPORT(37, "KqPSDK_Chn_RegGetData", KqPSDK_Chn_RegGetData),
      KQPSDK_EXPORT(38, "KqPSDK_Chn_GetVideosByTime", KqPSDK_Chn_GetVideosByTime),
      KQPSDK_EXPORT(39, "KqPSDK_Chn_GetVideosByFrames", KqPSDK_Chn_GetVideosByFrames),
      KQPSDK_EXPORT(40, "KqPSDK_Chn_ShowVideo", KqPSDK_Chn_ShowVideo),
      KQPSDK_EXPORT(41, "KqPSDK_Chn_RefrenshWnd", KqPSDK_Chn_RefrenshWnd),
      KQPSDK_EXPORT(42, "KqPSDK_Chn_CaptureJpeg", KqPSDK_Chn_CaptureJpeg),
      KQPSDK_EXPORT(43, "KqPSDK_Chn_ZoomPicture", KqPSDK_Chn_ZoomPicture),
      KQPSDK_EXPORT(44, "KqPSDK_Chn_SoundPlay", KqPSDK_Chn_SoundPlay),
      KQPSDK_EXPORT(45, "KqPSDK_Chn_SoundIsOpen", KqPSDK_Chn_SoundIsOpen),
      KQPSDK_EXPORT(46, "KqPSDK_Chn_GetVolume", KqPSDK_Chn_GetVolume),
      KQPSDK_EXPORT(47, "KqPSDK_Chn_SetVolume", KqPSDK_Chn_SetVolume),
      KQPSDK_EXPORT(48, "KqPSDK_Chn_SoundIsExist", KqPSDK_Chn_SoundIsExist),
      KQPSDK_EXPORT(49, "KqPSDK_AudioPlay_Start", KqPSDK_AudioPlay_Start),
      KQPSDK_EXPORT(50, "KqPSDK_AudioPlay_PutData", KqPSDK_AudioPlay_PutData),
      KQPSDK_EXPORT(51, "KqPSDK_AudioPlay_Stop", KqPSDK_AudioPlay_Stop),
      KQPSDK_EXPORT(52, "KqPSDK_VideoView_OpenChn", KqPSDK_VideoView_OpenChn),
      KQPSDK_EXPORT(53, "KqPSDK_VideoView_CloseChn", KqPSDK_VideoView_CloseChn),
      KQPSDK_EXPORT(54, "KqPSDK_VideoView_ChnShow", KqPSDK_VideoView_ChnShow),
      KQPSDK_EXPORT(55, "KqPSDK_Chn_GetFifoState", KqPSDK_Chn_GetFifoState),
      KQPSDK_EXPORT(56, "KqPSDK_CutFileByFrame", KqPSDK_CutFileByFrame),
      KQPSDK_EXPORT(57, "KqPSDK_CutFileByTime", KqPSDK_CutFileByTime),
      KQPSDK_EXPORT(58, "KqPSDK_CutGetState", KqPSDK_CutGetState),
      KQPSDK_EXPORT(59, "KqPSDK_CutFileClose", KqPSDK_CutFileClose),
      KQPSDK_EXPORT(60, "KqPSDK_MargeFile", KqPSDK_MargeFile),
      KQPSDK_EXPORT(61, "KqPSDK_MargeGetState", KqPSDK_MargeGetState),
      KQPSDK_EXPORT(62, "KqPSDK_MargeClose", KqPSDK_MargeClose),
      KQPSDK_EXPORT(63, "_KqPSDK_Chn_BackKeyFrame@4", KqPSDK_Chn_BackKeyFrame),
  };
  *count = sizeof(table) / sizeof(table[0]);
  // The array is static, so the pointer stays valid after the return and the caller must not free
  // it. The count comes from the array's own size, 63 rows now, and follows when a row is added.
  return table;
}

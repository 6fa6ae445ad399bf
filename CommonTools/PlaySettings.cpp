#include "CommonTools/PlaySettings.h"

#include "CommonTools/Config.h"

namespace CommonTools {

std::wstring ReadCamPlayDecoderType() {
  std::wstring value = ReadConfigValue(L"LoginInfo", L"CamPlayDecoderType");
  return value.empty() ? kCamPlayDecoderTypeDefault : value;
}

bool PlaysCamerasByStream() { return ReadCamPlayDecoderType() == L"2"; }

std::wstring ReadStreamType() { return ReadConfigValue(L"LoginInfo", L"StreamType"); }

}  // namespace CommonTools

// The play settings of "Config.ini" that every live and recorded-video player reads, with the
// value each stands for while the settings page has not written it yet.
#pragma once

#include <string>

namespace CommonTools {

// `LoginInfo`/`CamPlayDecoderType`: "1" Hikvision and Dahua cameras play through their vendors'
// SDKs, "2" every camera plays its RTSP/RTMP streams through the stream player kit. The
// settings page writes "1" when it finds the key empty; until then an empty key means "1" too,
// so every reader takes the same road for a camera.
constexpr const wchar_t* kCamPlayDecoderTypeDefault = L"1";
std::wstring ReadCamPlayDecoderType();
// True when cameras play their streams ("2").
bool PlaysCamerasByStream();

// `LoginInfo`/`StreamType` as it stands ("1" main stream, "2" or empty the sub stream).
std::wstring ReadStreamType();

}  // namespace CommonTools

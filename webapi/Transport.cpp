// The platform client's ties to the HTTP transport and the two loggers.
#include <cstdarg>

#include "CommonTools/CurlRequest.h"
#include "CommonTools/HttpHelper.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Redact.h"
#include "CommonTools/Text.h"
#include "platform/win32/download.h"
#include "webapi/ApiFrame.h"

namespace webapi {

int SendRequest(const std::string& address, const std::string& body, int verb, std::string& reply) {
  return CommonTools::GetHttpHelper().HttpRequest(address, body, verb, reply);
}

bool SendCurlGet(const std::string& address, const std::map<std::string, std::string>& headers, int timeoutMs,
                 std::string& reply) {
  CommonTools::CurlRequest request(address);
  request.SetMethod("GET");
  for (const auto& field : headers) {
    for (unsigned char c : field.first + field.second) {
      if (c < 0x20 || c == 0x7F) return false;  // a value must not open a header line of its own
    }
    request.AddHeader(field.first, field.second);
  }
  CommonTools::CurlResult result = request.Perform(timeoutMs);
  reply = result.text;
  return result.ok;
}

int SendUpload(const std::string& address, const std::string& file, std::string& reply) {
  return CommonTools::UploadImage(address, file, reply);
}

bool DownloadToFile(const std::string& address, const std::wstring& path) {
  return URLDownloadToFileW(nullptr, CommonTools::StringToWString(address).c_str(), path.c_str(), 0, nullptr) == S_OK;
}

std::string PlatformUrlEncode(const std::string& text) { return CommonTools::UrlEncode(text); }

Query& Query::Encoded(const char* key, const std::string& value) { return Add(key, PlatformUrlEncode(value)); }

// Failure texts carry whole replies; the queued logger, which keeps what it is given, gets an
// excerpt (the file logger cuts its lines itself).
void LogQueued(int level, const std::string& text) { CommonTools::log_helper::write(level, CommonTools::ExcerptForLog(text)); }

void LogFile(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CommonTools::GetLog().vwrite(level, format, args);
  va_end(args);
}

}  // namespace webapi

#include "CommonTools/Text.h"

#include <boost/locale/encoding.hpp>

#include "platform/win32/text.h"

namespace CommonTools {

std::wstring IntToCString(int value) { return std::to_wstring(value); }

std::string CharsToString(const char* text) { return text ? std::string(text) : std::string(); }

std::wstring StringToCString(const std::string& text) { return win32::Utf8ToWide(text); }

std::string CStringToString(const std::wstring& text) { return win32::WideToUtf8(text); }

std::string WStringToString(const std::wstring& text) { return win32::WideToUtf8(text); }

std::wstring StringToWString(const std::string& text) { return win32::Utf8ToWide(text); }

const char* SystemCodePage() { return "UTF-8"; }

std::string ToUtf8(const std::string& text, const std::string& charset) {
  try {
    return boost::locale::conv::between(text, "UTF-8", charset, boost::locale::conv::skip);
  } catch (const std::exception&) {
    return text;
  }
}

std::string FromUtf8(const std::string& utf8, const std::string& charset) {
  try {
    return boost::locale::conv::between(utf8, charset, "UTF-8", boost::locale::conv::skip);
  } catch (const std::exception&) {
    return utf8;
  }
}

}  // namespace CommonTools

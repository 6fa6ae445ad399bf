// Conversions between the program's 8-bit texts (the system code page: UTF-8 on Linux) and
// wide texts. None of them touches the process locale; all are safe on any thread.
#pragma once

#include <string>

namespace CommonTools {

std::wstring IntToCString(int value);
std::string CharsToString(const char* text);  // nullptr gives ""
std::wstring StringToCString(const std::string& text);
std::string CStringToString(const std::wstring& text);
std::string WStringToString(const std::wstring& text);
std::wstring StringToWString(const std::string& text);

// The name of the system code page for the character-set conversions below.
const char* SystemCodePage();

// Converts text from the named character set to UTF-8; bytes that are not valid in that
// character set are skipped. An unknown character set gives the text unchanged.
std::string ToUtf8(const std::string& text, const std::string& charset);
// Converts UTF-8 text to the named character set (e.g. "gbk" where a peer counts GBK bytes);
// characters the set lacks are skipped.
std::string FromUtf8(const std::string& utf8, const std::string& charset);

}  // namespace CommonTools

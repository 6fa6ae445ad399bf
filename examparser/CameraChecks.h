// The value tests of the camera sheet, on 8-bit texts.
#pragma once

#include <string>

namespace tabulon {

// True when no byte is one of the 32 ASCII punctuation characters; bytes of other
// characters (0x80 and up) never count.
bool HasNoSpecialCharacters(const std::string& text);
// Four dot-separated decimal numbers 0..255 without leading zeros ("0" and "00" are zero);
// blanks at both ends are ignored.
bool IsCameraIPv4(const std::string& text);
// Every byte is a decimal digit.
bool IsAllDigits(const std::string& text);

}  // namespace tabulon

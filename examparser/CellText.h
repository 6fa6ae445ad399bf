// Cell values as the sheet readers see them: the value-to-text rules, dates, and the text
// measures the checks use.
#pragma once

#include <string>

#include "platform/com/variant.h"

namespace tabulon {

// The value as text. Numeric kinds drop trailing fraction zeros ("2.5000" -> "2.5",
// "3.0" -> "3"); a number cell (VT_R8) reads as a whole number, rounded. Throws
// CAutomationException when a text value cannot be converted.
std::wstring ValueToText(const VARIANT& value);

// A date serial number as "%04d-%02d-%02d %02d:%02d" in wall-clock terms, the same on every
// machine whatever its time zone. Empty when the value is not a number or lies before 1970.
std::wstring ValueToDate(const VARIANT& value);

// 8-bit texts of the system code page <-> wide texts.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

// Length in UTF-16 code units (characters beyond the basic plane count twice).
size_t Utf16Length(const std::wstring& text);
// Length in bytes once encoded in GBK; a character GBK lacks counts as one byte, the
// default character it would become.
size_t GbkLength(const std::wstring& text);
// True when GBK has every character of the text (none would become the default character).
bool FitsGbk(const std::wstring& text);

// The whole text is decimal digits ("" passes).
bool IsDigits(const std::wstring& text);
// The decimal value of a digits-only text; false when it is not one or does not fit an int.
bool ToInt(const std::wstring& text, int* out);

}  // namespace tabulon

// The program's autostart value ("Sentrella" under the current user's Run key).
#pragma once

#include <string>

namespace CommonTools {

// Sets the value to the program path. False when the Run key cannot be opened (logged) or
// when the value already holds exactly this path (nothing written); true when written.
bool TZ_SeRegValue(const std::wstring& programPath);
// What the value holds now; empty when it is missing or the Run key cannot be read.
std::wstring AutoStartValue();

}  // namespace CommonTools

// Removes the value: true when it is gone (also when it did not exist); false when the Run
// key cannot be opened or the value or its desktop entry could not be removed.
bool DeleteAutoStartValue();

// The players' notes to the user in the program's message box, titled "提示".
#pragma once

#include "platform/win32/types.h"

void ShowPrompt(HWND owner, const wchar_t* text);

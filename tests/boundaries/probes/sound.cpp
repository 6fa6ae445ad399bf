// Reads only what it links.
#include "platform/win32/types.h"

int ProbeSound() { return static_cast<int>(sizeof(HWND)); }

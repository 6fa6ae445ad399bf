// Wall-clock time of the stand-in layer.
#pragma once

#include "platform/win32/types.h"

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);

// Reads a platform folder it does not link: the build must stop here.
#include "platform/com/hresult.h"

int ProbeCom() { return static_cast<int>(E_FAIL); }

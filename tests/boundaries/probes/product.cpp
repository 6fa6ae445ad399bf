// Reads product code: the build must stop here.
#include "session/global_singleton.h"

int ProbeProduct() { return 0; }

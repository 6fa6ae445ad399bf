// Reads product code: the build must stop here.
#include "app/session/global_singleton.h"

int ProbeProduct() { return 0; }

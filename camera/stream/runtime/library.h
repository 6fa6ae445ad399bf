// Process-wide state of the library: initialisation count, pool flag, received-file folder.
#pragma once

#include <cstdint>
#include <string>

#include "camera/stream/runtime/clock.h"

namespace pellium {

bool avm_pool_flag();
int avm_init_count();

// Received-file folder: attachments that arrive on a socket are stored as "<folder>/<fd>".
// Without a folder set, a private folder of this process is made (mode 0700).
std::string avm_downdir();
void avm_set_downdir(const char* folder);

// Work every libavms_cleanup does (a higher layer registers it when the library loads).
void avm_cleanup_hook_add(void (*fn)());

// Writes one line to the console (the library's own diagnostics; never a credential).
void avm_console(const char* text);

}  // namespace pellium

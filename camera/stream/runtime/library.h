// Process-wide state of the library: initialisation count, pool flag, received-file folder.
#pragma once

#include <cstdint>
#include <string>

namespace pellium {

// Millisecond tick, 32 bits, wrapping; compare ticks by unsigned difference.
uint32_t avm_tick();
// Elapsed ms since a tick, correct across the wrap.
inline uint32_t avm_since(uint32_t start) { return avm_tick() - start; }
void avm_sleep_ms(int ms);

bool avm_pool_flag();
int avm_init_count();

// Received-file folder: attachments that arrive on a socket are stored as "<folder>/<fd>".
// Without a folder set, a private folder of this process is made (mode 0700).
std::string avm_downdir();
void avm_set_downdir(const char* folder);

// Writes one line to the console (the library's own diagnostics; never a credential).
void avm_console(const char* text);

}  // namespace pellium

// Timer service: a table of 1024 timers served by one thread. The thread runs between
// avm_timer_start and avm_timer_stop (the stream server's lifetime); timers added
// meanwhile wait for it. Timers follow the library clock (runtime/clock.h); a repeating
// timer fires at most once every 100 ms.
#pragma once

namespace pellium {

using avm_timer_cb = void (*)(int index, void* user);

// Returns the timer id 1..1024, or -1 when every entry is in use.
int avm_timer_add(int one_shot, int period_ms, avm_timer_cb cb, void* user);
int avm_timer_reset(int id, int ms);
int avm_timer_delete(int id);
// Deletes the entry only while it still holds this callback and user value.
int avm_timer_cancel(int id, avm_timer_cb cb, void* user);
void avm_timer_start();
void avm_timer_stop();
// Clears every entry (initialisation).
void avm_timer_clear();
// Number of entries in use as the pass sees it (highest index in use + 1).
int avm_timer_used();
bool avm_timer_running();
// Returns once the timer thread has run a pass that began after the call (at once when the
// thread does not run): every timer due by the clock at the call has fired.
void avm_timer_sync();

}  // namespace pellium

// What the window files share: the desktop's handle, z-order bands, subtrees, invalidation,
// activation and the notices to the display backend. Internal to platform/win32: include only
// from its .cpp files. Functions named ...Locked run under UiState().mu; the others take it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/ui_internal.h"

namespace win32::ui {

constexpr uintptr_t kDesktopHandle = 0x10000;
inline HWND Desktop() { return ToHandle(kDesktopHandle); }

// Class names compare without case.
std::wstring LowerName(LPCWSTR s);

inline bool IsTopmost(const Window& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }
inline void EraseFrom(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// The z-order list that holds w (its parent's children or the top-level list); nullptr for a
// message-only window.
std::vector<HWND>* SiblingsLocked(Window& w);
void KeepOwnedAboveOwnersLocked();
void FrontOfBandLocked(Window& w);

void CollectSubtreeLocked(Window& w, std::vector<HWND>& out);  // w first
bool InSubtreeLocked(HWND root, HWND h);
void RepaintPendingSubtreeLocked(Window& w);
void InvalidateLocked(Window& w, const RECT* rc, bool erase);

// Tells the backend of a change to a top-level window of the calling thread (DisplayBackend's
// change bits), or that one was added.
void Notify(HWND h, unsigned changes);
void NotifyAdded(HWND h, bool visible);
// Sends WM_MOVE and WM_SIZE as the window stands.
void SendSizeMove(HWND h, bool moved, bool sized);

// Activation (window_focus.cpp).
void Activate(HWND h, WORD how);
void ActivateNextAfter(HWND leaving);

}  // namespace win32::ui

/*
 * Builds a fresh message box on the stack for each call.
 */
#include "playback/player/ReplayPrompt.h"

#include "ui/windows/MessageBox.h"

void ShowPrompt(HWND owner, const wchar_t* text) {
  CMessageBox box(0);
  box.Show(owner, text, L"提示");
}

// The system's plain message box. Whoever can show windows (the skin kit) installs a
// handler that shows the box and returns the button pressed. Without one (headless runs,
// tests) every box is recorded, written to the standard error stream, and answered at once:
// with the next scripted answer when one is queued, otherwise with the box's default button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A null text or caption counts as empty; the system's default caption is "错误".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace win32 {

struct MessageBoxCall {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
};

using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;
// nullptr returns to the headless behaviour.
void SetMessageBoxHandler(MessageBoxHandler handler);

// The button a box of this type answers when nobody presses one (its default button).
int DefaultMessageBoxAnswer(UINT type);

// Headless: answers for the next boxes, in order; and the boxes shown since the last call
// (the record keeps the latest 256).
void ScriptMessageBoxAnswers(std::vector<int> answers);
std::vector<MessageBoxCall> TakeRecordedMessageBoxes();

}  // namespace win32

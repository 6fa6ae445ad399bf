#include "platform/win32/msgbox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/win32/text.h"

namespace win32 {
namespace {

constexpr size_t kRecordLimit = 256;

std::mutex g_mutex;
MessageBoxHandler g_handler;
std::deque<int> g_script;
std::deque<MessageBoxCall> g_record;

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

int DefaultMessageBoxAnswer(UINT type) {
  // A default button the box does not have falls back to its first button.
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDOK}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDYES},   {IDRETRY, IDCANCEL, IDRETRY},
  };
  const UINT kind = type & MB_TYPEMASK;
  if (kind >= sizeof(kButtons) / sizeof(kButtons[0])) return IDOK;
  UINT button = (type & MB_DEFMASK) >> 8;
  if (button > 2) button = 0;
  return kButtons[kind][button];
}

void ScriptMessageBoxAnswers(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script.assign(answers.begin(), answers.end());
}

std::vector<MessageBoxCall> TakeRecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<MessageBoxCall> out(g_record.begin(), g_record.end());
  g_record.clear();
  return out;
}

}  // namespace win32

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  win32::MessageBoxCall call;
  call.owner = owner;
  call.text = text ? text : L"";
  call.caption = caption ? caption : L"错误";
  call.type = type;
  win32::MessageBoxHandler handler;
  int answer = win32::DefaultMessageBoxAnswer(type);
  {
    std::lock_guard<std::mutex> lock(win32::g_mutex);
    handler = win32::g_handler;
    if (!handler) {
      if (!win32::g_script.empty()) {
        answer = win32::g_script.front();
        win32::g_script.pop_front();
      }
      win32::g_record.push_back(call);
      if (win32::g_record.size() > win32::kRecordLimit) win32::g_record.pop_front();
    }
  }
  if (handler) return handler(call);
  std::fprintf(stderr, "[message box] %s: %s\n", win32::WideToUtf8(call.caption).c_str(),
               win32::WideToUtf8(call.text).c_str());
  return answer;
}

#include "app/core/CommandLine.h"

#include <cwctype>

#include "CommonTools/Text.h"

namespace app {

namespace {

size_t FindNoCase(const std::wstring& text, const std::wstring& what) {
  if (what.size() > text.size()) return std::wstring::npos;
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < what.size() && same; ++j) {
      wchar_t a = text[i + j], b = what[j];
      if (a < 128) a = static_cast<wchar_t>(std::towlower(a));
      if (b < 128) b = static_cast<wchar_t>(std::towlower(b));
      same = a == b;
    }
    if (same) return i;
  }
  return std::wstring::npos;
}

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::wstring JoinArguments(int argc, char** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    line += CommonTools::StringToWString(argv[i] ? argv[i] : "");
  }
  return line;
}

std::wstring CommandLineForLog(const std::wstring& line) {
  const std::wstring scheme = kCommandLineScheme;
  const size_t at = FindNoCase(line, scheme);
  const size_t tokenStart = at == std::wstring::npos ? 0 : at + scheme.size();
  const size_t dollar = line.find(L'$', tokenStart);
  if (dollar == std::wstring::npos) return line.substr(0, tokenStart);
  return line.substr(0, tokenStart) + line.substr(dollar);
}

std::wstring StripScheme(const std::wstring& line) {
  const std::wstring scheme = kCommandLineScheme;
  std::wstring text = line;
  const size_t at = FindNoCase(text, scheme);
  if (at != std::wstring::npos) text.erase(0, at + scheme.size());
  while (!text.empty() && text.back() == L'$') text.pop_back();
  return text;
}

bool SplitCommandLine(const std::wstring& text, CommandLineFields* fields) {
  const size_t first = text.find(L'$');
  const size_t last = text.rfind(L'$');
  if (first == std::wstring::npos || first == last) return false;
  CommandLineFields f;
  f.token = text.substr(0, first);
  const std::wstring middle = text.substr(first + 1, last - first - 1);
  const size_t split = middle.rfind(L'$');
  if (split == std::wstring::npos) {
    f.host = middle;
  } else {
    f.host = middle.substr(0, split);
    f.identityCode = Trim(middle.substr(split + 1));
  }
  f.module = Trim(text.substr(last + 1));
  *fields = f;
  return true;
}

int StartModuleOf(const std::wstring& module) {
  if (module.empty() || module[0] < L'0' || module[0] > L'9') return 0;
  return static_cast<int>(module[0] - L'0');
}

bool ModuleIsRecorded(const std::wstring& module) {
  return !module.empty() && (module[0] == L'1' || module[0] == L'4');
}

}  // namespace app

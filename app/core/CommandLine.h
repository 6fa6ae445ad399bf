// The command line the platform starts the program with:
//
//   Sentrella://<token>$<host[:port]>$<identity code>$<module field>[$...]
//
// usually behind one leading character (a quote). Only the module field's first character
// counts as the start module; a sub-mode may follow it after "_".
#pragma once

#include <string>

namespace app {

constexpr const wchar_t* kCommandLineScheme = L"Sentrella://";

// The program's arguments joined with blanks, as the whole command line.
std::wstring JoinArguments(int argc, char** argv);

// The command line as it may be logged: the token field removed. With the scheme present
// that is the text from the scheme's end up to the first "$"; without it, everything before
// the first "$". A text without any "$" keeps only what stands up to the scheme's end.
std::wstring CommandLineForLog(const std::wstring& line);

// Drops everything up to the end of the scheme (found without regard to ASCII case, where it
// really stands, so an argument without the leading quote keeps its token whole), then every
// "$" at the end. A text without the scheme only loses its trailing "$".
std::wstring StripScheme(const std::wstring& line);

struct CommandLineFields {
  std::wstring token;         // before the first "$", not trimmed
  std::wstring host;          // host with optional ":port"
  std::wstring identityCode;  // trimmed
  std::wstring module;        // after the last "$", trimmed
};

// Splits at the first and the last "$". False when there is no "$" or only one.
bool SplitCommandLine(const std::wstring& text, CommandLineFields* fields);

// The start module of a module field: its first character as a digit, 0 when it is none.
int StartModuleOf(const std::wstring& module);
// A module field that starts with "1" or "4" is recorded in "Config.ini".
bool ModuleIsRecorded(const std::wstring& module);

}  // namespace app

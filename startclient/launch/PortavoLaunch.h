// Starting the start client Portavo from the main program.
#pragma once

#include <string>

// The start client beside the running program: the folder of win32::ProgramPath() and
// "portavo".
std::wstring PortavoPath();

// Starts the program at `path` detached, with `parameters` (the whole "zu_rir://" text) as
// its one and only argument: no shell and no splitting, so blanks, quotes, "$", "#" and
// backslashes in it reach the start client as they are. Nothing is started when `path` is
// not an existing file. True when the program was started; nobody waits for it.
bool LaunchPortavo(const std::wstring& path, const std::string& parameters);

// The same with the start client beside the running program.
bool LaunchPortavo(const std::string& parameters);

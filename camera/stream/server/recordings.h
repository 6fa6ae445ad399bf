// The recordings folder: the one place on this machine from which a peer may have a
// recording opened by name. A name from the wire is resolved inside it and never leaves it.
#pragma once

#include <string>

namespace pellium {

// Sets the folder (null or "" forgets it). 0, or -1 when it is not an existing folder.
int avms_set_record_dir(const char* folder);
std::string avms_record_dir();

// True when a peer's recording name may be opened at all: a relative path without "..",
// backslash or control characters (it cannot climb out of whatever folder it is read in).
bool avms_recording_name_ok(const std::string& name);

// The file a peer's recording name stands for: a relative path without "..", backslash or
// control characters, resolved (links included) to a regular file inside the folder.
// False when no folder is set or the name does not resolve to such a file.
bool avms_recording_path(const std::string& name, std::string* path);

}  // namespace pellium

// Handing a downloaded recording to the desktop.
#pragma once

#include <string>

// Whether the file's extension is one of a recording's (mp4, dav, ts, ...), case-insensitive.
bool IsRecordingFile(const std::string& path);

// Opens a downloaded recording with the desktop's opener, given as one argument of the
// opener's argument vector (never a command line). A file whose name does not end like a
// recording is not opened: its folder is, so a name chosen by a peer cannot start a program.
// True when the opener started; otherwise why, as the user is told it (the desktop has no
// opener, or it could not be started, or the file is gone).
bool OpenDownloadedFile(const std::string& path, std::wstring* why = nullptr);

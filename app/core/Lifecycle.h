// The program's start and end around the sign-in and the main window: one instance per user
// (a later start restores the running main window), crash reports, the values recorded at
// start, the reports to the platform at the end, and the orderly release of the loggers.
#pragma once

#include <string>

#include "session/global_singleton.h"
#include "platform/win32/types.h"

namespace app {

// The main window's title, by which a later start finds it.
constexpr const wchar_t* kMainWindowTitle = L"膳安";

// The single-instance test. False for the first instance, which from then on answers later
// starts by restoring its main window over the work area (when it has one). True when another
// instance runs: it has been asked to restore its window, and this one must end. A lock that
// cannot be made at all never keeps the program from running.
bool IsAlreadyRunning();
// Gives up being the running instance (before the program starts itself anew).
void ReleaseInstance();
// Where the lock and its socket live; empty restores the user's runtime folder.
void SetInstanceFolderForTesting(const std::string& folder);

// Shows the window restored and places it over the primary screen's work area.
void RestoreOverWorkArea(HWND hwnd);

// Crash reports "YYYY-MM-DD_hhmmss_Sentrella.dmp" in the current folder.
void InstallCrashReports();

// At every start: the build date, the outside-school flag, the start module 4 and the login
// mode of the deployment ("ZEPH_Sentrella"/"LoginMode", 0 when missing).
void RecordStartValues();
// After sign-in: the play-sound and full-screen flags.
void ReadPlayOptions();
// "1" when the value is present and not exactly "0".
int FlagOf(const std::wstring& value);

// The start-up log entry of the signed-in user (addresses, name, identity and id; never the
// token).
void LogSignedInUser(const tagUSER_INFO& user);

// The operation log of the program's end and the usage record of the visit.
void SendEndReports(const std::string& startTime);

// Writes out both loggers' queues and ends their writers. Nothing is lost: entries that come
// later are written directly by the queued logger, and dropped by the file logger.
void ReleaseOnExit();

// Starts the program file anew with an empty command line (after a logout).
bool RestartProgram();

}  // namespace app

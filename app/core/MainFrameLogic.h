// What the main window computes and loads without touching a window: the processor load, the
// clock text, the pages it opens in the browser, the user's photo and identity icon, the
// canteen staff photos, and the platform's own recording servers.
#pragma once

#include <string>

#include "app/session/global_singleton.h"
#include "platform/win32/types.h"

namespace app {

// One sample of the processor times (idle, kernel including idle, user).
struct CpuSample {
  FILETIME idle, kernel, user;
};
// A sample taken now; false when the times cannot be read.
bool TakeCpuSample(CpuSample* sample);
// The load between two samples in percent: (dK + dU - dI) * 100 / (dK + dU), truncated. When
// no time passed between them (or the figures went backwards) there is nothing to divide by
// and `previous` stands.
int ProcessorLoad(const CpuSample& before, const CpuSample& after, int previous);

// The local time as "YYYY年MM月DD日 hh:mm:ss".
std::wstring FormatNowChinese();
std::wstring FormatChinese(const SYSTEMTIME& t);

// The help page of the start module ("" for a module without one).
std::wstring HelpPageUrl(int startModule, const std::string& serverAddr, const std::string& token);
// The user's personal page on the platform.
std::wstring PersonalPageUrl(int loginMode, const std::string& baseAddr, const std::string& token,
                             const std::string& identityCode);
// The platform's page for a forgotten password.
std::wstring ForgotPasswordUrl(const std::string& baseAddr);
// Hands a web page to the desktop's browser. Only "http://" and "https://" addresses are
// opened: the addresses are built from stored settings and the command line, and anything
// else (a local file, a program) must never be started from here.
bool OpenWebPage(const std::wstring& url);

// A file name taken from outside (the command line, the platform) when it is a plain name
// that stays inside its folder: not empty, no separator, not "." or "..", no control
// character. Otherwise "".
std::string PlainFileName(const std::string& name);

// The folder "res" beside the program, where the photo and identity icons live.
std::wstring ResourceFolder();
// The identity icon's file ("" when the identity code is no plain file name).
std::wstring IdentityIconPath(const std::string& identityCode);
// Fetches the school's identity of the user (its name goes to the session), the identity
// icon and the user's photo into "res" when they are missing; returns the photo's path (""
// when the folder cannot be made or the user id is no plain file name).
std::wstring FetchUserPhoto(const tagUSER_INFO& user);

// Rebuilds the folder "MealwisePhoto" beside the program with the photos of the canteen staff.
void LoadCanteenPhotos();

// Puts the platform's own recording servers into the map of recording hosts (brand 1); an
// entry already there stays as it is.
void PutPlatformRecordingServers();

// The launch mode's close rules: "KORVAX"/"KORVAX_Module" of 1 to 3 forgets the stored
// platform addresses when the program closes.
bool LaunchModeForgetsAddresses();
void ForgetStoredAddresses();

}  // namespace app

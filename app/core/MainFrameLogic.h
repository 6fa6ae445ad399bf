// What the main window computes and loads without touching a window: the pages it opens in the
// browser, the user's photo and identity icon, the canteen staff photos, and the platform's own
// recording servers. The processor load, the clock text and the opening of a web page, which the
// pages show and do too, are in ui/windows/Desktop.h.
#pragma once

#include <list>
#include <string>

#include "session/global_singleton.h"
#include "platform/win32/types.h"
#include "webapi/Records.h"

namespace app {

// The help page of the start module ("" for a module without one).
std::wstring HelpPageUrl(int startModule, const std::string& serverAddr, const std::string& token);
// The user's personal page on the platform.
std::wstring PersonalPageUrl(int loginMode, const std::string& baseAddr, const std::string& token,
                             const std::string& identityCode);
// The platform's page for a forgotten password.
std::wstring ForgotPasswordUrl(const std::string& baseAddr);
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
// entry already there stays as it is. Without a list, the servers are asked of the platform on
// the calling thread.
void PutPlatformRecordingServers(const std::list<VideoServer>& servers);
void PutPlatformRecordingServers();

// The launch mode's close rules: "KORVAX"/"KORVAX_Module" of 1 to 3 forgets the stored
// platform addresses when the program closes.
bool LaunchModeForgetsAddresses();
void ForgetStoredAddresses();

}  // namespace app

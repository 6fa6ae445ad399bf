// The education-bureau login plug-in's interface: eight functions exported under their plain
// names, bound by name (dlsym), with C linkage and the caller removing the arguments. Every
// text the plug-in returns is a buffer the caller owns until it hands it to ReleaseArrayPtr;
// texts go in and out in the system code page (UTF-8). No function lets an exception out:
// a failure inside gives the function's result for "no login object" (see each function).
//
//   int   InitializeDll(const char* platformBaseAddress)
//           0 ready; 1 the login class is not registered; 2 it cannot be created;
//           3 it could not reach the login service (no object is kept but for 0)
//   void  UnInitializeDll()
//   bool  OnlineUserCheck()                      a user is signed in (false without an object)
//   char* DoNoWinLogin(CStringW userId, CStringW password)
//           the result text "code|text" ("1|<token>" on success); never null, empty without
//           an object
//   void  LogOut()
//   char* CheckTokenByBS(const char* token)      the token's user as JSON, or null
//   char* GetUserInfoWhenOnline()                the last known user as JSON, or null
//   void  ReleaseArrayPtr(char* buffer)          frees a returned text; null is ignored
//
// The user as JSON: one object with "PhotoUrl", "Token", "UserID", "UserName" (strings) and
// "UserType" (a number), one member per line, indented by a tab, ending with a line break.
//
// Call them on the thread that called InitializeDll: the login object lives in that thread's
// apartment and its token timer needs that thread's message loop.
#pragma once

#include <string>

#include "platform/com/cstring.h"

namespace gatewell {

using InitializeDllFn = int (*)(const char*);
using UnInitializeDllFn = void (*)();
using OnlineUserCheckFn = bool (*)();
using DoNoWinLoginFn = char* (*)(CStringW, CStringW);
using LogOutFn = void (*)();
using CheckTokenByBSFn = char* (*)(const char*);
using GetUserInfoWhenOnlineFn = char* (*)();
using ReleaseArrayPtrFn = void (*)(char*);

}  // namespace gatewell

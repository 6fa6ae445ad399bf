// The plug-in's exports over one Keymere login object (see Gatewell.h).
#include <json/json.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "CommonTools/Log.h"
#include "CommonTools/UserInfo.h"
#include "login/gatewell/Gatewell.h"
#include "login/tunables/Tunables.h"
#include "login/typelib/KeymereCom.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/win32/library.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

#define GATEWELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const wchar_t* kSysId = L"M10";

// The one login object of the process; made on first use, never destroyed.
struct EduLoginBridge {
  KeymereCom::_OnlineUserPtr user;

  // Never destroyed (at the process's end the login object's library may be gone before
  // this one), and kept in the module's own storage, so unloading the module leaves nothing.
  static EduLoginBridge& Instance() {
    alignas(EduLoginBridge) static unsigned char storage[sizeof(EduLoginBridge)];
    static EduLoginBridge* bridge = new (storage) EduLoginBridge;
    return *bridge;
  }
};

std::string Narrow(const _bstr_t& text) { return static_cast<const char*>(text); }

// The plug-in's own log, "log/Gatewell_<level>.log" beside the library. It records failures
// only, never a token or a password.
void LogFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogFailure(const char* format, ...) {
  static CommonTools::Log log;
  static std::once_flag started;
  std::call_once(started, [] {
    HMODULE self = nullptr;
    wchar_t path[4096];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LogFailure), &self) ||
        GetModuleFileNameW(self, path, sizeof(path) / sizeof(path[0])) == 0) {
      return;
    }
    const std::string folder = std::filesystem::path(win32::WideToUtf8(path)).parent_path().string() + "/log";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    log.Init("Gatewell", CommonTools::kLogInfo, login::tunables::kLogSizeLimitBytes, folder);
  });
  va_list args;
  va_start(args, format);
  log.vwrite(CommonTools::kLogError, format, args);
  va_end(args);
}

void LogComError(const char* where, const _com_error& e) {
  LogFailure("[%s]登录组件调用失败：0x%08X %s\n", where, static_cast<unsigned>(e.Error()),
             win32::WideToUtf8(e.ErrorMessage()).c_str());
}

// A zero-filled buffer of the text and its terminator, for the caller to release.
char* CopyOut(const std::string& text) {
  char* buffer = new char[text.size() + 1]();
  std::memcpy(buffer, text.data(), text.size());
  return buffer;
}

// The user as the styled JSON object the callers read.
std::string BuildUserInfoJson(const tagUSER_INFO& info) {
  Json::Value v(Json::objectValue);
  v["UserID"] = info.UserID;
  v["UserName"] = info.UserName;
  v["UserType"] = info.UserType;
  v["PhotoUrl"] = info.PhotoPath;
  v["Token"] = info.Token;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, v) + "\n";
}

// The five properties of the user the object holds, as JSON; null when reading fails.
char* UserJson(KeymereCom::_OnlineUser* user, const char* where) {
  try {
    tagUSER_INFO info;
    info.UserID = Narrow(user->GetUserID());
    info.UserName = Narrow(user->GetUserName());
    info.UserType = user->GetUserType();
    info.PhotoPath = Narrow(user->GetPhotoPath());
    info.Token = Narrow(user->GetToken());
    return CopyOut(BuildUserInfoJson(info));
  } catch (const Json::Exception& e) {
    LogFailure("[%s]用户信息JSON生成失败：%s\n", where, e.what());
  } catch (const _com_error& e) {
    LogComError(where, e);
  } catch (const std::exception& e) {
    LogFailure("[%s]%s\n", where, e.what());
  }
  return nullptr;
}

// A BSTR copy of a text of the same length, freed (and wiped) with the object.
class Bstr {
 public:
  explicit Bstr(const CStringW& s) : b_(SysAllocStringLen(s.GetString(), static_cast<UINT>(s.GetLength()))) {
    if (b_ == nullptr) throw std::bad_alloc();
  }
  explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {
    if (b_ == nullptr) throw std::bad_alloc();
  }
  ~Bstr() {
    if (b_ != nullptr) {
      volatile wchar_t* p = b_;
      for (UINT i = 0, n = SysStringLen(b_); i < n; ++i) p[i] = 0;
    }
    SysFreeString(b_);
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR* operator&() { return &b_; }

 private:
  BSTR b_;
};

}  // namespace

GATEWELL_EXPORT int InitializeDll(const char* address) {
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  try {
    OleInitialize(nullptr);  // stays for the thread's life; the object lives in its apartment
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(KeymereCom::kProgId, &clsid))) return 1;
    const HRESULT hr = bridge.user.CreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr) || !bridge.user) {
      bridge.user = nullptr;
      LogFailure("[InitializeDll]登录组件无法创建：0x%08X\n", static_cast<unsigned>(hr));
      return 2;
    }
    Bstr server(win32::Utf8ToWide(address ? address : ""));
    Bstr sysId{std::wstring(kSysId)};
    if (bridge.user->InitDLL(&server, &sysId) == VARIANT_FALSE) {
      bridge.user = nullptr;
      return 3;
    }
    return 0;
  } catch (const _com_error& e) {
    LogComError("InitializeDll", e);
  } catch (const std::exception& e) {
    LogFailure("[InitializeDll]%s\n", e.what());
  }
  bridge.user = nullptr;
  return 3;
}

GATEWELL_EXPORT void UnInitializeDll() { EduLoginBridge::Instance().user = nullptr; }

GATEWELL_EXPORT bool OnlineUserCheck() {
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  if (!bridge.user) return false;
  try {
    return bridge.user->OnlineUserCheck() != VARIANT_FALSE;
  } catch (const _com_error& e) {
    LogComError("OnlineUserCheck", e);
  } catch (const std::exception& e) {
    LogFailure("[OnlineUserCheck]%s\n", e.what());
  }
  return false;
}

GATEWELL_EXPORT char* DoNoWinLogin(CStringW userId, CStringW password) {
  std::string result;
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  try {
    Bstr id(userId);
    Bstr pwd(password);  // the class writes the transformed password back here; it goes with the copy
    if (bridge.user) result = Narrow(bridge.user->DoNoWinLogin(&id, &pwd));
  } catch (const _com_error& e) {
    LogComError("DoNoWinLogin", e);
    result.clear();
  } catch (const std::exception& e) {
    LogFailure("[DoNoWinLogin]%s\n", e.what());
    result.clear();
  }
  try {
    return CopyOut(result);
  } catch (const std::bad_alloc&) {
    return nullptr;  // no memory even for an empty text
  }
}

GATEWELL_EXPORT void LogOut() {
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  if (!bridge.user) return;
  try {
    bridge.user->Logout();
  } catch (const _com_error& e) {
    LogComError("LogOut", e);
  } catch (const std::exception& e) {
    LogFailure("[LogOut]%s\n", e.what());
  }
}

GATEWELL_EXPORT char* CheckTokenByBS(const char* token) {
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  if (token == nullptr || *token == '\0' || !bridge.user) return nullptr;
  try {
    Bstr given(win32::Utf8ToWide(token));
    if (bridge.user->CheckTokenByBS(&given) == VARIANT_FALSE) return nullptr;
  } catch (const _com_error& e) {
    LogComError("CheckTokenByBS", e);
    return nullptr;
  } catch (const std::exception& e) {
    LogFailure("[CheckTokenByBS]%s\n", e.what());
    return nullptr;
  }
  return UserJson(bridge.user, "CheckTokenByBS");
}

GATEWELL_EXPORT char* GetUserInfoWhenOnline() {
  EduLoginBridge& bridge = EduLoginBridge::Instance();
  if (!bridge.user) return nullptr;
  return UserJson(bridge.user, "GetUserInfoWhenOnline");
}

GATEWELL_EXPORT void ReleaseArrayPtr(char* buffer) { delete[] buffer; }

// The type library of Keymere, the exam-system build of the login class: its ids, the
// dispatch interface `_OnlineUser` (the shared members, then three more properties at slots
// 37 to 39) and its smart pointer `_OnlineUserPtr`.
#pragma once

#include "login/typelib/OnlineUserInterface.h"
#include "platform/com/com_ptr.h"

namespace KeymereCom {

inline constexpr GUID LIBID_KeymereCom = {0xD2FA3853, 0x5E85, 0x4D25, {0xB7, 0x93, 0x49, 0x96, 0xB5, 0xA5, 0x58, 0x32}};
inline constexpr CLSID CLSID_OnlineUser = {0x19DA79D2, 0xB22F, 0x4F95, {0x82, 0x16, 0xCA, 0x46, 0x84, 0x5C, 0xCC, 0x04}};
inline constexpr IID IID__OnlineUser = {0x531E6544, 0xDA5E, 0x4963, {0x88, 0xE5, 0xC6, 0xE3, 0x45, 0x01, 0x90, 0x0A}};
inline constexpr const wchar_t* kProgId = L"KeymereCom.OnlineUser";

struct _OnlineUser : login::OnlineUserMembers {
  LOGIN_ONLINEUSER_TEXT_PROPERTY(WorkPlaceID)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(WorkPlaceName)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(Contact)

 protected:
  ~_OnlineUser() = default;
};

_COM_SMARTPTR_TYPEDEF(_OnlineUser, IID__OnlineUser);

}  // namespace KeymereCom

// The type library of Keyloft, the campus build of the login class: its ids, the dispatch
// interface `_OnlineUser` and its smart pointer `_OnlineUserPtr`.
#pragma once

#include "login/typelib/OnlineUserInterface.h"
#include "platform/com/com_ptr.h"

namespace KeyloftCom {

inline constexpr GUID LIBID_KeyloftCom = {0x3836043F, 0xB912, 0x450F, {0xB3, 0x4A, 0x6C, 0x85, 0xEC, 0x25, 0x37, 0x9B}};
inline constexpr CLSID CLSID_OnlineUser = {0x56BDB165, 0xDB3D, 0x46BA, {0xAD, 0x9C, 0x82, 0x62, 0x78, 0xF7, 0xA7, 0xBB}};
inline constexpr IID IID__OnlineUser = {0x910AC10A, 0x41FC, 0x42D8, {0xB6, 0x59, 0x93, 0x88, 0x47, 0xAC, 0xE6, 0x7C}};
inline constexpr const wchar_t* kProgId = L"KeyloftCom.OnlineUser";

struct _OnlineUser : login::OnlineUserMembers {
 protected:
  ~_OnlineUser() = default;
};

_COM_SMARTPTR_TYPEDEF(_OnlineUser, IID__OnlineUser);

}  // namespace KeyloftCom

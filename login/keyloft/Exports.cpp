// The campus build of the login class.
#include "login/onlineuser/ComServer.h"
#include "login/typelib/KeyloftCom.h"

namespace {

struct KeyloftServer {
  static constexpr const CLSID& kClsid = KeyloftCom::CLSID_OnlineUser;
  static constexpr const GUID& kLibid = KeyloftCom::LIBID_KeyloftCom;
  static constexpr const wchar_t* kProgId = KeyloftCom::kProgId;
  struct Create {
    KeyloftCom::_OnlineUser* operator()() const {
      return new login::OnlineUserObject<KeyloftCom::_OnlineUser>(login::kKeyloftFlavor, KeyloftCom::IID__OnlineUser);
    }
  };
};

}  // namespace

LOGIN_COM_SERVER_EXPORTS(KeyloftServer)

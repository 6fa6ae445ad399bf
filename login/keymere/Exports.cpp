// The exam-system build of the login class: the shared members and three more properties.
#include "login/onlineuser/ComServer.h"
#include "login/typelib/KeymereCom.h"

namespace {

class KeymereOnlineUser : public login::OnlineUserObject<KeymereCom::_OnlineUser> {
 public:
  KeymereOnlineUser() : OnlineUserObject(login::kKeymereFlavor, KeymereCom::IID__OnlineUser) {}
  HRESULT get_WorkPlaceID(BSTR* value) override {
    return login::Guarded([&] { return login::ReturnText(value, Base().WorkPlaceID); });
  }
  HRESULT get_WorkPlaceName(BSTR* value) override {
    return login::Guarded([&] { return login::ReturnText(value, Base().WorkPlaceName); });
  }
  HRESULT get_Contact(BSTR* value) override {
    return login::Guarded([&] { return login::ReturnText(value, Base().Contact); });
  }
};

struct KeymereServer {
  static constexpr const CLSID& kClsid = KeymereCom::CLSID_OnlineUser;
  static constexpr const GUID& kLibid = KeymereCom::LIBID_KeymereCom;
  static constexpr const wchar_t* kProgId = KeymereCom::kProgId;
  struct Create {
    KeymereCom::_OnlineUser* operator()() const { return new KeymereOnlineUser; }
  };
};

}  // namespace

LOGIN_COM_SERVER_EXPORTS(KeymereServer)

#include "testing/fakeplatform/Routes.h"

namespace fakeplatform {

void RegisterAllRoutes(Server& server) {
  // One line per area: Register<Area>Routes(server);
  (void)server;
}

}  // namespace fakeplatform

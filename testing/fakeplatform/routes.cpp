#include "testing/fakeplatform/Routes.h"

namespace fakeplatform {

void RegisterAllRoutes(Server& server) {
  // One line per area: Register<Area>Routes(server);
  RegisterDemoSchoolRoutes(server);
}

}  // namespace fakeplatform

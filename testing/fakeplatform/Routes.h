// The platform's endpoints on the fake server. Each area of the platform keeps its routes in
// its own routes_<area>.cpp with one `void Register<Area>Routes(Server&)`, declared here and
// called from RegisterAllRoutes; a route may read the data file named in the server's options.
#pragma once

#include "testing/fakeplatform/FakePlatform.h"

namespace fakeplatform {

// Every endpoint the fake platform knows, as the standalone program serves them.
void RegisterAllRoutes(Server& server);

// The demo school's endpoints (DemoSchool.h) on a fresh demo school.
void RegisterDemoSchoolRoutes(Server& server);

}  // namespace fakeplatform

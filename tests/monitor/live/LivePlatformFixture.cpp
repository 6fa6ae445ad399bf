#include "tests/monitor/live/LivePlatformFixture.h"

#include <mutex>

#include "CommonTools/Text.h"
#include "app/session/global_singleton.h"
#include "platform/duilib/UIlib.h"
#include "platform/win32/module.h"

using namespace DuiLib;

void LivePlatformTest::SetUpLive(int rtmpPort) {
  PlatformTest::SetUp();
  win32::SetProgramDirForTesting(program_.wpath());
  CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  WindowImplBase::SetSkinLoadFailureHandler(
      [](const CDuiString& skin) { ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str()); });
  Session().PlaySound = 0;
  std::lock_guard<std::mutex> lock(school->mutex);
  for (fakeplatform::SchoolStreamServer& s : school->streamServers) s.port = rtmpPort;
}

void LivePlatformTest::TearDown() {
  win32::SetProgramDirForTesting(L"");
  PlatformTest::TearDown();
}

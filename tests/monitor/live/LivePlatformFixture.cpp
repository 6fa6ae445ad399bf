/*
 * Points a test at its own program folder, the skins and the test's stream server, and can put
 * simulated devices behind the school's cameras. SetUpLive builds on the base fixture, whose
 * school data is read and changed here under its mutex, so it comes before UseSimulatedDevices.
 * SaveScreenOf uses no fixture state and flattens windows into one picture.
 */
#include "tests/monitor/live/LivePlatformFixture.h"

#include <mutex>

#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "platform/media/image_file.h"
#include "platform/devsim/network.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/win32/module.h"
#include "testing/fakeplatform/DemoDevices.h"

using namespace DuiLib;

void LivePlatformTest::SetUpLive(int rtmpPort) {
  PlatformTest::SetUp();
  win32::SetProgramDirForTesting(program_.wpath());
  CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  // ADD_FAILURE is not fatal, so the test runs on and can name several missing skins.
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

void LivePlatformTest::UseSimulatedDevices(const std::string& hikClip, const std::string& dahuaClip,
                                           const std::string& demoClipsFolder) {
  std::vector<std::string> clips = {hikClip, dahuaClip};
  if (!demoClipsFolder.empty()) {
    clips.clear();
    for (int variant = 0; variant < 4; ++variant) {
      const std::string file = demoClipsFolder + "/demo" + std::to_string(variant) + ".ts";
      // A clip already in the folder is reused; an absent or empty one is made, and the second
      // read catches a tool that wrote nothing.
      if (testing_support::ReadFile(file).empty()) testing_support::WriteFile(file, fakeplatform::DemoRecordingTs(variant, 4));
      ASSERT_FALSE(testing_support::ReadFile(file).empty()) << "the ffmpeg tool could not make " << file;
      clips.push_back(file);
    }
  }
  std::vector<devsim::Device> devices;
  {
    // The block frees the school's mutex before the network is reset.
    std::lock_guard<std::mutex> lock(school->mutex);
    devices = fakeplatform::DemoDevices(*school, devsim::DateTime{2024, 3, 4, 12, 0, 0}, clips);
  }
  for (devsim::Device& d : devices) {
    // Only without a demo folder does each camera channel get its brand's clip.
    if (!demoClipsFolder.empty() || d.kind != devsim::DeviceKind::kCamera) continue;
    for (devsim::Channel& c : d.channels) c.video = d.brand == "hikvision" ? hikClip : dahuaClip;
  }
  devsim::Network::Get().Reset(devices);
  devsim::Network::Get().ClearCalls();
  auto init = CommonTools::DahuaSdkFunction<CLIENT_Init_Fn>(DH_ORDINAL_INIT);
  ASSERT_TRUE(init && init(nullptr, 0));
}

bool SaveScreenOf(const std::vector<HWND>& bottomFirst, const std::string& path) {
  const int width = 1920, height = 1080;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  for (HWND hwnd : bottomFirst) {
    if (!::IsWindowVisible(hwnd)) continue;
    const display::Image image = display::test::Screenshot(hwnd);
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int sx = rc.left + x, sy = rc.top + y;
        // Parts of a window off the screen are dropped: with rc.left at -10, its first ten
        // columns.
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        const uint32_t px = image.At(x, y);
        const uint32_t a = px >> 24;
        uint8_t* out = &rgb[(static_cast<size_t>(sy) * width + sx) * 3];
        for (int c = 0; c < 3; ++c) {
          const uint32_t src = (px >> (16 - 8 * c)) & 0xff;
          // Colours count as already multiplied by alpha: 100 at alpha 128 over 200 gives 100 +
          // 200 * 127 / 255 = 199. A channel no larger than its alpha keeps the sum within a byte.
          out[c] = static_cast<uint8_t>(src + out[c] * (255 - a) / 255);
        }
      }
    }
  }
  return media::SaveRgbImage(rgb.data(), width, height, width * 3, path);
}

// Two roads to one recorder at once: the restart watch's tick comes while the recording-plan
// tab's worker logs the same recorder in. Both log in on copies; the map keeps one login and the
// other is given back, so the recorder ends with one session, the one the map holds. Run under
// the thread sanitizer too.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "tests/settings/RecorderFixture.h"

namespace settingstest {
namespace {

constexpr const char* kDahuaAddress = "127.20.2.200";
constexpr int kDahuaPort = 37777;

using HostRaceTest = RecorderPageTest;

TEST_F(HostRaceTest, TheRestartWatchAndThePlanTabLogInOneRecorderOnce) {
  ShowTab(L"op_ServerHostManager");
  // The restart starts the watch over the recorder.
  Script reboot(mainWindow);
  reboot.Answer().Answer();
  reboot.Start();
  Click(InTableRow(L"HaiKangRecordServerHostListManager", L"ServerID", CommonTools::StringToCString(kDahuaRecorder),
                   L"btn_RebootServerHost"));
  ASSERT_TRUE(reboot.Finished());
  // Its session is gone, and it answers slowly: whoever asks next logs in anew, and takes a
  // while doing it.
  OtherVideoServer* entry = FindRecorderHost(kDahuaRecorder);
  ASSERT_NE(entry, nullptr);
  CloseRecorderLogin(*entry);
  devsim::Network& network = devsim::Network::Get();
  ASSERT_EQ(network.SessionCount(kDahuaAddress, kDahuaPort), 0);
  devsim::Faults slow;
  slow.slowMs = 600;
  network.SetFaults(kDahuaAddress, kDahuaPort, slow);
  network.ClearCalls();

  // The plan tab logs its first recorder (this one) in under its loading window; the watch's
  // tick comes meanwhile.
  Script plans(mainWindow);
  plans.On(L"LoadGift", [](HWND, DuiLib::CPaintManagerUI&) { display::test::AdvanceClock(3000); });
  plans.Start();
  ShowTab(L"op_VideoPlanManager");
  EXPECT_TRUE(plans.Finished());
  ASSERT_TRUE(display::test::PumpUntil([this] { return !Page().RebootCheckUnderWay(); }));
  ASSERT_TRUE(WaitForRecorderLogouts(10000));

  // Both roads logged in when their logins overlapped (as they do at this slowness unless the
  // machine is very slow): every login but the map's was given back.
  const size_t logins = CallsOf("CLIENT_LoginWithHighLevelSecurity").size();
  ASSERT_GE(logins, 1u);
  EXPECT_EQ(CallsOf("CLIENT_Logout").size(), logins - 1);
  entry = FindRecorderHost(kDahuaRecorder);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->LoginID, -1);
  EXPECT_EQ(network.SessionCount(kDahuaAddress, kDahuaPort), 1);
  network.SetFaults(kDahuaAddress, kDahuaPort, devsim::Faults());
  EXPECT_EQ(IsDahuaLoginOnline(entry->LoginID), 0) << "the session left open is the map's";
}

}  // namespace
}  // namespace settingstest

/*
 * Checks the life of a login: how it is refused, counted and released, and what becomes of it when
 * the device restarts, loses its link or answers slowly. The tests disturb the simulated device
 * through devsim::Network and watch the SDK's side through return values, the last error and the
 * exception callback. Exceptions collects those messages, and the tests wait for their number to
 * grow before they read them. The device's own session count shows whether a login was really
 * released or taken up again.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/sdk/hik/hik_fixture.h"

namespace {

using namespace hiktest;

// Exception callback messages as they arrive, with the thread they arrive on.
struct Exceptions {
  // The thread is kept because one test checks that the messages come on a single thread that is
  // not its own.
  struct Message {
    DWORD type;
    LONG login;
    LONG handle;
    std::thread::id thread;
  };
  // Guards messages, which the callback fills while Await looks at it.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Message> messages;

  static void Callback(DWORD type, LONG login, LONG handle, void* user) {
    auto* self = static_cast<Exceptions*>(user);
    std::lock_guard<std::mutex> lock(self->mu);
    self->messages.push_back({type, login, handle, std::this_thread::get_id()});
    self->cv.notify_all();
  }
  // Waits for the n-th message.
  bool Await(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= n; });
  }
};

using SessionTest = HikTest;

TEST_F(SessionTest, LoginsCheckTheDeviceAndReportIt) {
  // The 23 characters of the serial number are compared without relying on a terminating zero in
  // the field.
  EXPECT_EQ(std::memcmp(info_.sSerialNumber, "DS-7608NI-K2-0123456789", 23), 0);
  EXPECT_EQ(info_.byDVRType, DEVICE_TYPE_RECORDER);
  EXPECT_EQ(info_.wStartDChan, 33);
  EXPECT_EQ(info_.byIPChanNum, 80);
  // Both disks count, the one in the error state too.
  EXPECT_EQ(info_.byDiskNum, 2);

  NET_DVR_USER_LOGIN_INFO request{};
  std::strcpy(request.sDeviceAddress, kCamera);
  request.wPort = kPort;
  std::strcpy(request.sUserName, "admin");
  std::strcpy(request.sPassword, "cam");
  NET_DVR_DEVICEINFO_V40 camera{};
  const LONG cam = NET_DVR_Login_V40(&request, &camera);
  ASSERT_GE(cam, 0) << NET_DVR_GetLastError();
  EXPECT_NE(cam, login_);
  EXPECT_EQ(camera.struDeviceV30.byDVRType, DEVICE_TYPE_CAMERA);
  EXPECT_EQ(camera.struDeviceV30.byStartChan, 1);
  EXPECT_EQ(camera.struDeviceV30.byChanNum, 1);

  // Each row spoils a single thing in an otherwise good login, so the error belongs to that thing.
  // An unknown user and a wrong password give the same error. A wrong port and an unused address
  // both fail to connect, and an empty address is refused as a parameter.
  struct Case {
    const char* address;
    WORD port;
    const char* user;
    const char* password;
    DWORD error;
  } cases[] = {
      {kRecorder, kPort, "admin", "wrong", NET_DVR_PASSWORD_ERROR},
      {kRecorder, kPort, "guest", "Hik@2024", NET_DVR_PASSWORD_ERROR},
      {kRecorder, 8001, "admin", "Hik@2024", NET_DVR_NETWORK_FAIL_CONNECT},
      {"10.9.9.9", kPort, "admin", "Hik@2024", NET_DVR_NETWORK_FAIL_CONNECT},
      {"", kPort, "admin", "Hik@2024", NET_DVR_PARAMETER_ERROR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NET_DVR_Login_V30(c.address, c.port, c.user, c.password, nullptr), -1) << c.address << " " << c.user;
    EXPECT_EQ(NET_DVR_GetLastError(), c.error) << c.address << " " << c.user;
  }
  // The request is the one that logged in to the camera above, so the refusal is due to this flag
  // alone.
  request.bUseAsynLogin = TRUE;
  EXPECT_EQ(NET_DVR_Login_V40(&request, &camera), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NOSUPPORT);

  // The device counts each login until it is released, by logout or by clean-up.
  const LONG again = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  ASSERT_GE(again, 0);
  // The login from SetUp and this one. The refused attempts above have left no session on the
  // recorder.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kRecorder, kPort), 2);
  EXPECT_TRUE(NET_DVR_Logout(again));
  EXPECT_FALSE(NET_DVR_Logout(again));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_USERNOTEXIST);
  EXPECT_EQ(devsim::Network::Get().SessionCount(kRecorder, kPort), 1);
  NET_DVR_STANDIN_STATE state;
  NET_DVR_StandinState(&state);
  // The SetUp login and the camera's are left, now that the second login to the recorder is
  // released.
  EXPECT_EQ(state.logins, 2u);
  ASSERT_TRUE(NET_DVR_Cleanup());
  EXPECT_EQ(devsim::Network::Get().SessionCount(kRecorder, kPort), 0);
  EXPECT_EQ(devsim::Network::Get().SessionCount(kCamera, kPort), 0);
  // After the clean-up the SDK has to be started again before a login, even with the right
  // password.
  EXPECT_EQ(NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NOINIT);
}

TEST_F(SessionTest, ARebootedDeviceRefusesTheOldLoginAndTakesANewOne) {
  Exceptions ex;
  ASSERT_TRUE(NET_DVR_SetExceptionCallBack_V30(0, nullptr, &Exceptions::Callback, &ex));
  ASSERT_TRUE(NET_DVR_SetReconnect(10, TRUE));  // reconnection does not bring a restarted device's login back

  ASSERT_TRUE(NET_DVR_RebootDVR(login_));
  EXPECT_EQ(devsim::Network::Get().BootCount(kRecorder, kPort), 1);
  // The messages are read after the wait, since the callback may come later than the return of the
  // reboot call.
  ASSERT_TRUE(ex.Await(1));
  EXPECT_EQ(ex.messages[0].type, EXCEPTION_EXCHANGE);
  EXPECT_EQ(ex.messages[0].login, login_);

  NET_DVR_RECORD_V40 rec{};
  DWORD returned = 0;
  EXPECT_FALSE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned));
  // The restarted device is reachable but no longer knows this login. The error is therefore about
  // the user, where a device that is down would give a network error.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_USERNOTEXIST);
  EXPECT_FALSE(NET_DVR_RebootDVR(login_));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_USERNOTEXIST);

  const LONG fresh = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  ASSERT_GE(fresh, 0);
  // The same query works through the new login, so the refusal above was due to the old one and
  // not to the device.
  EXPECT_TRUE(NET_DVR_GetDVRConfig(fresh, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned));
  EXPECT_TRUE(NET_DVR_Logout(login_));  // the dead login is still released cleanly
  // Still the first message alone: reconnection was switched on, yet no RESUME_EXCHANGE has come
  // for the old login.
  EXPECT_EQ(ex.messages.size(), 1u);
}

TEST_F(SessionTest, ADroppedConnectionIsToldOnTheSdkThreadAndTakenUpAgain) {
  Exceptions ex;
  ASSERT_TRUE(NET_DVR_SetExceptionCallBack_V30(0, nullptr, &Exceptions::Callback, &ex));
  ASSERT_TRUE(NET_DVR_SetReconnect(20, TRUE));
  devsim::Faults down;
  // Unlike Drop below, which cuts the connection and leaves the device running, this also makes
  // new connections fail until the fault is taken away.
  down.down = true;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kRecorder, kPort, down));  // the link goes with the device

  ASSERT_TRUE(ex.Await(1));
  EXPECT_EQ(ex.messages[0].type, EXCEPTION_EXCHANGE);
  EXPECT_EQ(ex.messages[0].login, login_);
  EXPECT_NE(ex.messages[0].thread, std::this_thread::get_id());
  NET_DVR_RECORD_V40 rec{};
  DWORD returned = 0;
  EXPECT_FALSE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned));
  // The login still exists on the SDK's side, so the error speaks of the network and not of an
  // unknown user.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NETWORK_FAIL_CONNECT);

  // While the device is down reconnection keeps trying; once it is back the login works again.
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kRecorder, kPort, devsim::Faults()));
  ASSERT_TRUE(ex.Await(2));
  EXPECT_EQ(ex.messages[1].type, RESUME_EXCHANGE);
  // The login number stays the same through the break, so callers can go on using the one they
  // hold.
  EXPECT_EQ(ex.messages[1].login, login_);
  EXPECT_EQ(ex.messages[1].thread, ex.messages[0].thread);
  EXPECT_TRUE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned))
      << NET_DVR_GetLastError();
  // The resumed login takes the place of the lost session and does not add a second one.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kRecorder, kPort), 1);

  // Without reconnection a dropped login stays down.
  ASSERT_TRUE(NET_DVR_SetReconnect(0, FALSE));
  ASSERT_TRUE(devsim::Network::Get().Drop(kRecorder, kPort));
  ASSERT_TRUE(ex.Await(3));
  EXPECT_EQ(ex.messages[2].type, EXCEPTION_EXCHANGE);
  // Drop has left the device running, so this call fails because the login was not taken up again.
  EXPECT_FALSE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned));
  EXPECT_EQ(devsim::Network::Get().SessionCount(kRecorder, kPort), 0);
}

TEST_F(SessionTest, SlowDevicesAreWaitedForWithinTheConnectTime) {
  // Two attempts of 50 ms each. An answer after 80 ms is too late for either of them, so the login
  // fails after no less than 100 ms.
  ASSERT_TRUE(NET_DVR_SetConnectTime(50, 2));
  devsim::Faults slow;
  slow.slowMs = 80;  // longer than one connection attempt
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kCamera, kPort, slow));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(NET_DVR_Login_V30(kCamera, kPort, "admin", "cam", nullptr), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NETWORK_RECV_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));  // both attempts
  EXPECT_EQ(devsim::Network::Get().SessionCount(kCamera, kPort), 0);  // nothing left behind

  // 20 ms fits within a single attempt of 50 ms, so the same login now succeeds.
  slow.slowMs = 20;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kCamera, kPort, slow));
  EXPECT_GE(NET_DVR_Login_V30(kCamera, kPort, "admin", "cam", nullptr), 0);
}

TEST_F(SessionTest, EveryCallIsInTheCallLogWithoutPasswords) {
  NET_DVR_RECORD_V40 rec{};
  DWORD returned = 0;
  NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 33, &rec, sizeof rec, &returned);
  NET_DVR_GetDVRConfig(login_, NET_DVR_GET_RECORDCFG_V40, 99, &rec, sizeof rec, &returned);
  NET_DVR_Login_V30(kRecorder, kPort, "admin", "not-this-one", nullptr);
  const std::vector<devsim::Call> calls = devsim::Network::Get().Calls();
  // Init and the login from SetUp, then the three calls above. SetUp clears the log just before
  // Init, so these come first.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].function, "NET_DVR_Init");
  EXPECT_EQ(calls[1].function, "NET_DVR_Login_V30");
  EXPECT_EQ(calls[1].device, "10.0.0.5:8000");
  // Counted from the end, the last three entries are the query of channel 33, the query of channel
  // 99 and the refused login.
  const devsim::Call& get = calls[calls.size() - 3];
  EXPECT_EQ(get.sdk, "hik");
  EXPECT_EQ(get.function, "NET_DVR_GetDVRConfig");
  // The command is logged as its number, so this text is tied to the value of
  // NET_DVR_GET_RECORDCFG_V40.
  EXPECT_EQ(get.detail, "command=1008 channel=33");
  EXPECT_TRUE(get.ok);
  EXPECT_FALSE(calls[calls.size() - 2].ok);
  EXPECT_EQ(calls[calls.size() - 2].error, NET_DVR_CHANNEL_ERROR);
  EXPECT_EQ(calls.back().error, NET_DVR_PASSWORD_ERROR);
  // Neither the accepted password nor the refused one may show up in the details of a call,
  // whether it succeeded or failed.
  for (const devsim::Call& c : calls) {
    EXPECT_EQ(c.detail.find("Hik@2024"), std::string::npos);
    EXPECT_EQ(c.detail.find("not-this-one"), std::string::npos);
  }
}

}  // namespace

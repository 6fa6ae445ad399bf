/*
 * Checks two camera SDKs through their C interfaces: each test calls into an SDK, then reads back
 * a snapshot of the state it keeps for the whole process. The Hikvision test walks one cycle of
 * init, settings, clean-up and init again, so its steps depend on their order and on starting
 * uninitialised. The Dahua test takes init from the loaded library by ordinal and reads the result
 * through the linked functions.
 */
#include <gtest/gtest.h>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/library.h"

namespace {

NET_DVR_STANDIN_STATE HikState() {
  NET_DVR_STANDIN_STATE s;
  NET_DVR_StandinState(&s);
  return s;
}

TEST(HikvisionSdk, SettingsNeedAnInitialisedSdkAndSaneValues) {
  EXPECT_FALSE(NET_DVR_SetConnectTime(2000, 1));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NOINIT);
  EXPECT_FALSE(NET_DVR_Cleanup());

  ASSERT_TRUE(NET_DVR_Init());
  ASSERT_TRUE(NET_DVR_Init());  // a second start changes nothing
  // Two starts in a row count as one; only a start after a clean-up makes this 2, so the counter
  // itself outlives NET_DVR_Cleanup.
  EXPECT_EQ(HikState().initCount, 1u);
  EXPECT_EQ(HikState().connectWaitMs, NET_DVR_DEFAULT_CONNECT_WAIT_MS);

  struct Case {
    DWORD wait, tries;
    bool ok;
  } cases[] = {{2000, 1, true}, {0, 1, false}, {NET_DVR_MAX_CONNECT_WAIT_MS + 1, 1, false}, {2000, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(NET_DVR_SetConnectTime(c.wait, c.tries) != FALSE, c.ok) << c.wait << "/" << c.tries;
    EXPECT_EQ(NET_DVR_GetLastError(), c.ok ? NET_DVR_NOERROR : NET_DVR_PARAMETER_ERROR);
  }
  EXPECT_EQ(HikState().connectWaitMs, 2000u);  // refused values leave the setting

  // An interval of 0 is refused only while reconnecting is switched on; with FALSE below it is
  // accepted.
  EXPECT_FALSE(NET_DVR_SetReconnect(0, TRUE));
  EXPECT_TRUE(NET_DVR_SetReconnect(10000, TRUE));
  EXPECT_EQ(HikState().reconnectIntervalMs, 10000u);
  EXPECT_TRUE(NET_DVR_SetReconnect(0, FALSE));
  EXPECT_FALSE(HikState().reconnect);

  // Clean-up brings the defaults back; the next start begins from them.
  EXPECT_TRUE(NET_DVR_Cleanup());
  EXPECT_FALSE(HikState().initialised);
  ASSERT_TRUE(NET_DVR_Init());
  EXPECT_EQ(HikState().initCount, 2u);
  EXPECT_EQ(HikState().connectWaitMs, NET_DVR_DEFAULT_CONNECT_WAIT_MS);
  EXPECT_TRUE(HikState().reconnect);
  NET_DVR_Cleanup();
}

void OnDisconnect(LLONG, char*, LONG, LDWORD) {}

TEST(DahuaSdk, InitBoundByOrdinalKeepsTheCallback) {
  HMODULE library = LoadLibraryW(L"libdhnetsdk.so");
  ASSERT_NE(library, nullptr) << win32::LastLibraryError();
  auto init = reinterpret_cast<CLIENT_Init_Fn>(GetProcAddress(library, MAKEINTRESOURCEA(kDahuaOrdinalInit)));
  ASSERT_NE(init, nullptr);
  // Equal addresses mean the loaded library is the linked one, so CLIENT_StandinState sees what
  // init stored.
  EXPECT_EQ(reinterpret_cast<void*>(init), reinterpret_cast<void*>(&CLIENT_Init));

  ASSERT_TRUE(init(&OnDisconnect, 77));
  DH_STANDIN_STATE s;
  CLIENT_StandinState(&s);
  EXPECT_TRUE(s.initialised);
  EXPECT_EQ(s.disconnect, &OnDisconnect);
  EXPECT_EQ(s.user, 77u);

  CLIENT_Cleanup();
  CLIENT_StandinState(&s);
  EXPECT_FALSE(s.initialised);
  EXPECT_EQ(s.disconnect, nullptr);
  CLIENT_Cleanup();
  EXPECT_EQ(CLIENT_GetLastError(), NET_NO_INIT);
  FreeLibrary(library);
}

}  // namespace

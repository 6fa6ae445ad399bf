/*
 * Drives the Dahua SDK's C interface against a simulated network of recorders and checks both what
 * a call returns and what the simulated device holds afterwards. Before each test the fixture
 * loads the network with a Dahua recorder and a Hikvision one at the same address, then
 * initialises the SDK with a disconnect callback. A typical test logs in, calls the SDK with the
 * handle, and compares the filled records or the last error with the recorder's fixed data.
 * Settings travel as text: read, parsed into a record, edited, packed, sent back, then looked up
 * on the device itself. The SDK's and the network's state is shared by the whole process, so every
 * test depends on the reset and initialisation in SetUp and the cleanup in TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devsim/network.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/win32/library.h"
#include "tests/platform/sdk/dahua/dahua_fixture.h"

namespace {

using dahuatest::At;
using dahuatest::kAddress;
using dahuatest::kPort;
using devsim::Network;

// Builds one network camera channel. The number is the device's own, counted from 1, while SDK
// calls count from 0: camera number 5 is SDK channel 4. An empty name is allowed.
devsim::Channel Camera(int number, const char* name, devsim::RemoteCamera remote) {
  devsim::Channel c;
  c.number = number;
  c.ip = true;
  c.name = name;
  c.remote = remote;
  return c;
}

// An eight-channel recorder with three cameras; its days are Monday first, as devsim keeps them.
devsim::Device Recorder() {
  // The tests below hard-code numbers taken from this data, such as three disks, eight slots and
  // two recordings on 6 May for the first channel. A change here has to be carried through to
  // those expectations.
  devsim::Device d;
  d.brand = "dahua";
  d.address = kAddress;
  d.port = kPort;
  d.serial = "DH-NVR4108-007";
  d.accounts = {{"admin", "Dh@2024"}};
  // The login test fills exactly this many sessions and expects the next login to be refused.
  d.maxLogins = 3;
  d.ipChannelStart = 1;
  d.ipChannelSlots = 8;
  // User and password are longer than the SDK's fields on purpose here and in the next entry; the
  // camera list test expects them cut to seven characters.
  d.channels.push_back(Camera(1, "前门", {"10.30.2.11", 37777, "admin", "LongPassword9", "dahua", true}));
  d.channels.push_back(Camera(2, "", {"10.30.2.12", 8000, "operator12", "x", "hikvision", false}));
  d.channels.push_back(Camera(5, "IPC", {"10.30.2.15", 554, "", "", "own", true}));
  // These indexes are positions in the vector, not channel numbers: entry 1 is channel 2 and entry
  // 2 is channel 5. Slots 3, 4, 6, 7 and 8 have no camera, which the refusal tests rely on.
  d.channels[1].recordMode = devsim::RecordMode::kManual;
  d.channels[2].recordMode = devsim::RecordMode::kOff;
  devsim::WeekSchedule& week = d.channels[0].recordSchedule;
  // Segments are start and end in seconds of the day plus a type, so this one runs from 28800 to
  // 45000, which is 08:00 to 12:30. The end of a day is 86400, and the SDK side shows that as hour
  // 24.
  week.days[0].segments = {{8 * 3600, 12 * 3600 + 30 * 60, 0}};  // Monday
  week.days[6].segments = {{13 * 3600, 86400, 4}};                // Sunday
  devsim::EventSetup motion;
  motion.enabled = true;
  motion.actions = devsim::kActionMonitor | devsim::kActionAudio;
  motion.sensitivity = 40;
  motion.gridRows = 18;
  motion.gridCols = 22;
  motion.grid.assign(18, 0);
  // Each grid entry is a row and each bit a column, lowest bit first. The value 0x3 marks columns
  // 0 and 1 of the top row, so the motion test finds byRegion[0][1] set and byRegion[0][2] clear.
  motion.grid[0] = 0x3;
  motion.schedule.days[1].segments = {{0, 86400, 0}};  // Tuesday
  d.channels[0].events["motion"] = motion;
  d.disks = {{1907729, 801234, devsim::DiskState::kOk},
             {1000, 1000, devsim::DiskState::kUnformatted},
             {2000, 5, devsim::DiskState::kError}};
  // The operation entry sits between two alarms in time, so a query for alarms has to skip it and
  // return the first and third entries next to each other.
  d.log.push_back({At("2024-05-06 09:12:05"), devsim::LogKind::kAlarm, "motion", true, 3, "", ""});
  d.log.push_back({At("2024-05-06 09:13:00"), devsim::LogKind::kOperation, "", true, 0, "admin", "登录"});
  d.log.push_back({At("2024-05-06 09:14:00"), devsim::LogKind::kAlarm, "lineCrossing", false, 1, "", ""});
  d.recordings.push_back({1, "/dav/2024-05-06/001/08.00.00-08.30.00.dav", At("2024-05-06 08:00:00"),
                          At("2024-05-06 08:30:00"), 2048 * 1024, "", "schedule", false});
  // Starts on 6 May and ends on 7 May, so a query for 6 May must select by start time. The
  // recording after it lies wholly on the day before and must stay out.
  d.recordings.push_back({1, "/dav/2024-05-06/001/23.50.00-00.10.00.dav", At("2024-05-06 23:50:00"),
                          At("2024-05-07 00:10:00"), 1000, "", "motion", true});
  d.recordings.push_back({1, "/dav/2024-05-05/001/10.00.00-11.00.00.dav", At("2024-05-05 10:00:00"),
                          At("2024-05-05 11:00:00"), 1000, "", "schedule", false});
  d.recordings.push_back({2, "/dav/2024-05-06/002/08.00.00-09.00.00.dav", At("2024-05-06 08:00:00"),
                          At("2024-05-06 09:00:00"), 1000, "", "alarm", false});
  return d;
}

// The disconnect callback's reports, with the thread each came on.
struct Disconnects {
  // Guards reports, which the callback appends to on another thread while the test reads it. Hold
  // it for every access.
  std::mutex mu;
  std::condition_variable cv;
  struct Report {
    LLONG login;
    std::string address;
    LONG port;
    LDWORD user;
    std::thread::id thread;
  };
  std::vector<Report> reports;

  // Waits until at least count reports have come in since the test began, and returns false after
  // ten seconds. The count is cumulative, so a second event is awaited with 2. Because the
  // condition is checked before sleeping, a report that arrived earlier is not missed. The caller
  // must not hold mu, as it is taken here and is not recursive.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return reports.size() >= count; });
  }
};
// Lets the plain callback function reach the running test's object. OnDisconnect follows it
// without a null check, so it has to be set for as long as the SDK may call back.
Disconnects* g_disconnects = nullptr;

// Runs on the SDK's thread. The address is copied into a std::string, so the report does not
// depend on the SDK's buffer after the callback returns.
void OnDisconnect(LLONG login, char* address, LONG port, LDWORD user) {
  std::lock_guard<std::mutex> lock(g_disconnects->mu);
  g_disconnects->reports.push_back({login, address, port, user, std::this_thread::get_id()});
  g_disconnects->cv.notify_all();
}

// Gives each test a fresh network, an initialised SDK and an empty list of disconnect reports. The
// helpers are static because they work only on the process-wide SDK and network.
class DahuaSdkTest : public ::testing::Test {
 protected:
  // The order matters: the report list is published before CLIENT_Init hands over the callback,
  // and the devices exist before any login. The value 42 is the user argument that must come back
  // with each disconnect report.
  void SetUp() override {
    g_disconnects = &disconnects_;
    devsim::Device hik = Recorder();
    hik.brand = "hikvision";
    hik.port = 8000;
    Network::Get().Reset({Recorder(), hik});
    Network::Get().ClearCalls();
    ASSERT_TRUE(CLIENT_Init(&OnDisconnect, 42));
  }
  // Cleanup comes before the pointer is cleared, because a callback arriving with the pointer
  // already null would crash. The login test cleans up in its own body as well, so this call can
  // be the second one in a row.
  void TearDown() override {
    CLIENT_Cleanup();
    g_disconnects = nullptr;
  }

  static LLONG Login(const char* user, const char* password, int port = kPort,
                     NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY* reply = nullptr) {
    return dahuatest::Login(kAddress, port, user, password, reply);
  }

  // Returns a copy of the recorder as it stands now. A copy taken before a save does not show that
  // save, so tests call this again after each change they want to check.
  static devsim::Device Device() {
    devsim::Device d;
    EXPECT_TRUE(Network::Get().Find(kAddress, kPort, &d));
    return d;
  }

  // Reads one setting as text and returns an empty string if the call fails, leaving the reason in
  // CLIENT_GetLastError. The error starts at -1, so the check for 0 shows that a successful call
  // wrote it. The name goes in as a writable copy including its terminator.
  static std::string GetConfig(LLONG login, const char* name, int channel) {
    std::vector<char> text(DH_CFG_TEXT_BUFFER, 0);
    int error = -1;
    std::vector<char> command(name, name + std::strlen(name) + 1);
    if (!CLIENT_GetNewDevConfig(login, command.data(), channel, text.data(), DH_CFG_TEXT_BUFFER, &error, 1000)) {
      return std::string();
    }
    EXPECT_EQ(error, 0);
    return text.data();
  }

  // Sends one setting and returns whether it was taken. The restart flag starts at -1 and must
  // come back 0 even on refusal, and the error must be non-zero exactly when the call fails.
  // CLIENT_GetLastError still holds the reason afterwards.
  static bool SetConfig(LLONG login, const char* name, int channel, std::string text) {
    std::vector<char> command(name, name + std::strlen(name) + 1);
    // Pads the text with zero bytes up to the length passed below, so the call never reads past
    // the string. Text longer than that would be cut.
    text.resize(DH_CFG_TEXT_BUFFER, '\0');
    int error = 0, restart = -1;
    const BOOL ok =
        CLIENT_SetNewDevConfig(login, command.data(), channel, &text[0], DH_CFG_TEXT_BUFFER, &error, &restart, 3000);
    EXPECT_EQ(restart, 0);
    EXPECT_EQ(error == 0, ok != FALSE);
    return ok != FALSE;
  }

  Disconnects disconnects_;
};

TEST_F(DahuaSdkTest, EveryBoundOrdinalResolvesToItsFunction) {
  HMODULE library = LoadLibraryW(L"libdhnetsdk.so");
  ASSERT_NE(library, nullptr) << win32::LastLibraryError();
  // Functions of different signatures are compared as plain addresses. This works because the
  // loaded library and the functions linked into the test are the same image in one process. A
  // newly bound ordinal needs a row here to be covered.
  const struct {
    int ordinal;
    void* function;
  } table[] = {
      {DH_ORDINAL_INIT, reinterpret_cast<void*>(&CLIENT_Init)},
      {DH_ORDINAL_GET_LAST_ERROR, reinterpret_cast<void*>(&CLIENT_GetLastError)},
      {DH_ORDINAL_SET_VOLUME, reinterpret_cast<void*>(&CLIENT_SetVolume)},
      {DH_ORDINAL_CAPTURE_PICTURE, reinterpret_cast<void*>(&CLIENT_CapturePicture)},
      {DH_ORDINAL_QUERY_RECORD_FILE, reinterpret_cast<void*>(&CLIENT_QueryRecordFile)},
      {DH_ORDINAL_PAUSE_PLAYBACK, reinterpret_cast<void*>(&CLIENT_PausePlayBack)},
      {DH_ORDINAL_SEEK_PLAYBACK, reinterpret_cast<void*>(&CLIENT_SeekPlayBack)},
      {DH_ORDINAL_STOP_PLAYBACK, reinterpret_cast<void*>(&CLIENT_StopPlayBack)},
      {DH_ORDINAL_FAST_PLAYBACK, reinterpret_cast<void*>(&CLIENT_FastPlayBack)},
      {DH_ORDINAL_SLOW_PLAYBACK, reinterpret_cast<void*>(&CLIENT_SlowPlayBack)},
      {DH_ORDINAL_DOWNLOAD_BY_FILE, reinterpret_cast<void*>(&CLIENT_DownloadByRecordFile)},
      {DH_ORDINAL_STOP_DOWNLOAD, reinterpret_cast<void*>(&CLIENT_StopDownload)},
      {DH_ORDINAL_DOWNLOAD_BY_TIME, reinterpret_cast<void*>(&CLIENT_DownloadByTime)},
      {DH_ORDINAL_REAL_PLAY, reinterpret_cast<void*>(&CLIENT_RealPlayEx)},
      {DH_ORDINAL_STOP_REAL_PLAY, reinterpret_cast<void*>(&CLIENT_StopRealPlayEx)},
      {DH_ORDINAL_PLAYBACK_BY_TIME, reinterpret_cast<void*>(&CLIENT_PlayBackByTimeEx)},
      {DH_ORDINAL_NORMAL_PLAYBACK, reinterpret_cast<void*>(&CLIENT_NormalPlayBack)},
      {DH_ORDINAL_CAPTURE_PICTURE_EX, reinterpret_cast<void*>(&CLIENT_CapturePictureEx)},
      {DH_ORDINAL_PLAYBACK_BY_TIME_EX2, reinterpret_cast<void*>(&CLIENT_PlayBackByTimeEx2)},
      {DH_ORDINAL_QUERY_RECORD_STATE, reinterpret_cast<void*>(&CLIENT_QueryRecordState)},
      {DH_ORDINAL_SETUP_RECORD_STATE, reinterpret_cast<void*>(&CLIENT_SetupRecordState)},
      {DH_ORDINAL_REBOOT, reinterpret_cast<void*>(&CLIENT_RebootDev)},
      {DH_ORDINAL_QUERY_DEV_STATE, reinterpret_cast<void*>(&CLIENT_QueryDevState)},
      {DH_ORDINAL_QUERY_DEVICE_LOG, reinterpret_cast<void*>(&CLIENT_QueryDeviceLog)},
      {DH_ORDINAL_GET_NEW_DEV_CONFIG, reinterpret_cast<void*>(&CLIENT_GetNewDevConfig)},
      {DH_ORDINAL_SET_NEW_DEV_CONFIG, reinterpret_cast<void*>(&CLIENT_SetNewDevConfig)},
      {DH_ORDINAL_MATRIX_GET_CAMERAS, reinterpret_cast<void*>(&CLIENT_MatrixGetCameras)},
      {DH_ORDINAL_GET_CONFIG, reinterpret_cast<void*>(&CLIENT_GetConfig)},
      {DH_ORDINAL_LOGIN, reinterpret_cast<void*>(&CLIENT_LoginWithHighLevelSecurity)},
      {DH_ORDINAL_LOGOUT, reinterpret_cast<void*>(&CLIENT_Logout)},
  };
  for (const auto& entry : table) {
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal))), entry.function)
        << "ordinal " << entry.ordinal;
  }
  // An ordinal that is not bound must give null rather than a neighbouring function.
  EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(3)), nullptr);
  FreeLibrary(library);
}

TEST_F(DahuaSdkTest, LoginsAreCountedByTheDeviceAndGivenBack) {
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY reply;
  const LLONG login = Login("admin", "Dh@2024", kPort, &reply);
  ASSERT_GT(login, 0) << std::hex << CLIENT_GetLastError();
  EXPECT_STREQ(reinterpret_cast<const char*>(reply.stuDeviceInfo.sSerialNumber), "DH-NVR4108-007");
  EXPECT_EQ(reply.stuDeviceInfo.nChanNum, 8);
  EXPECT_EQ(reply.stuDeviceInfo.nDiskNum, 3);
  EXPECT_EQ(reply.nError, 0);
  EXPECT_EQ(Network::Get().SessionCount(kAddress, kPort), 1);

  // Failures are plain: no handle, a reason, nothing held on the device. Port 554 is the
  // cameras' stream port, where no recorder answers; the caller maps it, not the SDK.
  struct Case {
    const char* user;
    const char* password;
    int port;
    DWORD error;
  } failures[] = {
      {"admin", "wrong", kPort, NET_LOGIN_ERROR_PASSWORD},
      {"nobody", "Dh@2024", kPort, NET_LOGIN_ERROR_PASSWORD},
      {"admin", "Dh@2024", 554, NET_LOGIN_ERROR_CONNECT},
      {"admin", "Dh@2024", 8000, NET_LOGIN_ERROR_CONNECT},  // a Hikvision recorder answers there
  };
  for (const Case& c : failures) {
    EXPECT_EQ(Login(c.user, c.password, c.port, &reply), 0) << c.port;
    // The reason must be the same in the last error and in the reply record, since a caller may
    // read either one.
    EXPECT_EQ(CLIENT_GetLastError(), c.error) << c.port;
    EXPECT_EQ(static_cast<DWORD>(reply.nError), c.error);
    // What the program calls after a failed login (ordinal 2) changes nothing.
    auto afterFailure = reinterpret_cast<CLIENT_GetLastError_Fn>(
        GetProcAddress(GetModuleHandleW(L"libdhnetsdk.so"), MAKEINTRESOURCEA(DH_ORDINAL_GET_LAST_ERROR)));
    ASSERT_NE(afterFailure, nullptr);
    afterFailure();
  }
  EXPECT_EQ(Network::Get().SessionCount(kAddress, kPort), 1);
  int length = 0;
  DH_DEV_ONLINE_STATE online;
  // The first login must still work after four failed ones: a failure may set the last error but
  // must not disturb other sessions.
  EXPECT_TRUE(CLIENT_QueryDevState(login, DH_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online), sizeof online,
                                   &length, 1000));

  // The device's limit counts; a logout makes room again.
  LLONG more[2] = {Login("admin", "Dh@2024"), Login("admin", "Dh@2024")};
  EXPECT_GT(more[0], 0);
  EXPECT_GT(more[1], 0);
  EXPECT_EQ(Login("admin", "Dh@2024"), 0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_LOGIN_ERROR_MAXCONNECT);
  EXPECT_TRUE(CLIENT_Logout(more[1]));
  EXPECT_FALSE(CLIENT_Logout(more[1]));
  EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
  EXPECT_EQ(Network::Get().SessionCount(kAddress, kPort), 2);

  NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in;
  std::memset(&in, 0, sizeof in);
  // Only the request's size is wrong, since the reply's is set properly just below. The refusal
  // can therefore come only from the check of the request.
  in.dwSize = sizeof in - 4;
  reply.dwSize = sizeof reply;
  EXPECT_EQ(CLIENT_LoginWithHighLevelSecurity(&in, &reply), 0);
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_CHECK_DWSIZE);

  DH_STANDIN_STATE state;
  CLIENT_StandinState(&state);
  // The SDK's own count has to agree with the device's: the first login and more[0] remain.
  EXPECT_EQ(state.logins, 2u);
  // Cleanup without logouts must still give both sessions back to the device. After it, the old
  // handle fails with the not-initialised error rather than an invalid handle.
  CLIENT_Cleanup();
  EXPECT_EQ(Network::Get().SessionCount(kAddress, kPort), 0);
  EXPECT_FALSE(CLIENT_QueryDevState(login, DH_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online), sizeof online,
                                    &length, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_NO_INIT);
}

TEST_F(DahuaSdkTest, DeviceStateComesInRecordsOfTheirOwnSize) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  int length = 0;

  DH_HARDDISK_STATE disks;
  // Filling with 0xff first means a zero in an unused entry must have been written by the call and
  // was not simply left over.
  std::memset(&disks, 0xff, sizeof disks);
  ASSERT_TRUE(CLIENT_QueryDevState(login, DH_DEVSTATE_DISK, reinterpret_cast<char*>(&disks), sizeof disks, &length,
                                   1000));
  EXPECT_EQ(length, static_cast<int>(sizeof disks));
  EXPECT_EQ(disks.dwDiskNum, 3u);
  EXPECT_EQ(disks.stDisks[0].dwStatus, DH_DISK_WORKING);
  EXPECT_EQ(disks.stDisks[0].dwFreeSpace, 801234u);
  EXPECT_EQ(disks.stDisks[1].dwStatus, DH_DISK_IDLE);
  EXPECT_EQ(disks.stDisks[2].dwStatus, DH_DISK_FAULTY);
  EXPECT_EQ(disks.stDisks[3].dwStatus, 0);  // entries past the count are zero

  // The full-disk fault shows only as zero free space; the disk's status stays working. Code that
  // looks for a full disk has to read the free space.
  devsim::Faults full;
  full.fullDisk = true;
  Network::Get().SetFaults(kAddress, kPort, full);
  ASSERT_TRUE(CLIENT_QueryDevState(login, DH_DEVSTATE_DISK, reinterpret_cast<char*>(&disks), sizeof disks, &length,
                                   1000));
  EXPECT_EQ(disks.stDisks[0].dwStatus, DH_DISK_WORKING);
  EXPECT_EQ(disks.stDisks[0].dwFreeSpace, 0u);

  NET_DEV_CHN_COUNT_INFO counts;
  std::memset(&counts, 0, sizeof counts);
  counts.dwSize = sizeof counts;
  // The two nested records carry their own sizes, and these must be set as well as the outer one.
  // Clearing just one of them further down is enough to have the query refused.
  counts.stuVideoIn.dwSize = counts.stuVideoOut.dwSize = sizeof(NET_CHN_COUNT_INFO);
  ASSERT_TRUE(CLIENT_QueryDevState(login, DH_DEVSTATE_DEV_CHN_COUNT, reinterpret_cast<char*>(&counts), sizeof counts,
                                   &length, 1000));
  // The maximum is the recorder's eight slots, while the current remote count is the three cameras
  // actually configured.
  EXPECT_EQ(counts.stuVideoIn.nMaxTotal, 8);
  EXPECT_EQ(counts.stuVideoIn.nCurRemote, 3);

  // Sizes that are not the record's are refused before the device is asked.
  Network::Get().ClearCalls();
  counts.stuVideoOut.dwSize = 0;
  EXPECT_FALSE(CLIENT_QueryDevState(login, DH_DEVSTATE_DEV_CHN_COUNT, reinterpret_cast<char*>(&counts),
                                    sizeof counts, &length, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_CHECK_DWSIZE);
  EXPECT_FALSE(CLIENT_QueryDevState(login, DH_DEVSTATE_DISK, reinterpret_cast<char*>(&disks), sizeof disks - 1,
                                    &length, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_CHECK_DWSIZE);
  EXPECT_FALSE(CLIENT_QueryDevState(login, 99, reinterpret_cast<char*>(&disks), sizeof disks, &length, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED);
  // Calls were cleared after the successful queries, so whatever is recorded since then belongs to
  // the three refused ones. An entry that names a device would mean the request had gone out
  // before the sizes were checked.
  for (const devsim::Call& call : Network::Get().Calls()) EXPECT_TRUE(call.device.empty()) << call.detail;

  NET_CHANNEL_TITLE_INFO title;
  title.dwSize = sizeof title;
  ASSERT_TRUE(CLIENT_GetConfig(login, NET_EM_CFG_CHANNELTITLE, 0, &title, sizeof title, 5000, nullptr));
  EXPECT_STREQ(title.szTitle, "前门");
  // Channels count from 0 here but the default name counts from 1, so index 2 is slot 3 and reads
  // 03. Valid indexes end at 7, which is why 8 is refused below.
  ASSERT_TRUE(CLIENT_GetConfig(login, NET_EM_CFG_CHANNELTITLE, 2, &title, sizeof title, 5000, nullptr));
  EXPECT_STREQ(title.szTitle, "通道03");  // a slot nobody named
  EXPECT_FALSE(CLIENT_GetConfig(login, NET_EM_CFG_CHANNELTITLE, 8, &title, sizeof title, 5000, nullptr));
  // The size inside the record is checked separately from the length argument, which is still
  // right in this call.
  title.dwSize = 256;
  EXPECT_FALSE(CLIENT_GetConfig(login, NET_EM_CFG_CHANNELTITLE, 0, &title, sizeof title, 5000, nullptr));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_CHECK_DWSIZE);
}

TEST_F(DahuaSdkTest, RemoteChannelsListEveryCameraWithBoundedTexts) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  std::vector<DH_MATRIX_CAMERA_INFO> entries(8);
  // The 0xff fill leaves no terminators in the text fields, so the string comparisons below
  // succeed only if the call ends each text itself. It also makes an unwritten channel number read
  // as -1. The sizes must be set after the fill.
  for (DH_MATRIX_CAMERA_INFO& e : entries) {
    std::memset(&e, 0xff, sizeof e);
    e.dwSize = sizeof e;
    e.stuRemoteDevice.dwSize = sizeof e.stuRemoteDevice;
  }
  NET_IN_MATRIX_GET_CAMERAS in = {sizeof in};
  NET_OUT_MATRIX_GET_CAMERAS out;
  out.dwSize = sizeof out;
  out.pstuCameras = entries.data();
  out.nMaxCameraCount = static_cast<int>(entries.size());
  out.nRetCameraCount = -1;
  ASSERT_TRUE(CLIENT_MatrixGetCameras(login, &in, &out, 1000));
  ASSERT_EQ(out.nRetCameraCount, 3);
  const struct {
    int channel;
    BOOL enabled;
    const char* ip;
    const char* user;
    const char* password;
    int port;
    int protocol;
  } want[] = {
      {0, TRUE, "10.30.2.11", "admin", "LongPas", 37777, NET_REMOTE_PROTOCOL_DAHUA},
      {1, FALSE, "10.30.2.12", "operato", "x", 8000, NET_REMOTE_PROTOCOL_HIKVISION},
      {4, TRUE, "10.30.2.15", "", "", 554, NET_REMOTE_PROTOCOL_OWN},
  };
  for (int i = 0; i < 3; ++i) {
    const DH_MATRIX_CAMERA_INFO& e = entries[i];
    EXPECT_EQ(e.dwSize, sizeof e);
    EXPECT_EQ(e.nChannelID, want[i].channel);
    EXPECT_EQ(e.stuRemoteDevice.dwSize, sizeof e.stuRemoteDevice);
    EXPECT_EQ(e.stuRemoteDevice.bEnable, want[i].enabled);
    EXPECT_STREQ(e.stuRemoteDevice.szIp, want[i].ip);
    EXPECT_STREQ(e.stuRemoteDevice.szUser, want[i].user);
    EXPECT_STREQ(e.stuRemoteDevice.szPwd, want[i].password);
    EXPECT_EQ(e.stuRemoteDevice.nPort, want[i].port);
    EXPECT_EQ(e.stuRemoteDevice.emProtocol, want[i].protocol);
  }
  EXPECT_EQ(entries[3].nChannelID, -1);  // untouched

  // Too little room is not an error: the call succeeds and reports only as many cameras as were
  // written.
  out.nMaxCameraCount = 1;
  ASSERT_TRUE(CLIENT_MatrixGetCameras(login, &in, &out, 1000));
  EXPECT_EQ(out.nRetCameraCount, 1);
  // Every entry within the stated capacity needs a valid size. Raising the capacity to 2 brings
  // the spoiled second entry into play.
  entries[1].stuRemoteDevice.dwSize = 16;
  out.nMaxCameraCount = 2;
  EXPECT_FALSE(CLIENT_MatrixGetCameras(login, &in, &out, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_CHECK_DWSIZE);
}

TEST_F(DahuaSdkTest, RecordStatesReadAndSetOneBytePerChannel) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  // One byte more than the channel count, so the returned length of 8 must come from the device
  // and not from the buffer's size.
  std::vector<char> states(9, 0x7f);
  int length = 0;
  ASSERT_TRUE(CLIENT_QueryRecordState(login, states.data(), 9, &length, 1000));
  ASSERT_EQ(length, 8);
  // A state of 0 is off, 1 is manual and 2 is by schedule. The first camera follows its schedule,
  // the second is manual, and the third, in slot 4 counted from 0, is off. Slots without a camera
  // also read 0.
  EXPECT_EQ(std::vector<char>(states.begin(), states.begin() + 8), (std::vector<char>{2, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(CLIENT_QueryRecordState(login, states.data(), 7, &length, 1000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_INSUFFICIENT_BUFFER);

  // The byte at index 4 belongs to camera number 5, which is the third entry in the device's
  // vector. That is why channels[2] turns manual below.
  states = {0, 2, 0, 0, 1, 0, 0, 0};
  ASSERT_TRUE(CLIENT_SetupRecordState(login, states.data(), 8));
  devsim::Device d = Device();
  EXPECT_EQ(d.channels[0].recordMode, devsim::RecordMode::kOff);
  EXPECT_EQ(d.channels[1].recordMode, devsim::RecordMode::kSchedule);
  EXPECT_EQ(d.channels[2].recordMode, devsim::RecordMode::kManual);

  // A slot without a camera cannot record, a short list does not name every channel, and a
  // state beyond "by schedule" means nothing: none of them changes anything.
  const std::vector<std::vector<char>> refused = {{2, 2, 0, 2, 1, 0, 0, 0}, {2, 2, 0}, {0, 3, 0, 0, 1, 0, 0, 0}};
  for (std::vector<char> bad : refused) {
    EXPECT_FALSE(CLIENT_SetupRecordState(login, bad.data(), static_cast<int>(bad.size())));
    EXPECT_EQ(Device().channels[0].recordMode, devsim::RecordMode::kOff);
  }
}

TEST_F(DahuaSdkTest, RecordPlanTravelsAsTextDaysFromSundayAndKeepsWhatTheModelCannot) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  const std::string text = GetConfig(login, CFG_CMD_RECORD, 0);
  ASSERT_FALSE(text.empty());
  DH_CFG_RECORD_INFO record;
  ASSERT_TRUE(CLIENT_ParseData(CFG_CMD_RECORD, text.c_str(), &record, sizeof record, nullptr));
  EXPECT_EQ(record.nChannelID, 0);
  // SDK day d is device day (d + 6) % 7: Sunday 0 becomes 6, Monday 1 becomes 0 and Saturday 6
  // becomes 5. Mixing the two orders shifts the plan by a day without any error.
  const DH_CFG_TIME_SECTION sunday = record.stuTimeSection[0][0];
  EXPECT_EQ(sunday.dwRecordMask, DH_CFG_MASK_ALARM);
  EXPECT_EQ(sunday.nBeginHour, 13);
  EXPECT_EQ(sunday.nEndHour, 24);
  const DH_CFG_TIME_SECTION monday = record.stuTimeSection[1][0];
  EXPECT_EQ(monday.dwRecordMask, DH_CFG_MASK_REGULAR);
  EXPECT_EQ(monday.nEndHour * 60 + monday.nEndMin, 12 * 60 + 30);
  EXPECT_EQ(record.stuTimeSection[1][1].dwRecordMask, 0);

  // The plan editor's save: three sections on Saturday, the rest of the record as read.
  for (int s = 0; s < DH_CFG_DAY_SECTIONS; ++s) record.stuTimeSection[6][s] = {};
  // The values are the mask, then the begin and end as hour, minute and second. The second
  // section, 10:00 to 11:30, is stored as 36000 to 41400.
  record.stuTimeSection[6][0] = {5, 7, 0, 0, 9, 0, 0};
  record.stuTimeSection[6][1] = {5, 10, 0, 0, 11, 30, 0};
  record.stuTimeSection[6][2] = {5, 14, 0, 0, 24, 0, 0};
  // The device model's schedule has no place for this value, so it can survive only in the stored
  // text. The comparison of the whole text after the save covers it.
  record.nPreRecTime = 6;
  std::vector<char> packed(DH_CFG_TEXT_BUFFER, 0);
  ASSERT_TRUE(CLIENT_PacketData(CFG_CMD_RECORD, &record, sizeof record, packed.data(), DH_CFG_TEXT_BUFFER));
  ASSERT_TRUE(SetConfig(login, CFG_CMD_RECORD, 0, packed.data()));
  const devsim::Device saved = Device();
  const devsim::DaySchedule& saturday = saved.channels[0].recordSchedule.days[5];
  ASSERT_EQ(saturday.segments.size(), 3u);
  EXPECT_EQ(saturday.segments[1].start, 10 * 3600);
  EXPECT_EQ(saturday.segments[2].end, 86400);
  EXPECT_EQ(saturday.segments[0].type, 5);
  EXPECT_EQ(GetConfig(login, CFG_CMD_RECORD, 0), packed.data());

  // What the device does not take leaves it as it was.
  DH_CFG_RECORD_INFO bad = record;
  // Begins at 10:00 and ends at 09:00. Packing still succeeds, so the refusal comes when the
  // setting is sent. Day 3 is Wednesday, device day 2, which must stay empty.
  bad.stuTimeSection[3][0] = {1, 10, 0, 0, 9, 0, 0};
  ASSERT_TRUE(CLIENT_PacketData(CFG_CMD_RECORD, &bad, sizeof bad, packed.data(), DH_CFG_TEXT_BUFFER));
  EXPECT_FALSE(SetConfig(login, CFG_CMD_RECORD, 0, packed.data()));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_SETCFG);
  // Text broken off in the middle must be refused whole, like the reversed section above.
  EXPECT_FALSE(SetConfig(login, CFG_CMD_RECORD, 0, "{\"Channel\":"));
  EXPECT_TRUE(Device().channels[0].recordSchedule.days[2].segments.empty());
  EXPECT_FALSE(SetConfig(login, CFG_CMD_RECORD, 2, "{}"));  // a slot without a camera
  EXPECT_TRUE(GetConfig(login, "Encode", 0).empty());
  EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED);
}

TEST_F(DahuaSdkTest, MotionDetectionSavedAsTheSmartEventTabDoesReachesTheDevice) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  const std::string text = GetConfig(login, CFG_CMD_MOTIONDETECT, 0);
  auto motion = std::make_unique<DH_CFG_MOTION_INFO>();
  ASSERT_TRUE(CLIENT_ParseData(CFG_CMD_MOTIONDETECT, text.c_str(), motion.get(), sizeof *motion, nullptr));
  EXPECT_EQ(motion->bEnable, 1);
  EXPECT_EQ(motion->nSenseLevel, 40);
  EXPECT_EQ(motion->byTipEnable, 1);
  EXPECT_EQ(motion->byUploadEnable, 0);
  EXPECT_EQ(motion->stuTimeSection[2][0].nEndHour, 24);  // Tuesday
  EXPECT_EQ(motion->nMotionRow, 18);
  EXPECT_EQ(motion->nMotionCol, 22);
  EXPECT_EQ(motion->byRegion[0][1], 1);
  EXPECT_EQ(motion->byRegion[0][2], 0);

  // Schedule of Sunday with mask 1, then the links and the whole grid.
  for (int s = 0; s < DH_CFG_DAY_SECTIONS; ++s) motion->stuTimeSection[0][s] = {};
  // Covers 08:00 to 18:00 on Sunday, which the device keeps as day 6 ending at 64800 seconds.
  motion->stuTimeSection[0][0] = {1, 8, 0, 0, 18, 0, 0};
  motion->byRecordEnable = 1;
  motion->nRecordChannels[0] = 1;
  motion->bySnapshotEnable = 1;
  motion->nRecordLatch = 30;
  motion->nEventLatch = 60;
  for (int r = 0; r < motion->nMotionRow; ++r) {
    for (int c = 0; c < motion->nMotionCol; ++c) motion->byRegion[r][c] = 1;
  }
  std::vector<char> packed(DH_CFG_TEXT_BUFFER, 0);
  ASSERT_TRUE(CLIENT_PacketData(CFG_CMD_MOTIONDETECT, motion.get(), sizeof *motion, packed.data(),
                                DH_CFG_TEXT_BUFFER));
  ASSERT_TRUE(SetConfig(login, CFG_CMD_MOTIONDETECT, 0, packed.data()));
  const devsim::Device saved = Device();
  const devsim::EventSetup& e = saved.channels[0].events.at("motion");
  EXPECT_TRUE(e.enabled);
  ASSERT_EQ(e.grid.size(), 18u);
  // All 22 columns of the last row are set, so the mask is 22 one bits, 4194303. Checking row 17
  // shows that the whole grid arrived and not just its start.
  EXPECT_EQ(e.grid[17], (1u << 22) - 1);
  ASSERT_EQ(e.schedule.days[6].segments.size(), 1u);  // Sunday, Monday-first
  EXPECT_EQ(e.schedule.days[6].segments[0].end, 18 * 3600);
  EXPECT_EQ(GetConfig(login, CFG_CMD_MOTIONDETECT, 0), packed.data());

  // A watched cell outside the grid, or a sensitivity past 100, is not taken.
  motion->byRegion[20][0] = 1;
  ASSERT_TRUE(CLIENT_PacketData(CFG_CMD_MOTIONDETECT, motion.get(), sizeof *motion, packed.data(),
                                DH_CFG_TEXT_BUFFER));
  EXPECT_FALSE(SetConfig(login, CFG_CMD_MOTIONDETECT, 0, packed.data()));
  motion->byRegion[20][0] = 0;
  motion->nSenseLevel = 101;
  ASSERT_TRUE(CLIENT_PacketData(CFG_CMD_MOTIONDETECT, motion.get(), sizeof *motion, packed.data(),
                                DH_CFG_TEXT_BUFFER));
  EXPECT_FALSE(SetConfig(login, CFG_CMD_MOTIONDETECT, 0, packed.data()));
  EXPECT_EQ(Device().channels[0].events.at("motion").sensitivity, 40);

  // A channel without motion detection set up reads as switched off with the device's grid.
  ASSERT_TRUE(CLIENT_ParseData(CFG_CMD_MOTIONDETECT, GetConfig(login, CFG_CMD_MOTIONDETECT, 1).c_str(), motion.get(),
                               sizeof *motion, nullptr));
  // The record still held the first channel's edited values, enabled and with sensitivity 101, so
  // these results show that parsing replaced them.
  EXPECT_EQ(motion->bEnable, 0);
  EXPECT_EQ(motion->nChannelID, 1);
  EXPECT_EQ(motion->nMotionRow, 18);
  EXPECT_EQ(motion->nMotionCol, 22);
}

TEST_F(DahuaSdkTest, DeviceLogComesInSlicesWithAlarmContexts) {
  devsim::Device d = Recorder();
  // Together with the recorder's two alarms this makes 249 alarm entries, enough to need three
  // slices.
  for (int i = 0; i < 247; ++i) {
    d.log.push_back({At("2024-05-07 10:00:00"), devsim::LogKind::kAlarm, "motion", true, 2, "", ""});
  }
  Network::Get().Reset({d});
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  QUERY_DEVICE_LOG_PARAM q;
  std::memset(&q, 0, sizeof q);
  q.emLogType = DHLOG_ALARM;
  q.stuStartTime = {2024, 5, 6, 0, 0, 0};
  q.stuEndTime = {2024, 5, 7, 23, 59, 59};
  q.nLogStuType = DH_LOG_ITEM_EXTENDED;
  std::vector<char> buffer(1024 * sizeof(DH_DEVICE_LOG_ITEM_EX));
  const struct {
    int from, to, count;
  } slices[] = {{0, 100, 101}, {101, 200, 100}, {201, 300, 48}};
  for (const auto& s : slices) {
    q.nStartNum = s.from;
    q.nEndNum = s.to;
    int count = -1;
    ASSERT_TRUE(CLIENT_QueryDeviceLog(login, &q, buffer.data(), static_cast<int>(buffer.size()), &count, 3000));
    EXPECT_EQ(count, s.count) << s.from;
  }
  q.nStartNum = 0;
  q.nEndNum = 100;
  int count = 0;
  ASSERT_TRUE(CLIENT_QueryDeviceLog(login, &q, buffer.data(), static_cast<int>(buffer.size()), &count, 3000));
  DH_DEVICE_LOG_ITEM_EX first, second;
  // Records lie back to back in a plain byte buffer, so they are copied out instead of being read
  // through a cast pointer, which would depend on alignment.
  std::memcpy(&first, buffer.data(), sizeof first);
  std::memcpy(&second, buffer.data() + sizeof first, sizeof second);
  EXPECT_EQ(first.nLogType, DHLOG_ALARM);
  // The text carries the kind of alarm and the channel, here 3. The second entry has its start
  // flag off, so its text says that the alarm ended.
  EXPECT_STREQ(first.szLogContext, "<动态检测: 3>");
  EXPECT_STREQ(second.szLogContext, "<警戒线结束: 1>");
  // The time is packed into 32 bits: six each for second and minute, five each for hour and day,
  // four for the month, and the years since 2000 on top. For this entry that gives 1632408325. The
  // shifts bind tighter than the mask, so no brackets are needed.
  const DWORD t = first.dwTime;  // 2024-05-06 09:12:05
  EXPECT_EQ(t & 63, 5u);
  EXPECT_EQ(t >> 6 & 63, 12u);
  EXPECT_EQ(t >> 12 & 31, 9u);
  EXPECT_EQ(t >> 17 & 31, 6u);
  EXPECT_EQ(t >> 22 & 15, 5u);
  EXPECT_EQ(t >> 26, 24u);

  // Operation entries alone, and a buffer that holds one record.
  q.emLogType = DHLOG_OPERATION;
  // The length has room for one whole record and five bytes more; the remainder must not be
  // counted as a record.
  ASSERT_TRUE(CLIENT_QueryDeviceLog(login, &q, buffer.data(), sizeof(DH_DEVICE_LOG_ITEM_EX) + 5, &count, 3000));
  EXPECT_EQ(count, 1);
  std::memcpy(&first, buffer.data(), sizeof first);
  EXPECT_STREQ(first.szOperator, "admin");
  EXPECT_STREQ(first.szLogContext, "登录");
  // The record layout has to be named in the query. With 0 it is refused although the buffer is
  // large enough.
  q.nLogStuType = 0;
  EXPECT_FALSE(CLIENT_QueryDeviceLog(login, &q, buffer.data(), static_cast<int>(buffer.size()), &count, 3000));
  EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED);
}

TEST_F(DahuaSdkTest, RecordingsOfADayComeAsFileRecordsAsFarAsTheyFit) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  NET_TIME from = {2024, 5, 6, 0, 0, 0}, to = {2024, 5, 6, 23, 59, 59};
  std::vector<NET_RECORDFILE_INFO> files(2000);
  int count = -1;
  char card[] = "";
  ASSERT_TRUE(CLIENT_QueryRecordFile(login, 0, DH_RECORD_ALL, &from, &to, card, files.data(),
                                     static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(files[0].filename, "/dav/2024-05-06/001/08.00.00-08.30.00.dav");
  EXPECT_EQ(files[0].ch, 0u);
  // The size is reported in units of 1024 bytes: the recording's 2048 * 1024 bytes come back as
  // 2048.
  EXPECT_EQ(files[0].size, 2048u);
  EXPECT_EQ(files[0].starttime.dwHour, 8u);
  EXPECT_EQ(files[0].endtime.dwMinute, 30u);
  EXPECT_EQ(files[1].endtime.dwDay, 7u);  // crosses midnight, found by the day it starts
  EXPECT_EQ(files[1].nRecordFileType, DH_RECORD_FILE_MOTION);
  EXPECT_EQ(files[1].bImportantRecID, 1);

  // Room for one record and a part of another gives one record and success. The caller gets no
  // error when more files exist than fit, so the buffer has to be large enough.
  ASSERT_TRUE(CLIENT_QueryRecordFile(login, 0, DH_RECORD_ALL, &from, &to, card, files.data(),
                                     static_cast<int>(sizeof files[0] + 100), &count, 5000, FALSE));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(CLIENT_QueryRecordFile(login, 1, DH_RECORD_MOTION, &from, &to, card, files.data(),
                                     static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  // The second channel has only an alarm recording that day. Finding nothing of the requested type
  // is a success with a count of 0, not a failure.
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(CLIENT_QueryRecordFile(login, 1, DH_RECORD_ALARM, &from, &to, card, files.data(),
                                     static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  EXPECT_EQ(count, 1);
  // 30 February does not exist, so the call is refused instead of moving the time to a nearby day.
  NET_TIME bad = {2024, 2, 30, 0, 0, 0};
  EXPECT_FALSE(CLIENT_QueryRecordFile(login, 0, DH_RECORD_ALL, &bad, &to, card, files.data(),
                                      static_cast<int>(files.size() * sizeof files[0]), &count, 5000, FALSE));
  EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(DahuaSdkTest, ADroppedDeviceFiresTheDisconnectCallbackOnAnSdkThread) {
  const LLONG login = Login("admin", "Dh@2024");
  ASSERT_GT(login, 0);
  ASSERT_TRUE(Network::Get().Drop(kAddress, kPort));
  // The callback comes from another thread, so the test has to wait for the report before reading
  // it.
  ASSERT_TRUE(disconnects_.WaitFor(1));
  {
    std::lock_guard<std::mutex> lock(disconnects_.mu);
    const Disconnects::Report& r = disconnects_.reports[0];
    EXPECT_EQ(r.login, login);
    EXPECT_EQ(r.address, kAddress);
    EXPECT_EQ(r.port, kPort);
    EXPECT_EQ(r.user, 42u);
    EXPECT_NE(r.thread, std::this_thread::get_id());
  }
  // The handle no longer reaches the device, and a logout gives it back.
  int length = 0;
  DH_DEV_ONLINE_STATE online;
  EXPECT_FALSE(CLIENT_QueryDevState(login, DH_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online), sizeof online,
                                    &length, 1000));
  // A dropped session gives a network error rather than an invalid handle, because the handle
  // stays known to the SDK until it is logged out.
  EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR);
  EXPECT_TRUE(CLIENT_Logout(login));

  // A reboot the SDK asks for ends the session the same way; the device answers again at once.
  const LLONG again = Login("admin", "Dh@2024");
  ASSERT_GT(again, 0);
  ASSERT_TRUE(CLIENT_RebootDev(again));
  // Waits for 2 because the report of the drop is still in the list; the reboot's own report is at
  // index 1.
  ASSERT_TRUE(disconnects_.WaitFor(2));
  // Only the reboot counts as a boot; the earlier drop of the connection does not.
  EXPECT_EQ(Network::Get().BootCount(kAddress, kPort), 1);
  EXPECT_GT(Login("admin", "Dh@2024"), 0);
  std::lock_guard<std::mutex> lock(disconnects_.mu);
  EXPECT_EQ(disconnects_.reports[1].login, again);
}

}  // namespace

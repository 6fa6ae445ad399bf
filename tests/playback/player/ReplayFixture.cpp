#include "tests/playback/player/ReplayFixture.h"

#include <cstring>

#include "platform/devsim/network.h"
#include "platform/display/video.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "live/player/LiveMessages.h"
#include "downloads/DownloadMessages.h"
#include "playback/player/ReplayMessages.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/videowindow/VideoWindow.h"

namespace replaytest {

using namespace DuiLib;

const mediapeer::Quads kOwnQuads = mediapeer::kQuadsA;
const mediapeer::Quads kHikQuads = mediapeer::kQuadsB;
const mediapeer::Quads kDahuaQuads{0xD02020, 0x2040E0, 0x20C040, 0xE0D020};  // red, blue, green, yellow

testing_support::TempDir* ReplayTest::media = nullptr;
std::string ReplayTest::clipBytes;

namespace {

constexpr char kHikAddress[] = "10.40.1.200";
constexpr char kDahuaAddress[] = "10.40.2.200";
constexpr int kHikPort = 8000;
constexpr int kDahuaPort = 37777;

devsim::DateTime At(const char* text) {
  devsim::DateTime t;
  EXPECT_TRUE(devsim::Parse(text, &t)) << text;
  return t;
}

std::vector<devsim::Device> Recorders(const std::string& folder) {
  devsim::Device hik;
  hik.brand = "hikvision";
  hik.address = kHikAddress;
  hik.port = kHikPort;
  hik.accounts = {{"admin", "Hik@2024"}};
  hik.ipChannelStart = 33;
  hik.ipChannelSlots = 8;
  devsim::Channel c;
  c.number = 33;
  c.ip = true;
  c.name = "Gate";
  hik.channels.push_back(c);
  devsim::Recording r;
  r.channel = 33;
  r.file = "ch33_20210304080000";
  r.start = At("2021-03-04 08:00:00");
  r.end = At("2021-03-04 08:00:04");
  r.media = folder + "/hik.ts";
  // The long recording the five-minute replay plays, over midnight.
  devsim::Recording night = r;
  night.file = "ch33_20210304235800";
  night.start = At("2021-03-04 23:58:00");
  night.end = At("2021-03-05 00:20:00");
  night.media = folder + "/night.ts";
  hik.recordings = {r, night};

  devsim::Device dahua;
  dahua.brand = "dahua";
  dahua.address = kDahuaAddress;
  dahua.port = kDahuaPort;
  dahua.accounts = {{"admin", "Dahua@2024"}};
  dahua.analogChannels = 0;
  dahua.ipChannelSlots = 4;
  devsim::Channel d;
  d.number = 1;
  d.ip = true;
  d.name = "Hall";
  dahua.channels.push_back(d);
  devsim::Recording dr;
  dr.channel = 1;
  dr.file = "dahua_ch1_0800";
  dr.start = At("2021-03-04 08:00:00");
  dr.end = At("2021-03-04 08:00:04");
  dr.media = folder + "/dahua.ts";
  dahua.recordings = {dr};
  return {hik, dahua};
}

NET_TIME NetTime(int y, int mo, int d, int h, int mi, int s) {
  return NET_TIME{static_cast<DWORD>(y), static_cast<DWORD>(mo), static_cast<DWORD>(d),
                  static_cast<DWORD>(h), static_cast<DWORD>(mi), static_cast<DWORD>(s)};
}

}  // namespace

void ReplayTest::SetUpTestSuite() {
  media = new testing_support::TempDir();
  struct {
    const char* name;
    mediapeer::Quads quads;
    const char* format;
  } clips[] = {{"own.mp4", kOwnQuads, "mp4"}, {"hik.ts", kHikQuads, "mpegts"}, {"dahua.ts", kDahuaQuads, "mpegts"}};
  for (const auto& c : clips) {
    mediapeer::Clip clip;
    clip.format = c.format;
    clip.quads = c.quads;
    clip.seconds = 4;
    if (!mediapeer::MakeClip(clip, media->file(c.name))) return;
  }
  // The five-minute replay's recording keeps playing while a test looks at it.
  mediapeer::Clip night;
  night.quads = kHikQuads;
  night.seconds = 20;
  night.audio = false;
  if (!mediapeer::MakeClip(night, media->file("night.ts"))) return;
  clipBytes = testing_support::ReadFile(media->file("own.mp4"));
}

void ReplayTest::TearDownTestSuite() {
  delete media;
  media = nullptr;
  clipBytes.clear();
}

void ReplayTest::SetUp() {
  ASSERT_FALSE(clipBytes.empty()) << "the ffmpeg tool could not make the test clips";
  SetUpLive(0);
  const std::string bytes = clipBytes;
  server.Route("GET", "/vod/own.mp4", [bytes](const fakeplatform::Request& r) {
    return fakeplatform::ByteRangeReply(r, bytes, "video/mp4");
  });
  devsim::Network::Get().Reset(Recorders(media->path()));
  ASSERT_TRUE(NET_DVR_Init());
  NET_DVR_DEVICEINFO_V30 info{};
  hikLogin = NET_DVR_Login_V30(kHikAddress, kHikPort, "admin", "Hik@2024", &info);
  ASSERT_GE(hikLogin, 0);
  ASSERT_TRUE(CLIENT_Init(nullptr, 0));
  NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in{};
  in.dwSize = sizeof in;
  std::strcpy(in.szIP, kDahuaAddress);
  in.nPort = kDahuaPort;
  std::strcpy(in.szUserName, "admin");
  std::strcpy(in.szPassword, "Dahua@2024");
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY out{};
  out.dwSize = sizeof out;
  dahuaLogin = CLIENT_LoginWithHighLevelSecurity(&in, &out);
  ASSERT_NE(dahuaLogin, 0);
  devsim::Network::Get().ClearCalls();

  main = display::test::CreateWindowForTest(L"main", RECT{0, 0, 1600, 900});
  wallWnd = display::test::CreateWindowForTest(
      L"wall", RECT{0, 0, 1500, 860}, main, [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        Heard h{msg, wParam, {}, {}, lParam};
        if (msg == WM_PLAYER_STOPPED) {
          h.text = TakeCameraIdText(lParam);
        } else if (msg == WM_DOWNLOAD_ADDTASK) {
          std::unique_ptr<ResourceInfo> record(reinterpret_cast<ResourceInfo*>(lParam));
          h.record = *record;
        } else if (msg != WM_REPLAY_VOLUME && msg != WM_PLAYER_DBLCLICK && msg != WM_PLAYER_FULLSCREEN_STATE) {
          return false;
        }
        heard.push_back(h);
        *result = 0;
        return true;
      });
  display::test::MoveMouse(main, POINT{5, 5});
}

void ReplayTest::TearDown() {
  for (auto& cell : cells) {
    if (::IsWindow(cell->GetHWND())) ::DestroyWindow(cell->GetHWND());
  }
  cells.clear();
  display::test::PumpUntilIdle();
  // Playbacks start and stop on the recorders' workers: all of them end before the SDKs do.
  WaitRecorderPlaybackWork();
  CLIENT_Cleanup();
  NET_DVR_Cleanup();
  devsim::Network::Get().Reset({});
  LivePlatformTest::TearDown();
}

CReplayPlayer* ReplayTest::MakeCell(RECT rc) {
  auto cell = std::make_unique<CReplayPlayer>(rc.left, rc.top, rc.right, rc.bottom);
  cell->Create(wallWnd, L"录像播放器", WS_CHILD | WS_VISIBLE, 0);
  ::SetWindowPos(cell->GetHWND(), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER);
  cells.push_back(std::move(cell));
  return cells.back().get();
}

void ReplayTest::SlowRecorders(int ms) {
  devsim::Faults slow;
  slow.slowMs = ms;
  EXPECT_TRUE(devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow));
  EXPECT_TRUE(devsim::Network::Get().SetFaults(kDahuaAddress, kDahuaPort, slow));
}

bool ReplayTest::AwaitStart(CWrapperVlcWnd* cell) {
  CControlUI* loading = cell->PaintManager().FindControl(L"gif_loading");
  if (!loading) return false;
  return display::test::PumpUntil([&] { return !cell->IsPlaying || !loading->IsVisible(); }) && cell->IsPlaying;
}

ResourceInfo ReplayTest::OwnRecord() const {
  ResourceInfo r;
  r.HostKind = 1;
  r.ResID = "20210304-101-1";
  r.ResName = "数学(08-00~08-45)";
  r.CameraName = "一年级一班";
  r.CreatedTime = "2021-03-04 08:00:00";
  r.HttpUrl = base + "vod/own.mp4";
  return r;
}

ResourceInfo ReplayTest::HikRecord() const {
  ResourceInfo r;
  r.HostKind = 2;
  r.HostId = "7";
  r.HikKey = HikFile();
  r.LoginId = hikLogin;
  r.Channel = 33;
  r.CameraName = "Gate";
  r.AreaName = "North";
  r.StartTime = "2021/03/04/08:00:00";
  r.EndTime = "2021/03/04/08:00:04";
  return r;
}

ResourceInfo ReplayTest::DahuaRecord() const {
  ResourceInfo r;
  r.HostKind = 3;
  r.HostId = "8";
  r.DahuaKey = DahuaFile();
  r.DahuaLoginId = static_cast<int>(dahuaLogin);
  r.LoginId = static_cast<int>(dahuaLogin);
  r.DahuaCameraName = "Hall";
  r.CameraName = "Hall";
  r.AreaName = "South";
  r.StartTime = "2021/03/04/08:00";
  r.EndTime = "2021/03/04/08:00";
  NET_RECORDFILE_INFO file{};
  file.ch = 0;
  std::strcpy(file.filename, DahuaFile().c_str());
  file.starttime = NetTime(2021, 3, 4, 8, 0, 0);
  file.endtime = NetTime(2021, 3, 4, 8, 0, 4);
  std::memcpy(r.RecordFile.data(), &file, sizeof file);
  return r;
}

std::wstring ReplayTest::Text(CControlUI* control) { return control ? control->GetText().str() : L"<none>"; }

std::wstring ReplayTest::StatusText(CWrapperVlcWnd* cell) {
  CControlUI* label = cell->PaintManager().FindControl(L"lab_status");
  return label && label->IsVisible() ? label->GetText().str() : std::wstring();
}

CControlUI* ReplayTest::BarControl(CWrapperVlcWnd* cell, const wchar_t* name) {
  return cell->GetBar() ? cell->GetBar()->PaintManager().FindControl(name) : nullptr;
}

bool ReplayTest::AwaitPicture(CWrapperVlcWnd* cell, const mediapeer::Quads& q) {
  std::string seen;
  const bool ok =
      display::test::PumpUntil([&] { return videowindow::ShowsQuads(cell->GetHWND(), q, &seen); }, 30000);
  if (!ok) ADD_FAILURE() << "the cell shows " << seen;
  return ok;
}

std::vector<Heard> ReplayTest::HeardOf(UINT message) const {
  std::vector<Heard> out;
  for (const Heard& h : heard) {
    if (h.message == message) out.push_back(h);
  }
  return out;
}

std::vector<std::string> ReplayTest::TakeSdkCalls(const std::string& function) {
  std::vector<std::string> out;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == function) out.push_back(c.detail);
  }
  return out;
}

}  // namespace replaytest

// The download list and its rows against simulated Hikvision and Dahua recorders and a real FTP
// server on loopback: what runs when, what arrives on disk, what the rows show, and what a
// failure, a cancel, a pause and "打开" do.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "playback/DownloadList.h"
#include "playback/DownloadMessages.h"
#include "playback/DownloadOpen.h"
#include "playback/DownloadProgressUI.h"
#include "testing/ftppeer/FtpServer.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"

namespace t = display::test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

constexpr const char* kHikAddress = "127.20.1.200";
constexpr int kHikPort = 8000;
constexpr const char* kDahuaAddress = "127.20.2.200";
constexpr int kDahuaPort = 37777;

devsim::DateTime At(int hour, int minute, int second = 0) {
  devsim::DateTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 4;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

class DownloadListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_dir_ = new testing_support::TempDir();
    mediapeer::Clip clip;
    clip.seconds = 2;
    made_ = mediapeer::MakeClip(clip, media_dir_->file("rec.ts"));
    // Long enough a transfer (two seconds at a recorder's pace) to break off in the middle.
    WriteFile(media_dir_->file("big.ts"), std::string(8 << 20, 'b'));
  }
  static void TearDownTestSuite() { delete media_dir_; }
  static std::string Media() { return media_dir_->file("rec.ts"); }

  void SetUp() override {
    ASSERT_TRUE(made_) << ReadFile(Media() + ".log");
    DuiLib::CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
    win32::SetProgramDirForTesting(CommonTools::StringToWString(dir_.file("program")));
    std::filesystem::create_directories(dir_.file("program"));
    std::filesystem::create_directories(dir_.file("dl"));
    CommonTools::WriteConfigValue(L"SystemSetting", L"ReplaySavePath", CommonTools::StringToWString(dir_.file("dl")));
    devsim::Network::Get().Reset({HikRecorder(), DahuaRecorder()});
    ASSERT_TRUE(NET_DVR_Init());
    hik_ = NET_DVR_Login_V30(kHikAddress, kHikPort, "admin", "Hik@2024", nullptr);
    ASSERT_GE(hik_, 0) << NET_DVR_GetLastError();
    ASSERT_TRUE(CLIENT_Init(nullptr, 0));
    NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in{};
    in.dwSize = sizeof in;
    std::string(kDahuaAddress).copy(in.szIP, sizeof in.szIP - 1);
    in.nPort = kDahuaPort;
    std::string("admin").copy(in.szUserName, sizeof in.szUserName - 1);
    std::string("Dh@2024").copy(in.szPassword, sizeof in.szPassword - 1);
    NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY out{};
    out.dwSize = sizeof out;
    dahua_ = CLIENT_LoginWithHighLevelSecurity(&in, &out);
    ASSERT_GT(dahua_, 0);
    owner_ = t::CreateWindowForTest(L"wall", RECT{0, 0, 400, 300}, nullptr,
                                    [this](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                                      finished_ += m == WM_DOWNLOAD_FINISHED;
                                      return false;
                                    });
    list_ = std::make_unique<CDownloadList>();
    ASSERT_NE(list_->CreateList(owner_), nullptr);
  }
  void TearDown() override {
    list_.reset();
    NET_DVR_Cleanup();
    CLIENT_Cleanup();
    devsim::Network::Get().Reset({});
    win32::SetProgramDirForTesting(L"");
  }

  static devsim::Device HikRecorder() {
    devsim::Device d;
    d.brand = "hikvision";
    d.address = kHikAddress;
    d.port = kHikPort;
    d.accounts = {{"admin", "Hik@2024"}};
    d.ipChannelStart = 33;
    d.ipChannelSlots = 4;
    devsim::Channel c;
    c.number = 33;
    c.ip = true;
    c.name = "东门";
    d.channels = {c};
    for (int i = 0; i < 4; ++i) {
      devsim::Recording r;
      r.channel = 33;
      r.file = "ch33_0000" + std::to_string(i);
      r.start = At(8 + i, 0);
      r.end = At(8 + i, 10);
      r.media = Media();
      d.recordings.push_back(r);
    }
    devsim::Recording big = d.recordings[0];
    big.file = "ch33_big";
    big.media = media_dir_->file("big.ts");
    d.recordings.push_back(big);
    return d;
  }
  static devsim::Device DahuaRecorder() {
    devsim::Device d;
    d.brand = "dahua";
    d.address = kDahuaAddress;
    d.port = kDahuaPort;
    d.accounts = {{"admin", "Dh@2024"}};
    d.ipChannelSlots = 4;
    devsim::Channel c;
    c.number = 1;
    c.ip = true;
    d.channels = {c};
    devsim::Recording r;
    r.channel = 1;
    r.file = "08.05.00-08.15.00.dav";
    r.start = At(8, 5);
    r.end = At(8, 15);
    r.media = Media();
    d.recordings = {r};
    return d;
  }

  ResourceInfo HikFound(int i) const {
    ResourceInfo r;
    r.HostKind = 2;
    r.LoginId = hik_;
    r.HikKey = "ch33_0000" + std::to_string(i);
    r.StartTime = "2024/03/04/0" + std::to_string(8 + i) + ":00:00";
    r.EndTime = "2024/03/04/0" + std::to_string(8 + i) + ":10:00";
    r.Channel = 33;
    return r;
  }
  ResourceInfo DahuaFound() const {
    NET_TIME from{2024, 3, 4, 0, 0, 0}, to{2024, 3, 4, 23, 59, 59};
    NET_RECORDFILE_INFO files[4]{};
    int count = 0;
    EXPECT_TRUE(CLIENT_QueryRecordFile(dahua_, 0, DH_RECORD_ALL, &from, &to, nullptr, files, sizeof files, &count,
                                       5000, FALSE));
    EXPECT_EQ(count, 1);
    ResourceInfo r;
    r.HostKind = 3;
    r.LoginId = r.DahuaLoginId = static_cast<int>(dahua_);
    r.DahuaKey = files[0].filename;
    r.DahuaCameraName = "操场";
    r.StartTime = "2024/03/04/08:05";
    r.EndTime = "2024/03/04/08:15";
    std::memcpy(r.RecordFile.data(), &files[0], sizeof files[0]);
    return r;
  }
  ResourceInfo Ftp(const std::string& id, const std::string& remote) const {
    ResourceInfo r;
    r.HostKind = 1;
    r.ResID = id;
    r.ResName = "语文" + id;
    r.FtpUrl = "ftp://127.0.0.1:" + std::to_string(ftp_ ? ftp_->port() : 1) + remote + "$" +
               (ftp_ ? ftp_->options().user : "u") + "$" + (ftp_ ? ftp_->options().password : "p");
    return r;
  }
  void Serve(ftppeer::FtpServerOptions options = {}) {
    ftp_ = std::make_unique<ftppeer::FtpServer>(dir_.file("srv"), options);
    ASSERT_TRUE(ftp_->ok()) << ftp_->Log();
  }

  CDownloadProgressUI* RowNamed(const std::wstring& name) {
    for (CDownloadProgressUI* r : list_->CurrentRows()) {
      if (r->DisplayName() == name) return r;
    }
    return nullptr;
  }
  static std::wstring Text(CDownloadProgressUI* row) { return row ? row->Window()->ProgressText() : L"<none>"; }
  // Pumps, moving the virtual clock a poll at a time, until done holds.
  bool RunUntil(const std::function<bool()>& done) {
    return t::PumpUntil(
        [&] {
          if (done()) return true;
          t::AdvanceClock(CDownloadProgressWnd::kHikPollMs);
          return done();
        },
        30000);
  }
  static void Click(CDownloadProgressUI* row, const wchar_t* name) {
    DuiLib::CControlUI* c = row->Window()->PaintManager().FindControl(name);
    ASSERT_NE(c, nullptr);
    c->Activate();
    t::PumpUntilIdle();
  }

  t::Session session_;
  testing_support::TempDir dir_;
  LONG hik_ = -1;
  LLONG dahua_ = 0;
  HWND owner_ = nullptr;
  int finished_ = 0;
  std::unique_ptr<ftppeer::FtpServer> ftp_;
  std::unique_ptr<CDownloadList> list_;
  static testing_support::TempDir* media_dir_;
  static bool made_;
};
testing_support::TempDir* DownloadListTest::media_dir_ = nullptr;
bool DownloadListTest::made_ = false;

TEST_F(DownloadListTest, VendorDownloadsArriveWholeAndMoveToTheCompletedTab) {
  ResourceInfo byTime;
  byTime.RequestType = 1;
  byTime.HostKind = 2;
  byTime.LoginId = hik_;
  byTime.HikHandle = -1;
  byTime.CameraName = "东门";
  byTime.Channel = 33;
  byTime.StartTime = "2024-03-04 09:00";
  byTime.EndTime = "2024-03-04 09:10";
  byTime.HikKey = "&" + byTime.StartTime + "&" + byTime.EndTime;
  const ResourceInfo found = HikFound(0);
  const ResourceInfo dahua = DahuaFound();
  for (const ResourceInfo& r : {found, dahua, byTime}) list_->AddTask(r);
  EXPECT_EQ(list_->TaskCount(), 3u);
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 3; }));

  const std::string media = ReadFile(Media());
  EXPECT_EQ(ReadFile(dir_.file("dl/ch33_00000.mp4")), media);
  EXPECT_EQ(ReadFile(dir_.file("dl/操场_202403040805.dav")), media);
  EXPECT_EQ(ReadFile(dir_.file("dl/东门_20240304 09000910.mp4")), media);
  EXPECT_EQ(list_->TaskCount(), 0u);
  EXPECT_TRUE(list_->CurrentRows().empty());
  t::PumpUntilIdle();
  EXPECT_EQ(finished_, 3);
  for (CDownloadProgressUI* done : list_->CompletedRows()) {
    EXPECT_EQ(done->Window()->ProgressText(), L"下载完成");
    EXPECT_EQ(done->Window()->Action(), L"打开");
    EXPECT_EQ(done->TaskId(), 0);
  }
  // Finished, the same recording can be asked for again.
  EXPECT_FALSE(list_->HasTask(found));
  list_->AddTask(found);
  EXPECT_TRUE(list_->HasTask(found));
}

TEST_F(DownloadListTest, TwoRunPerFamilyTheRestWaitAndStartWhenOneEnds) {
  std::string file(3 << 20, 'x');
  WriteFile(dir_.file("srv/监控资源/一班/a.mp4"), file);
  ftppeer::FtpServerOptions slow;
  slow.rate = 1 << 20;
  Serve(slow);
  for (int i = 0; i < 3; ++i) list_->AddTask(HikFound(i));
  t::PumpUntilIdle();
  // An SDK task waits behind the two running; an FTP task starts beside it all the same.
  EXPECT_EQ(list_->Scheduler().RunningCount(TransferFamily::Sdk), 2);
  CDownloadProgressUI* third = list_->CurrentRows()[2];
  EXPECT_TRUE(list_->Scheduler().IsWaiting(third->Id()));
  EXPECT_EQ(Text(third), L"等待中...");
  list_->AddTask(Ftp("R1", "/监控资源/一班/a.mp4"));
  t::PumpUntilIdle();
  EXPECT_EQ(list_->Scheduler().RunningCount(TransferFamily::Ftp), 1);
  // A fourth SDK task queues behind the waiting one even once a slot is free.
  list_->AddTask(HikFound(3));
  t::PumpUntilIdle();
  CDownloadProgressUI* fourth = list_->CurrentRows()[4];
  EXPECT_TRUE(list_->Scheduler().IsWaiting(fourth->Id()));

  // The first two finish; the waiting ones start only after the recorder's settling time.
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() >= 1; }));
  EXPECT_EQ(third->SdkHandle(), -1);
  t::AdvanceClock(500);
  t::PumpUntilIdle();
  EXPECT_GE(third->SdkHandle(), 0);
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 5; }));
  EXPECT_EQ(ReadFile(dir_.file("dl/一班-语文R1")), file);
  EXPECT_EQ(list_->TaskCount(), 0u);
}

TEST_F(DownloadListTest, APausedFtpTaskGoesOnWhereItStoppedAndLeavesNoTail) {
  const std::string file(4 << 20, 'y');
  WriteFile(dir_.file("srv/监控资源/二班/b.mp4"), file);
  // An earlier, longer download of the same name: nothing of it may stay.
  WriteFile(dir_.file("dl/二班-语文R2"), std::string(6 << 20, 'z'));
  ftppeer::FtpServerOptions slow;
  slow.rate = 2 << 20;
  Serve(slow);
  list_->AddTask(Ftp("R2", "/监控资源/二班/b.mp4"));
  t::PumpUntilIdle();
  CDownloadProgressUI* row = list_->CurrentRows()[0];
  ASSERT_TRUE(t::PumpUntil([&] { return Text(row).find(L"下载中:1MB/4MB") == 0; }));
  EXPECT_EQ(row->Window()->Action(), L"停止");
  Click(row, L"btn_Cancel");
  EXPECT_EQ(row->Window()->Action(), L"下载");
  EXPECT_TRUE(list_->Scheduler().IsWaiting(row->Id()));
  Click(row, L"btn_Cancel");
  EXPECT_EQ(row->Window()->Action(), L"停止");
  EXPECT_TRUE(list_->Scheduler().IsRunning(row->Id()));
  ASSERT_TRUE(t::PumpUntil([&] { return list_->CompletedRows().size() == 1; }, 30000));
  EXPECT_EQ(ReadFile(dir_.file("dl/二班-语文R2")), file);
}

TEST_F(DownloadListTest, FailuresStayOnTheirRowAndFreeTheirSlot) {
  std::filesystem::create_directories(dir_.file("srv"));
  Serve();
  struct Case {
    ResourceInfo record;
    std::wstring text;
  } cases[] = {
      {Ftp("R3", "/监控资源/三班/none.mp4"), L"无法建立连接，下载失败!"},
      {[] {
         ResourceInfo r;
         r.HostKind = 1;
         r.ResID = "R4";
         r.ResName = "语文R4";
         r.FtpUrl = "ftp://127.0.0.1:21/监控资源/a.mp4";  // no account
         return r;
       }(),
       L"无法建立连接，下载失败!"},
  };
  for (const Case& c : cases) list_->AddTask(c.record);
  ResourceInfo gone = HikFound(0);
  gone.HikKey = "ch33_missing";
  list_->AddTask(gone);
  list_->AddTask(HikFound(1));
  list_->AddTask(HikFound(2));
  t::PumpUntilIdle();
  std::vector<CDownloadProgressUI*> rows = list_->CurrentRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(Text(rows[0]), cases[0].text);
  EXPECT_EQ(Text(rows[1]), cases[1].text);
  // The recorder refused the missing file: its slot went to the task waiting behind it.
  EXPECT_EQ(Text(rows[2]), L"下载失败!");
  EXPECT_FALSE(list_->Scheduler().IsRunning(rows[2]->Id()));
  EXPECT_TRUE(list_->Scheduler().IsRunning(rows[4]->Id()));
  EXPECT_EQ(list_->TaskCount(), 5u);
  // Failed rows stay until cancelled; then the task may be asked for again.
  Click(rows[0], L"Btn_CancelDownLoad");
  EXPECT_EQ(list_->TaskCount(), 4u);
  EXPECT_FALSE(list_->HasTask(cases[0].record));
  EXPECT_EQ(finished_, 1);
}

TEST_F(DownloadListTest, ABrokenVendorTransferEndsWithItsTextInsteadOfWaitingForever) {
  ResourceInfo big = HikFound(0);
  big.HikKey = "ch33_big";
  list_->AddTask(big);
  t::PumpUntilIdle();
  CDownloadProgressUI* row = list_->CurrentRows()[0];
  ASSERT_GE(row->SdkHandle(), 0);
  // The recorder drops its connection: the transfer breaks off.
  ASSERT_TRUE(devsim::Network::Get().Drop(kHikAddress, kHikPort));
  ASSERT_TRUE(RunUntil([&] { return Text(row) == L"下载失败!"; }));
  EXPECT_EQ(list_->Scheduler().RunningCount(TransferFamily::Sdk), 0);
}

TEST_F(DownloadListTest, DuplicatesCancelsAndStaleMessagesChangeNothing) {
  list_->AddTask(HikFound(0));
  list_->AddTask(HikFound(0));
  // A sender's heap copy is taken and freed by the list.
  PostMessageW(list_->GetHWND(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(new ResourceInfo(HikFound(1))));
  t::PumpUntilIdle();
  ASSERT_EQ(list_->CurrentRows().size(), 2u);
  const int first = list_->CurrentRows()[0]->Id();
  Click(list_->CurrentRows()[0], L"Btn_CancelDownLoad");
  EXPECT_EQ(list_->CurrentRows().size(), 1u);
  EXPECT_FALSE(list_->HasTask(HikFound(0)));
  // Messages that name a row which is gone find nothing.
  for (UINT m : {WM_DOWNLOAD_DONE, WM_DOWNLOAD_CANCEL, WM_DOWNLOAD_START, WM_DOWNLOAD_RESUME}) {
    PostMessageW(list_->GetHWND(), m, 0, first);
  }
  list_->RemoveAllTasks();
  PostMessageW(list_->GetHWND(), WM_DOWNLOAD_DONE, 0, first + 1);
  t::PumpUntilIdle();
  EXPECT_EQ(list_->TaskCount(), 0u);
  EXPECT_TRUE(list_->CurrentRows().empty());
  EXPECT_TRUE(list_->CompletedRows().empty());
}

TEST_F(DownloadListTest, OpenHandsOneArgumentToTheOpenerAndOnlyRecordingsDirectly) {
  std::vector<std::vector<std::string>> started;
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return true;
  });
  const std::string dl = dir_.file("dl");
  struct Case {
    std::string file;
    std::string opened;
  } cases[] = {
      {dl + "/a b;$(x).MP4", dl + "/a b;$(x).MP4"},
      {dl + "/c.dav", dl + "/c.dav"},
      {dl + "/一班-语文", dl},
      {dl + "/run.sh", dl},
  };
  for (const Case& c : cases) {
    started.clear();
    EXPECT_TRUE(OpenDownloadedFile(c.file));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.opened})) << c.file;
  }
  // A completed row's "打开" opens its file and pulls the list up.
  list_->AddTask(HikFound(0));
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 1; }));
  list_->Toggle();
  started.clear();
  Click(list_->CompletedRows()[0], L"btn_Cancel");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", dl + "/ch33_00000.mp4"}));
  EXPECT_FALSE(list_->IsShown());
  win32::SetProcessRunnerForTesting(nullptr);
}

TEST_F(DownloadListTest, TheListSlidesDownFromTheTopAndBackUp) {
  list_->Toggle();
  EXPECT_TRUE(::IsWindowVisible(list_->GetHWND()));
  t::AdvanceClock(20 * 12);
  RECT rc{};
  ::GetWindowRect(list_->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 1280);  // a 1920 pixels wide screen
  EXPECT_EQ(rc.top, 130);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(rc.bottom - rc.top, 310);
  // The list's own close button pulls it up.
  DuiLib::CControlUI* close = list_->m_PaintManager.FindControl(L"Btn_Cancel");
  ASSERT_NE(close, nullptr);
  close->Activate();
  t::AdvanceClock(20 * 12);
  EXPECT_EQ(list_->Height(), 0);
  EXPECT_FALSE(::IsWindowVisible(list_->GetHWND()));
}

TEST_F(DownloadListTest, Picture) {
  const std::string file(8 << 20, 'p');
  WriteFile(dir_.file("srv/监控资源/三班/c.mp4"), file);
  WriteFile(dir_.file("srv/监控资源/四班/d.mp4"), file);
  ftppeer::FtpServerOptions slow;
  slow.rate = 1 << 20;
  Serve(slow);
  list_->AddTask(HikFound(0));
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 1; }));
  list_->AddTask(Ftp("R5", "/监控资源/三班/c.mp4"));
  list_->AddTask(Ftp("R6", "/监控资源/四班/d.mp4"));
  t::PumpUntilIdle();
  std::vector<CDownloadProgressUI*> rows = list_->CurrentRows();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(t::PumpUntil([&] { return Text(rows[1]).find(L"下载中:1MB") == 0; }));
  Click(rows[1], L"btn_Cancel");
  ASSERT_TRUE(t::PumpUntil([&] { return Text(rows[0]).find(L"下载中:2MB") == 0; }));
  list_->Toggle();
  t::AdvanceClock(20 * 12);
  t::PumpUntilIdle();
  EXPECT_TRUE(t::SaveScreenshot(list_->GetHWND(), "download_list_current.png"));
  auto* done = list_->m_PaintManager.FindControl(L"opt_done_task");
  ASSERT_NE(done, nullptr);
  done->Activate();
  t::PumpUntilIdle();
  EXPECT_TRUE(t::SaveScreenshot(list_->GetHWND(), "download_list_completed.png"));
}

}  // namespace

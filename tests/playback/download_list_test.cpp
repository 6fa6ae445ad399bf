// The download list and its rows against simulated Hikvision and Dahua recorders and a real FTP
// server on loopback: what runs when, what arrives on disk, what the rows show, and what a
// failure, a cancel, a pause and "打开" do.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "platform/devsim/network.h"
#include "platform/display/test_api.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/module.h"
#include "ui/windows/SmallWindows.h"
#include "platform/win32/message.h"
#include "platform/win32/shell.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "downloads/DownloadList.h"
#include "downloads/DownloadMessages.h"
#include "downloads/DownloadOpen.h"
#include "downloads/DownloadProgressUI.h"
#include "testing/ftppeer/FtpServer.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "testing/uiscript/UiScript.h"

namespace t = display::test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Address and port together name a simulated recorder. The device definitions, the logins, Drop
// and SessionCount have to agree on them.
constexpr const char* kHikAddress = "127.20.1.200";
constexpr int kHikPort = 8000;
constexpr const char* kDahuaAddress = "127.20.2.200";
constexpr int kDahuaPort = 37777;

// Times of day on 4 March 2024, the day the requests below ask for.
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

// Each test gets its own temporary folder, two simulated recorders with a login to each, and a
// list owned by a window that counts finished messages. Tests add records, then pump messages and
// move the virtual clock until the rows, the scheduler and the files on disk reach the expected
// state. The media clip is made once and shared by the suite.
class DownloadListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_dir_ = new testing_support::TempDir();
    mediapeer::Clip clip;
    clip.seconds = 2;
    // Only the result is kept here. SetUp asserts it, so a failed clip fails each test with the
    // clip's log as the reason.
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
    // The recorders have to exist before the logins below can reach them.
    devsim::Network::Get().Reset({HikRecorder(), DahuaRecorder()});
    ASSERT_TRUE(NET_DVR_Init());
    hik_ = NET_DVR_Login_V30(kHikAddress, kHikPort, "admin", "Hik@2024", nullptr);
    // HCNetSDK reports a failed login as -1, so 0 is a valid handle here, while the other SDK
    // returns 0 for failure and is checked with greater than zero.
    ASSERT_GE(hik_, 0) << NET_DVR_GetLastError();
    ASSERT_TRUE(CLIENT_Init(nullptr, 0));
    NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in{};
    // Both the input and the output structure have to state their size before the call; the SDK
    // reads it to tell which layout the caller was built with.
    in.dwSize = sizeof in;
    // std::string::copy adds no terminator. Copying at most size - 1 characters into a zeroed
    // structure keeps the last byte as the end of the string.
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
                                      // Adds 1 for a finished message and 0 for others. Returning
                                      // false leaves the message unconsumed, so this only counts.
                                      finished_ += m == WM_DOWNLOAD_FINISHED;
                                      return false;
                                    });
    list_ = std::make_unique<CDownloadList>();
    ASSERT_NE(list_->CreateList(owner_), nullptr);
  }
  void TearDown() override {
    // The list goes first, while both SDKs are still initialised and the recorders still exist,
    // since its rows may hold running transfers.
    list_.reset();
    NET_DVR_Cleanup();
    CLIENT_Cleanup();
    devsim::Network::Get().Reset({});
    win32::SetProgramDirForTesting(L"");
  }

  // One IP channel with four recordings of ten minutes, an hour apart: 08:00 to 08:10, then 09:00
  // to 09:10 and so on. Their file names are the keys HikFound builds.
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
    // Same channel and time as the first recording, so only the file name tells the two apart.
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
    // The device counts channels from 1, while the query in DahuaFound passes 0 for the same
    // channel.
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

  // A record as a search would return it. For i = 1 the key is "ch33_00001" and the range 09:00:00
  // to 09:10:00. Calling it twice with one i gives equal records, which the duplicate checks rely
  // on.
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
  // Asks the simulated recorder for the whole day instead of making the record up, because the
  // request has to carry the SDK's own file description.
  ResourceInfo DahuaFound() const {
    NET_TIME from{2024, 3, 4, 0, 0, 0}, to{2024, 3, 4, 23, 59, 59};
    NET_RECORDFILE_INFO files[4]{};
    int count = 0;
    EXPECT_TRUE(CLIENT_QueryRecordFile(dahua_, 0, DH_RECORD_ALL, &from, &to, nullptr, files, sizeof files, &count,
                                       5000, FALSE));
    EXPECT_EQ(count, 1);
    ResourceInfo r;
    r.HostKind = 3;
    // The SDK's handle is wider than the record's fields, hence the cast. Both login fields get
    // it.
    r.LoginId = r.DahuaLoginId = static_cast<int>(dahua_);
    r.DahuaKey = files[0].filename;
    r.DahuaCameraName = "操场";
    r.StartTime = "2024/03/04/08:05";
    r.EndTime = "2024/03/04/08:15";
    // Kept as raw bytes, so RecordFile has to be at least as large as one NET_RECORDFILE_INFO.
    std::memcpy(r.RecordFile.data(), &files[0], sizeof files[0]);
    return r;
  }
  // The account travels in the URL as url$user$password, with the password last. Serve has to run
  // first for a reachable port and a matching account; without a server, placeholders fill the
  // three places.
  ResourceInfo Ftp(const std::string& id, const std::string& remote) const {
    ResourceInfo r;
    r.HostKind = 1;
    r.ResID = id;
    r.ResName = "语文" + id;
    r.FtpUrl = "ftp://127.0.0.1:" + std::to_string(ftp_ ? ftp_->port() : 1) + remote + "$" +
               (ftp_ ? ftp_->options().user : "u") + "$" + (ftp_ ? ftp_->options().password : "p");
    return r;
  }
  // Serves the srv folder of this test's directory. A failed assertion returns from this helper
  // only, not from the calling test.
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
  // Filters the network's call log by exact function name. The log grows until ClearCalls, so
  // clear it first when only later calls matter.
  static std::vector<devsim::Call> CallsOf(const std::string& function) {
    std::vector<devsim::Call> found;
    for (const devsim::Call& c : devsim::Network::Get().Calls()) {
      if (c.function == function) found.push_back(c);
    }
    return found;
  }
  static std::wstring Text(CDownloadProgressUI* row) { return row ? row->Window()->ProgressText() : L"<none>"; }
  // Pumps, moving the virtual clock a poll at a time, until done holds.
  bool RunUntil(const std::function<bool()>& done) {
    return t::PumpUntil(
        [&] {
          // Checked before the clock moves, so no time passes once the condition holds. The
          // settling-time check after a finished download depends on that.
          if (done()) return true;
          t::AdvanceClock(CDownloadProgressWnd::kHikPollMs);
          return done();
        },
        30000);
  }
  // The long Hikvision transfer, once its first bytes are on disk; null when it did not start.
  CDownloadProgressUI* StartBigHikDownload() {
    ResourceInfo big = HikFound(0);
    big.HikKey = "ch33_big";
    list_->AddTask(big);
    t::PumpUntilIdle();
    // Takes the first row, so the list has to be empty when this is called.
    CDownloadProgressUI* row = list_->CurrentRows()[0];
    EXPECT_GE(row->SdkHandle(), 0);
    // The handle is tested first, so a download that was refused returns at once instead of
    // pumping until the limit.
    const bool started =
        row->SdkHandle() >= 0 &&
        RunUntil([&] { return std::filesystem::exists(dir_.file("dl/ch33_big.mp4.part")); });
    EXPECT_TRUE(started) << "no part file";
    return started ? row : nullptr;
  }
  // Activates a row's button and pumps until what it posted has been handled. The row itself may
  // be gone afterwards, as after Btn_CancelDownLoad, so take what you need from it before. The
  // similarly named btn_Cancel is the action button, which stops, resumes or opens.
  static void Click(CDownloadProgressUI* row, const wchar_t* name) {
    DuiLib::CControlUI* c = row->Window()->PaintManager().FindControl(name);
    ASSERT_NE(c, nullptr);
    c->Activate();
    t::PumpUntilIdle();
  }

  // Members are destroyed in reverse order, so the session outlives the folder, the server and the
  // list.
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
  // A request for a time range has no file to name: RequestType is 1, and no SDK handle exists
  // yet.
  byTime.HikHandle = -1;
  byTime.CameraName = "东门";
  byTime.Channel = 33;
  byTime.StartTime = "2024-03-04 09:00";
  byTime.EndTime = "2024-03-04 09:10";
  // The recorder's ID would stand before the first '&'; it is empty here.
  byTime.HikKey = "&" + byTime.StartTime + "&" + byTime.EndTime;
  const ResourceInfo found = HikFound(0);
  const ResourceInfo dahua = DahuaFound();
  for (const ResourceInfo& r : {found, dahua, byTime}) list_->AddTask(r);
  EXPECT_EQ(list_->TaskCount(), 3u);
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 3; }));

  const std::string media = ReadFile(Media());
  EXPECT_EQ(ReadFile(dir_.file("dl/ch33_00000.mp4")), media);
  // Named by camera and start time with the separators dropped: 2024/03/04/08:05 becomes
  // 202403040805.
  EXPECT_EQ(ReadFile(dir_.file("dl/操场_202403040805.dav")), media);
  // A range is named by date, start and end: 09:00 and 09:10 on that day give "20240304 0900"
  // followed by "0910".
  EXPECT_EQ(ReadFile(dir_.file("dl/东门_20240304 09000910.mp4")), media);
  EXPECT_EQ(list_->TaskCount(), 0u);
  EXPECT_TRUE(list_->CurrentRows().empty());
  t::PumpUntilIdle();
  // The owner is told by message, so the queue has to be emptied before counting: one message for
  // each completed download.
  EXPECT_EQ(finished_, 3);
  for (CDownloadProgressUI* done : list_->CompletedRows()) {
    EXPECT_EQ(done->Window()->ProgressText(), L"下载完成");
    EXPECT_EQ(done->Window()->Action(), L"打开");
    EXPECT_EQ(done->TaskId(), 0);
  }
  // Finished, the same recording can be asked for again.
  EXPECT_FALSE(list_->HasTask(found));
  // A completed task no longer counts as a duplicate, unlike one still listed as current.
  list_->AddTask(found);
  EXPECT_TRUE(list_->HasTask(found));
}

TEST_F(DownloadListTest, TwoRunPerFamilyTheRestWaitAndStartWhenOneEnds) {
  std::string file(3 << 20, 'x');
  WriteFile(dir_.file("srv/监控资源/一班/a.mp4"), file);
  ftppeer::FtpServerOptions slow;
  // Three megabytes at this rate keep the FTP transfer running while the slots are looked at.
  slow.rate = 1 << 20;
  Serve(slow);
  for (int i = 0; i < 3; ++i) list_->AddTask(HikFound(i));
  t::PumpUntilIdle();
  // An SDK task waits behind the two running; an FTP task starts beside it all the same.
  EXPECT_EQ(list_->Scheduler().RunningCount(TransferFamily::Sdk), 2);
  // Rows keep the order in which they were added: index 2 is the third SDK task, 3 will be the FTP
  // task and 4 the fourth SDK task.
  CDownloadProgressUI* third = list_->CurrentRows()[2];
  EXPECT_TRUE(list_->Scheduler().IsWaiting(third->Id()));
  EXPECT_EQ(Text(third), L"等待中...");
  list_->AddTask(Ftp("R1", "/监控资源/一班/a.mp4"));
  // An FTP task does not start within AddTask, so its slot has to be waited for.
  ASSERT_TRUE(t::PumpUntil([&] { return list_->Scheduler().RunningCount(TransferFamily::Ftp) == 1; }));
  // A fourth SDK task queues behind the waiting one even once a slot is free.
  list_->AddTask(HikFound(3));
  t::PumpUntilIdle();
  CDownloadProgressUI* fourth = list_->CurrentRows()[4];
  EXPECT_TRUE(list_->Scheduler().IsWaiting(fourth->Id()));

  // The first two finish; the waiting ones start only after the recorder's settling time.
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() >= 1; }));
  // A slot is free now, yet the waiting task has no handle until the virtual clock has moved on.
  // 500 ms are enough for it to start.
  EXPECT_EQ(third->SdkHandle(), -1);
  t::AdvanceClock(500);
  t::PumpUntilIdle();
  EXPECT_GE(third->SdkHandle(), 0);
  // Four SDK tasks and the FTP one.
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 5; }));
  // An FTP file is named by its remote folder, a dash and the resource name. No extension is
  // added.
  EXPECT_EQ(ReadFile(dir_.file("dl/一班-语文R1")), file);
  EXPECT_EQ(list_->TaskCount(), 0u);
}

TEST_F(DownloadListTest, APausedFtpTaskSaysSoGoesOnWhereItStoppedAndLeavesACompletedFileAlone) {
  const std::string file(4 << 20, 'y');
  WriteFile(dir_.file("srv/监控资源/二班/b.mp4"), file);
  // An earlier download of the same name: it stays as it is, the new one takes another name.
  const std::string earlier(6 << 20, 'z');
  WriteFile(dir_.file("dl/二班-语文R2"), earlier);
  ftppeer::FtpServerOptions slow;
  slow.rate = 2 << 20;
  Serve(slow);
  list_->AddTask(Ftp("R2", "/监控资源/二班/b.mp4"));
  t::PumpUntilIdle();
  CDownloadProgressUI* row = list_->CurrentRows()[0];
  // Only the beginning is compared, as more text may follow the sizes. Waiting for the first
  // megabyte makes sure there is something to resume from.
  ASSERT_TRUE(t::PumpUntil([&] { return Text(row).find(L"下载中:1MB/4MB") == 0; }));
  EXPECT_EQ(row->Window()->Action(), L"停止");
  Click(row, L"btn_Cancel");
  EXPECT_EQ(row->Window()->Action(), L"下载");
  // The scheduler has no state of its own for a pause: a paused task counts as waiting and gives
  // up its slot.
  EXPECT_TRUE(list_->Scheduler().IsWaiting(row->Id()));
  // The button changes at once, but the text follows when the transfer has really stopped, so it
  // is waited for.
  ASSERT_TRUE(t::PumpUntil([&] { return Text(row).find(L"已暂停:1MB/4MB") == 0; })) << Text(row);
  // Meanwhile the file under its final name does not exist: only its part does.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("dl/二班-语文R2(2)")));
  // The taken name makes this task "(2)", and the data collects under that name plus ".part" until
  // the file is whole.
  EXPECT_TRUE(std::filesystem::exists(dir_.file("dl/二班-语文R2(2).part")));
  Click(row, L"btn_Cancel");
  EXPECT_EQ(row->Window()->Action(), L"停止");
  EXPECT_TRUE(list_->Scheduler().IsRunning(row->Id()));
  ASSERT_TRUE(t::PumpUntil([&] { return list_->CompletedRows().size() == 1; }, 30000));
  EXPECT_EQ(ReadFile(dir_.file("dl/二班-语文R2(2)")), file);
  EXPECT_EQ(ReadFile(dir_.file("dl/二班-语文R2")), earlier);
  // Once complete, the part has become the final file and nothing is left beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("dl/二班-语文R2(2).part")));
}

// Covers three FTP failures and one SDK failure. Each has to show its own text, remove its part
// file and leave the slot to the next task.
TEST_F(DownloadListTest, FailuresStayOnTheirRowWithTheirReasonAndFreeTheirSlot) {
  std::filesystem::create_directories(dir_.file("srv/监控资源/三班"));
  Serve();
  ResourceInfo noAccount;
  noAccount.HostKind = 1;
  noAccount.ResID = "R4";
  noAccount.ResName = "语文R4";
  // This URL has no account after it, so the text carries no reason in brackets.
  noAccount.FtpUrl = "ftp://127.0.0.1:21/监控资源/a.mp4";
  ResourceInfo wrongPassword = Ftp("R7", "/监控资源/三班/none.mp4");
  // The password is the last piece of the URL, so one more character makes it wrong.
  wrongPassword.FtpUrl += "x";
  ResourceInfo gone = HikFound(0);
  // No recording on the recorder has this name.
  gone.HikKey = "ch33_missing";
  struct Case {
    ResourceInfo record;
    std::wstring text;
  } cases[] = {
      {Ftp("R3", "/监控资源/三班/none.mp4"), L"无法建立连接，下载失败!(对方没有该录像)"},
      {noAccount, L"无法建立连接，下载失败!"},
      {wrongPassword, L"无法建立连接，下载失败!(对方拒绝连接或下载)"},
      {gone, L"下载失败!(对方没有该录像)"},
  };
  for (const Case& c : cases) list_->AddTask(c.record);
  list_->AddTask(HikFound(1));
  list_->AddTask(HikFound(2));
  // Rows 0 to 2 are FTP tasks. Rows 3 to 5 are SDK tasks, so row 5 is the one that has to wait for
  // a slot.
  std::vector<CDownloadProgressUI*> rows = list_->CurrentRows();
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(t::PumpUntil([&] { return Text(rows[i]) == cases[i].text; })) << i << ": " << Text(rows[i]);
    EXPECT_FALSE(std::filesystem::exists(rows[i]->PartFile())) << i;
  }
  // The recorder refused the missing file: its slot went to the task waiting behind it.
  EXPECT_FALSE(list_->Scheduler().IsRunning(rows[3]->Id()));
  EXPECT_TRUE(list_->Scheduler().IsRunning(rows[5]->Id()));
  // A failed task frees its slot but is still counted and still blocks a duplicate until its row
  // is cancelled.
  EXPECT_EQ(list_->TaskCount(), 6u);
  // Failed rows stay until cancelled; then the task may be asked for again.
  Click(rows[0], L"Btn_CancelDownLoad");
  EXPECT_EQ(list_->TaskCount(), 5u);
  EXPECT_FALSE(list_->HasTask(cases[0].record));
  // Four failures and one cancel give a single message, so a failed row does not notify the owner
  // the way each completion does.
  EXPECT_EQ(finished_, 1);
}

TEST_F(DownloadListTest, AMissingSaveFolderIsTheReasonGiven) {
  // The folder is changed after the list was created, so this also shows that the setting is read
  // for each new task and not once at creation.
  CommonTools::WriteConfigValue(L"SystemSetting", L"ReplaySavePath",
                                CommonTools::StringToWString(dir_.file("no-such-folder")));
  list_->AddTask(HikFound(0));
  CDownloadProgressUI* row = list_->CurrentRows()[0];
  EXPECT_TRUE(RunUntil([&] { return Text(row) == L"下载失败!(保存文件夹不存在)"; })) << Text(row);
}

TEST_F(DownloadListTest, ABrokenVendorTransferEndsWithItsReasonAndLeavesNoFileBehind) {
  // Returns with a part file already on disk, so the drop below hits a transfer that is under way.
  CDownloadProgressUI* row = StartBigHikDownload();
  ASSERT_NE(row, nullptr);
  // The recorder drops its connection: the transfer breaks off.
  ASSERT_TRUE(devsim::Network::Get().Drop(kHikAddress, kHikPort));
  ASSERT_TRUE(RunUntil([&] { return Text(row) == L"下载失败!(连接中断)"; })) << Text(row);
  // A broken transfer gives its slot back just like a completed one.
  EXPECT_EQ(list_->Scheduler().RunningCount(TransferFamily::Sdk), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("dl/ch33_big.mp4")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("dl/ch33_big.mp4.part")));
}

// A recorder saved again while a download runs over its login: the download goes on to its end
// over the old login, which is logged out then, and not before.
TEST_F(DownloadListTest, ARecorderSavedAgainKeepsTheLoginOfARunningDownloadUntilItEnds) {
  OtherVideoServer host;
  host.ID = "hik-saved-again";
  host.iBrand = 2;
  host.LoginID = hik_;
  // Stored before the download starts, so the recorder's entry holds this login when the transfer
  // begins to use it.
  StoreRecorderHost(host);
  CDownloadProgressUI* row = StartBigHikDownload();
  ASSERT_NE(row, nullptr);
  OtherVideoServer saved = host;
  // A second login to the same recorder: from here on it has two sessions.
  saved.LoginID = NET_DVR_Login_V30(kHikAddress, kHikPort, "admin", "Hik@2024", nullptr);
  ASSERT_GE(saved.LoginID, 0);
  devsim::Network::Get().ClearCalls();
  StoreRecorderHost(saved);
  // The case only means something while the transfer still runs; had it ended, the old login could
  // be released at once.
  ASSERT_TRUE(list_->CompletedRows().empty()) << "the transfer ended before the save";
  // True with no logout made: a login held by a running download is not pending, so this wait does
  // not block on it.
  EXPECT_TRUE(WaitForRecorderLogouts(5000));
  EXPECT_TRUE(CallsOf("NET_DVR_Logout").empty());
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 1; })) << Text(row);
  EXPECT_EQ(std::filesystem::file_size(dir_.file("dl/ch33_big.mp4")), 8u << 20);
  EXPECT_TRUE(WaitForRecorderLogouts(5000));
  const std::vector<devsim::Call> logouts = CallsOf("NET_DVR_Logout");
  ASSERT_EQ(logouts.size(), 1u);
  // It has to be the old login that ends, not the one just saved.
  EXPECT_NE(logouts[0].detail.find("login=" + std::to_string(hik_)), std::string::npos) << logouts[0].detail;
  // Two sessions less one logout: the new login stays open.
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 1);
  // The host map is not part of the fixture, so the entry is removed for the tests that follow.
  GetRecorderHostMap().erase(host.ID);
}

TEST_F(DownloadListTest, OneLessonOnTwoDaysAndOneFileNameOnTwoRecordersGiveWholeFilesOfTheirOwn) {
  // The platform names a lesson by its times only: two days of it share the room and the name.
  const std::string day1(300000, '1'), day2(200000, '2'), day3(100000, '3');
  WriteFile(dir_.file("srv/监控资源/一班/d1.mp4"), day1);
  WriteFile(dir_.file("srv/监控资源/一班/d2.mp4"), day2);
  WriteFile(dir_.file("srv/监控资源/一班/d3.mp4"), day3);
  Serve();
  // Room folder and lesson name are the same for every call, so all of them want one file name.
  // The id alone keeps them from being duplicates.
  auto lesson = [&](const std::string& id, const std::string& file) {
    ResourceInfo r = Ftp(id, "/监控资源/一班/" + file);
    r.ResName = "数学(08-00~08-45)";
    return r;
  };
  ResourceInfo first = HikFound(0), second = HikFound(0);
  // Both records have the same key, and the second would be dropped as a duplicate if the
  // recorders' ids did not differ.
  first.HostId = "7";
  second.HostId = "8";
  for (const ResourceInfo& r : {lesson("D1", "d1.mp4"), lesson("D2", "d2.mp4"), first, second}) list_->AddTask(r);
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 4; }));
  // A third day added once the others are on disk: a completed file is never written again.
  list_->AddTask(lesson("D3", "d3.mp4"));
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 5; }));
  const std::string name = dir_.file("dl/一班-数学(08-00~08-45)");
  EXPECT_EQ(ReadFile(name), day1);
  // The number goes at the very end here because the name has no extension; with one it goes in
  // front, as in ch33_00000(2).mp4. The plain name belongs to the task added first.
  EXPECT_EQ(ReadFile(name + "(2)"), day2);
  EXPECT_EQ(ReadFile(name + "(3)"), day3);
  const std::string media = ReadFile(Media());
  EXPECT_EQ(ReadFile(dir_.file("dl/ch33_00000.mp4")), media);
  EXPECT_EQ(ReadFile(dir_.file("dl/ch33_00000(2).mp4")), media);
  // Each row's "打开" names its own file.
  std::set<std::string> opened;
  // A set, so two rows naming the same file would make it smaller than the number of rows.
  for (CDownloadProgressUI* done : list_->CompletedRows()) opened.insert(done->LocalPath());
  EXPECT_EQ(opened.size(), 5u);
}

// The add must not block the window: the row first shows as waiting, and the connection is made
// without holding up the message queue.
TEST_F(DownloadListTest, AWaitingTaskOpensNothingAndAddingOneNeverWaitsOnTheServer) {
  WriteFile(dir_.file("srv/监控资源/五班/e.mp4"), std::string(100000, 'e'));
  ftppeer::FtpServerOptions slow;
  slow.replyDelayMs = 300;
  Serve(slow);
  // Stretches without a visit to the queue are measured on the real clock here.
  win32::UseVirtualClock(false, 0);
  // Below the server's reply delay of 300 ms, so waiting for even one answer on the window's
  // thread would count as a stall.
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  t::PumpUntilIdle();  // measured from this visit to the queue on
  list_->AddTask(Ftp("R8", "/监控资源/五班/e.mp4"));
  CDownloadProgressUI* row = list_->CurrentRows()[0];
  bool handled = false, startedThen = true;
  std::wstring textThen;
  // Queued behind whatever AddTask has posted, this records the row's state at the window's next
  // messages. The values are copied here because the row goes on changing.
  ASSERT_TRUE(win32::PostTask(list_->GetHWND(), [&] {
    handled = true;
    textThen = Text(row);
    startedThen = list_->Scheduler().IsRunning(row->Id());
  }));
  // The window takes its next message while the server still holds its answers.
  ASSERT_TRUE(t::PumpUntil([&] { return handled; }));
  EXPECT_EQ(textThen, L"等待中...");
  EXPECT_FALSE(startedThen);
  EXPECT_FALSE(std::filesystem::exists(row->PartFile()));
  PhotoFeedBackWindow toast;
  ASSERT_TRUE(toast.Create(GetDesktopWindow(), L"MyFeedBackWnd", 0x90880000, 0));
  // A global pointer to a local window: it has to be cleared before toast leaves the scope.
  FeedbackWindow = &toast;
  ASSERT_TRUE(t::PumpUntil([&] { return list_->CompletedRows().size() == 1; }, 30000));
  EXPECT_EQ(ReadFile(dir_.file("dl/五班-语文R8")), std::string(100000, 'e'));
  // The finished note keeps its words and says where the file is.
  DuiLib::CControlUI* note = toast.m_PaintManager.FindControl(L"lab_message");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetText().str(), L"语文R8 下载完毕! 保存在:" + CommonTools::StringToWString(dir_.file("dl")));
  FeedbackWindow = nullptr;
  // From the add to the end of the transfer the window never went a quarter second unpumped.
  EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  // A task cancelled while its server has not answered goes at once, leaving nothing.
  list_->AddTask(Ftp("R9", "/监控资源/五班/e.mp4"));
  CDownloadProgressUI* pending = list_->CurrentRows()[0];
  // Copied first, as the row is gone after the cancel.
  const std::string part = pending->PartFile();
  Click(pending, L"Btn_CancelDownLoad");
  EXPECT_TRUE(list_->CurrentRows().empty());
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(list_->TaskCount(), 0u);
}

// Run by the next test in a process of its own, which it kills mid-transfer.
TEST_F(DownloadListTest, DISABLED_DownloadUntilKilled) {
  const char* url = std::getenv("DOWNLOAD_KILL_URL");
  const char* folder = std::getenv("DOWNLOAD_KILL_FOLDER");
  // Without the two variables there is nothing to download, so running disabled tests by hand
  // skips this one.
  if (!url || !folder) GTEST_SKIP();
  CommonTools::WriteConfigValue(L"SystemSetting", L"ReplaySavePath", CommonTools::StringToWString(folder));
  ResourceInfo r;
  r.HostKind = 1;
  r.ResID = "K1";
  r.ResName = "语文K1";
  r.FtpUrl = url;
  list_->AddTask(r);
  // The condition is never true: this only keeps the transfer going until the process is killed,
  // with two minutes as the limit.
  t::PumpUntil([] { return false; }, 120000);
}

// The test binary starts itself again with a single test, waits until enough data has arrived,
// kills it and then inspects the folder it leaves. A file there is either a part or identical to
// the source.
TEST_F(DownloadListTest, AKilledProgramLeavesNoFileUnderItsFinalNameThatIsNotWhole) {
  const std::string file(6 << 20, 'k');
  WriteFile(dir_.file("srv/监控资源/六班/f.mp4"), file);
  ftppeer::FtpServerOptions slow;
  // Six megabytes at this rate leave ample time between the 2 MB mark and the end for the kill to
  // fall in the middle.
  slow.rate = 1 << 20;
  Serve(slow);
  const std::string folder = dir_.file("kill");
  std::filesystem::create_directories(folder);
  // Set only while the child starts. It inherits them, and unsetting them afterwards keeps them
  // from the rest of this process.
  setenv("DOWNLOAD_KILL_URL", Ftp("K1", "/监控资源/六班/f.mp4").FtpUrl.c_str(), 1);
  setenv("DOWNLOAD_KILL_FOLDER", folder.c_str(), 1);
  // /proc/self/exe is the running test binary. The extra flag is needed because the filter alone
  // would not run a disabled test.
  mediapeer::Child child({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                          "--gtest_filter=DownloadListTest.DISABLED_DownloadUntilKilled"},
                         dir_.file("child.log"));
  unsetenv("DOWNLOAD_KILL_URL");
  unsetenv("DOWNLOAD_KILL_FOLDER");
  ASSERT_TRUE(child.ok());
  // Killed once a good part of the file has arrived, whatever it is called.
  auto arrived = [&] {
    // With an error code the iterator does not throw when the folder cannot be opened; the loop is
    // then simply empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.is_regular_file() && entry.file_size() >= (2u << 20)) return true;
    }
    return false;
  };
  ASSERT_TRUE(child.WaitUntil(arrived)) << ReadFile(dir_.file("child.log"));
  // SIGKILL cannot be caught, so the child runs no cleanup and the folder stays as the transfer
  // left it.
  ASSERT_TRUE(child.Signal(SIGKILL));
  child.Wait(10000);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first because size() - 5 would wrap around for a shorter name.
    const bool part = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
    EXPECT_TRUE(part || ReadFile(entry.path().string()) == file) << name << " is not whole";
  }
}

TEST_F(DownloadListTest, DuplicatesCancelsAndStaleMessagesChangeNothing) {
  list_->AddTask(HikFound(0));
  // The same record again adds no second row, which is why two rows are expected after the third
  // add.
  list_->AddTask(HikFound(0));
  // A sender's heap copy is taken and freed by the list.
  PostMessageW(list_->GetHWND(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(new ResourceInfo(HikFound(1))));
  t::PumpUntilIdle();
  ASSERT_EQ(list_->CurrentRows().size(), 2u);
  // Read before the cancel, which removes the row.
  const int first = list_->CurrentRows()[0]->Id();
  Click(list_->CurrentRows()[0], L"Btn_CancelDownLoad");
  EXPECT_EQ(list_->CurrentRows().size(), 1u);
  EXPECT_FALSE(list_->HasTask(HikFound(0)));
  // Messages that name a row which is gone find nothing.
  for (UINT m : {WM_DOWNLOAD_DONE, WM_DOWNLOAD_CANCEL, WM_DOWNLOAD_START, WM_DOWNLOAD_RESUME}) {
    // Messages name a row by its id and not by a pointer, so one that arrives late finds no row
    // instead of a freed one.
    PostMessageW(list_->GetHWND(), m, 0, first);
  }
  list_->RemoveAllTasks();
  // Nothing is pumped between the loop and this line, so these messages are handled only once
  // RemoveAllTasks has emptied the list.
  PostMessageW(list_->GetHWND(), WM_DOWNLOAD_DONE, 0, first + 1);
  t::PumpUntilIdle();
  EXPECT_EQ(list_->TaskCount(), 0u);
  EXPECT_TRUE(list_->CurrentRows().empty());
  EXPECT_TRUE(list_->CompletedRows().empty());
}

TEST_F(DownloadListTest, OpenHandsOneArgumentToTheOpenerAndOnlyRecordingsDirectly) {
  std::vector<std::vector<std::string>> started;
  // Records the argument list instead of starting a program, so each case can check exactly what
  // would have been run.
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return true;
  });
  const std::string dl = dir_.file("dl");
  // What is opened depends on the extension, whatever its case: .MP4 and .dav are opened
  // themselves, while a file without one or a script leads to its folder. Blanks and shell
  // characters stay inside one argument.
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
    WriteFile(c.file, "v");
    started.clear();
    EXPECT_TRUE(OpenDownloadedFile(c.file));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.opened})) << c.file;
  }
  // A completed row's "打开" opens its file and pulls the list up.
  list_->AddTask(HikFound(0));
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 1; }));
  // Shows the list first, so that the click's pulling it up can be seen.
  list_->Toggle();
  started.clear();
  Click(list_->CompletedRows()[0], L"btn_Cancel");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", dl + "/ch33_00000.mp4"}));
  EXPECT_FALSE(list_->IsShown());

  // An opener that cannot start is said, and why; the list stays.
  win32::SetProcessRunnerForTesting([](const std::vector<std::string>&, const std::string&) { return false; });
  // PATH belongs to the whole process and is changed for each case below, so it is kept here and
  // put back at the end.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Missing {
    std::string path;
    std::wstring box;
  } missing[] = {
      {dir_.file("empty-bin"), L"打开失败：系统没有打开程序 xdg-open（xdg-utils 未安装）"},
      {dir_.file("bin"), L"打开失败：打开程序 xdg-open 无法启动"},
  };
  WriteFile(dir_.file("bin/xdg-open"), "#!/bin/sh\n");
  // The file needs the execute permission to stand for an installed program.
  std::filesystem::permissions(dir_.file("bin/xdg-open"), std::filesystem::perms::owner_all);
  std::filesystem::create_directories(dir_.file("empty-bin"));
  list_->Toggle();
  for (const Missing& m : missing) {
    setenv("PATH", m.path.c_str(), 1);
    uiscript::Script script(list_->GetHWND());
    script.Answer();
    // Started before the click, so that it is ready to answer the box the click brings up.
    script.Start();
    Click(list_->CompletedRows()[0], L"btn_Cancel");
    t::PumpUntil([&] { return script.Finished(); });
    EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{m.box}));
    EXPECT_TRUE(list_->IsShown());
  }
  setenv("PATH", path.c_str(), 1);
  std::wstring why;
  // A missing file is noticed before anything is started and gives its own reason through the
  // second argument.
  EXPECT_FALSE(OpenDownloadedFile(dl + "/gone.mp4", &why));
  EXPECT_EQ(why, L"打开失败：文件已不存在");
  // Takes the fake runner out again, so that it does not reach the next test.
  win32::SetProcessRunnerForTesting(nullptr);
}

TEST_F(DownloadListTest, TheListSlidesDownFromTheTopAndBackUp) {
  list_->Toggle();
  EXPECT_TRUE(::IsWindowVisible(list_->GetHWND()));
  // 240 ms of virtual time are enough for the whole slide; the window is already visible before
  // the first step.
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
  // The list is hidden only after its height has gone down to nothing, so both are checked.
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
  // Completed before the others are added, so the second tab has a row and the first three indexes
  // belong to the FTP tasks.
  ASSERT_TRUE(RunUntil([&] { return list_->CompletedRows().size() == 1; }));
  // A failed row with its reason above the running and the paused one.
  list_->AddTask(Ftp("R0", "/监控资源/三班/none.mp4"));
  list_->AddTask(Ftp("R5", "/监控资源/三班/c.mp4"));
  list_->AddTask(Ftp("R6", "/监控资源/四班/d.mp4"));
  std::vector<CDownloadProgressUI*> rows = list_->CurrentRows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_TRUE(t::PumpUntil([&] { return rows[0]->IsFailed(); }));
  // The third row is paused after its first megabyte while the second goes on to 2 MB, so the
  // picture shows a failed, a running and a paused row together.
  ASSERT_TRUE(t::PumpUntil([&] { return Text(rows[2]).find(L"下载中:1MB") == 0; }));
  Click(rows[2], L"btn_Cancel");
  ASSERT_TRUE(t::PumpUntil([&] { return Text(rows[1]).find(L"下载中:2MB") == 0; }));
  list_->Toggle();
  t::AdvanceClock(20 * 12);
  t::PumpUntilIdle();
  // Only that the picture could be saved is checked, not what it shows.
  EXPECT_TRUE(t::SaveScreenshot(list_->GetHWND(), "download_list_current.png"));
  auto* done = list_->m_PaintManager.FindControl(L"opt_done_task");
  ASSERT_NE(done, nullptr);
  done->Activate();
  t::PumpUntilIdle();
  EXPECT_TRUE(t::SaveScreenshot(list_->GetHWND(), "download_list_completed.png"));
}

}  // namespace

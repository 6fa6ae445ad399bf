/*
 * Runs the FTP downloader against an in-process FTP server on loopback and checks both the bytes
 * on disk and the window messages posted on the way. Each test writes source files below srv/,
 * calls Serve, then Start, and the transfer itself begins with Resume. The worker's messages reach
 * Sink through its window only while the test pumps the queue, so the waits are pumping loops
 * rather than sleeps. The tests cover complete files, pausing, overwriting, failures with their
 * reasons, a stalled peer and sizes above 32 bits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "downloads/CMyFtpDownloadEx.h"
#include "downloads/DownloadMessages.h"
#include "testing/ftppeer/FtpServer.h"
#include "testing/support/TempDir.h"

namespace t = display::test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// The generator starts from the same fixed state each time, so Bytes(n) can be called again for
// the expected content instead of being kept. A shorter result is also a prefix of a longer one.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// A window that keeps the worker's messages in order.
struct Sink {
  struct Msg {
    UINT id;
    LPARAM l;
  };
  std::vector<Msg> got;
  HWND hwnd = nullptr;
  Sink() {
    // The handler captures this, so a Sink must stay at its address for as long as the window can
    // receive messages.
    hwnd = t::CreateWindowForTest(L"row", RECT{0, 0, 100, 30}, nullptr, [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
      // The range test relies on the total and done ids lying between the progress and failed ids;
      // an id outside that range would never be recorded, and the waits for it would time out.
      if (m >= WM_FTP_PROGRESS && m <= WM_FTP_FAILED) got.push_back({m, l});
      return false;
    });
  }
  bool Has(UINT id) const {
    for (const Msg& m : got) {
      if (m.id == id) return true;
    }
    return false;
  }
  int Count(UINT id) const {
    int n = 0;
    for (const Msg& m : got) n += m.id == id;
    return n;
  }
  bool Ended() const { return Has(WM_DOWNLOAD_DONE) || Has(WM_FTP_FAILED); }
  bool WaitEnd() { return t::PumpUntil([this] { return Ended(); }, 60000); }
};

class FtpDownload : public ::testing::Test {
 protected:
  // Must run before StartInto, which dereferences server. A failed ASSERT here leaves only this
  // helper, not the calling test.
  void Serve(ftppeer::FtpServerOptions options = {}) {
    server = std::make_unique<ftppeer::FtpServer>(dir.file("srv"), options);
    ASSERT_TRUE(server->ok()) << server->Log();
  }
  int StartInto(CMyFtpDownloadEx& w, const std::string& remote, const std::string& local) {
    return w.Start("127.0.0.1", server->port(), server->options().user, server->options().password, sink.hwnd, remote,
                   local);
  }
  // Members are destroyed in reverse order: the server goes before the directory it serves from,
  // and the session, which exists before Sink creates its window, goes last.
  t::Session session;
  testing_support::TempDir dir;
  std::unique_ptr<ftppeer::FtpServer> server;
  Sink sink;
};

TEST_F(FtpDownload, FilesArriveWholeWithSizeProgressAndOneEnd) {
  const size_t sizes[] = {0, 1, 8129, 8130, 700000};
  for (size_t n : sizes) WriteFile(dir.file("srv/监控资源/一班/" + std::to_string(n) + " 号.mp4"), Bytes(n));
  Serve();
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    // The sink is shared by all rounds; without clearing, the previous round's end message would
    // satisfy WaitEnd at once.
    sink.got.clear();
    std::string local = dir.file("out-" + std::to_string(n));
    {
      CMyFtpDownloadEx w;
      ASSERT_EQ(0, StartInto(w, "/监控资源/一班/" + std::to_string(n) + " 号.mp4", local)) << w.Error();
      // The total arrives before Resume is called, so a caller knows the size while the transfer
      // is still waiting.
      ASSERT_TRUE(t::PumpUntil([&] { return sink.Has(WM_FTP_TOTAL); }));
      EXPECT_EQ(sink.got.front().id, WM_FTP_TOTAL);
      EXPECT_EQ(sink.got.front().l, static_cast<LPARAM>(n));
      w.Resume();
      ASSERT_TRUE(sink.WaitEnd());
      EXPECT_EQ(sink.got.back().id, WM_DOWNLOAD_DONE) << w.Error();
      EXPECT_EQ(sink.got.back().l, reinterpret_cast<LPARAM>(&w));
      EXPECT_EQ(sink.Count(WM_DOWNLOAD_DONE), 1);
    }
    LPARAM last = 0;
    for (const Sink::Msg& m : sink.got) {
      if (m.id != WM_FTP_PROGRESS) continue;
      EXPECT_GE(m.l, last);
      last = m.l;
    }
    // Progress values are running totals, so the last equals the file size. For an empty file last
    // merely keeps its initial 0, hence the separate check that no progress was posted.
    EXPECT_EQ(last, static_cast<LPARAM>(n));
    if (n == 0) {
      EXPECT_FALSE(sink.Has(WM_FTP_PROGRESS));
    }
    EXPECT_TRUE(ReadFile(local) == Bytes(n));
  }
}

TEST_F(FtpDownload, PauseStopsAndResumeGoesOnAtTheNextByte) {
  const std::string data = Bytes(1024 * 1024);
  WriteFile(dir.file("srv/a.mp4"), data);
  ftppeer::FtpServerOptions slow;
  // The limit keeps the 1 MiB transfer running long enough for both pauses to fall before its end.
  slow.rate = 512 * 1024;
  Serve(slow);
  CMyFtpDownloadEx w;
  ASSERT_EQ(0, StartInto(w, "/a.mp4", dir.file("a.mp4"))) << w.Error();
  w.Resume();
  for (int round = 0; round < 2; ++round) {
    size_t seen = sink.got.size();
    // Waits for at least two new messages: with 4 already seen, the size must reach 6.
    ASSERT_TRUE(t::PumpUntil([&] { return sink.got.size() > seen + 1; }));
    w.Pause();
    // Read right after Pause and compared again below: the count must already be final when Pause
    // returns.
    int64_t at = w.Received();
    ASSERT_GT(at, 0);
    ASSERT_LT(at, static_cast<int64_t>(data.size()));
    // The worker reports where it stopped, then nothing more until Resume.
    ASSERT_TRUE(t::PumpUntil([&] { return !sink.got.empty() && sink.got.back().l == at; }));
    EXPECT_EQ(w.Received(), at);
    // The paused file holds exactly the counted bytes, so resuming at that offset neither repeats
    // nor skips any.
    EXPECT_EQ(ReadFile(dir.file("a.mp4")), data.substr(0, static_cast<size_t>(at)));
    w.Resume();
  }
  ASSERT_TRUE(sink.WaitEnd());
  EXPECT_EQ(sink.got.back().id, WM_DOWNLOAD_DONE) << w.Error();
  EXPECT_TRUE(ReadFile(dir.file("a.mp4")) == data);
}

TEST_F(FtpDownload, ADownloadOverALongerFileLeavesNoTail) {
  WriteFile(dir.file("srv/a.mp4"), Bytes(20000));
  // Without truncation, the last 30000 of these 50000 bytes would survive behind the 20000
  // downloaded ones.
  WriteFile(dir.file("a.mp4"), std::string(50000, 'x'));
  Serve();
  CMyFtpDownloadEx w;
  ASSERT_EQ(0, StartInto(w, "/a.mp4", dir.file("a.mp4")));
  w.Resume();
  ASSERT_TRUE(sink.WaitEnd());
  EXPECT_TRUE(ReadFile(dir.file("a.mp4")) == Bytes(20000));
}

TEST_F(FtpDownload, BadArgumentsFailAtOnceAndThePeersAnswersFailWithTheirReason) {
  WriteFile(dir.file("srv/a.mp4"), Bytes(100));
  Serve();
  const std::string& user = server->options().user;
  const std::string& pass = server->options().password;
  int closedPort = 0;
  {
    // This server lives only for the block: it obtains a port that was usable a moment ago and has
    // no listener once the scope closes.
    ftppeer::FtpServer gone(dir.file("srv"));
    ASSERT_TRUE(gone.ok());
    closedPort = gone.port();
  }
  struct Case {
    const char* what;
    std::string host;
    int port;
    std::string user, password, remote, local;
    // None: Start refuses the arguments and nothing is posted.
    DownloadFailure failure;
  } cases[] = {
      {"no port", "127.0.0.1", 0, user, pass, "/a.mp4", dir.file("o"), DownloadFailure::None},
      {"no user", "127.0.0.1", server->port(), "", pass, "/a.mp4", dir.file("o"), DownloadFailure::None},
      {"host with userinfo", "evil@127.0.0.1", server->port(), user, pass, "/a.mp4", dir.file("o"),
       DownloadFailure::None},
      {"wrong password", "127.0.0.1", server->port(), user, pass + "x", "/a.mp4", dir.file("o"),
       DownloadFailure::Refused},
      {"nobody listening", "127.0.0.1", closedPort, user, pass, "/a.mp4", dir.file("o"), DownloadFailure::Refused},
      {"missing file", "127.0.0.1", server->port(), user, pass, "/none.mp4", dir.file("o"),
       DownloadFailure::NotFound},
      {"missing folder on the server", "127.0.0.1", server->port(), user, pass, "/no/a.mp4", dir.file("o"),
       DownloadFailure::NotFound},
      {"no local folder", "127.0.0.1", server->port(), user, pass, "/a.mp4", dir.file("no/such/o"),
       DownloadFailure::NoFolder},
  };
  for (const Case& c : cases) {
    sink.got.clear();
    CMyFtpDownloadEx w;
    const int rc = w.Start(c.host, c.port, c.user, c.password, sink.hwnd, c.remote, c.local);
    if (c.failure == DownloadFailure::None) {
      EXPECT_EQ(-1, rc) << c.what;
      // Gives a wrongly posted message the chance to arrive before the sink is checked for being
      // empty.
      t::PumpUntilIdle();
      EXPECT_TRUE(sink.got.empty()) << c.what;
    } else {
      ASSERT_EQ(0, rc) << c.what;
      // A local file is opened only when the transfer starts.
      w.Resume();
      ASSERT_TRUE(sink.WaitEnd()) << c.what;
      EXPECT_EQ(sink.got.back().id, WM_FTP_FAILED) << c.what;
      EXPECT_EQ(w.Failure(), c.failure) << c.what << ": " << w.Error();
    }
    EXPECT_FALSE(w.Error().empty()) << c.what;
    // Error texts must not reveal the password. The wrong-password case is covered too, since pass
    // + "x" contains pass.
    EXPECT_EQ(w.Error().find(pass), std::string::npos) << c.what << ": " << w.Error();
  }
}

TEST_F(FtpDownload, AStalledServerEndsTheTaskWithAnError) {
  WriteFile(dir.file("srv/a.mp4"), Bytes(400000));
  ftppeer::FtpServerOptions stall;
  stall.stallAfter = 100000;
  Serve(stall);
  CMyFtpDownloadEx w;
  // Shortens the wait for a silent peer, and is set before Start.
  w.SetStallSeconds(1);
  ASSERT_EQ(0, StartInto(w, "/a.mp4", dir.file("a.mp4")));
  w.Resume();
  ASSERT_TRUE(sink.WaitEnd());
  EXPECT_EQ(sink.got.back().id, WM_FTP_FAILED);
  EXPECT_EQ(sink.got.back().l, reinterpret_cast<LPARAM>(&w));
  EXPECT_NE(w.Error().find("stopped sending"), std::string::npos) << w.Error();
  // Bytes received before the stall stay counted: 100000 of 400000.
  EXPECT_EQ(w.Received(), 100000);
  EXPECT_EQ(sink.Count(WM_FTP_FAILED), 1);
}

TEST_F(FtpDownload, SizesBeyond4GiBTravelWhole) {
  // 5368709123 bytes; cut to 32 bits it would become 1073741827, which the total check exposes
  // where LPARAM has 64 bits. The LL suffix keeps the product from overflowing int.
  const int64_t size = 5LL * 1024 * 1024 * 1024 + 3;
  WriteFile(dir.file("srv/big.mp4"), "");
  // Extends the empty file to its full length without writing the data out.
  ASSERT_EQ(0, truncate(dir.file("srv/big.mp4").c_str(), size));
  Serve();
  // Held by pointer so that the test can destroy the downloader while the sink still listens.
  auto w = std::make_unique<CMyFtpDownloadEx>();
  ASSERT_EQ(0, StartInto(*w, "/big.mp4", dir.file("big.mp4")));
  ASSERT_TRUE(t::PumpUntil([&] { return sink.Has(WM_FTP_TOTAL); }));
  EXPECT_EQ(sink.got.front().l, static_cast<LPARAM>(size));
  w->Resume();
  ASSERT_TRUE(t::PumpUntil([&] { return sink.Has(WM_FTP_PROGRESS); }));
  w.reset();  // destroyed mid-transfer: the thread ends and nothing more is posted
  size_t seen = sink.got.size();
  t::PumpUntilIdle();
  EXPECT_FALSE(sink.Ended());
  // Tolerates one late message, such as progress already queued when the downloader was destroyed,
  // but no end message.
  EXPECT_LE(sink.got.size(), seen + 1);
}

}  // namespace

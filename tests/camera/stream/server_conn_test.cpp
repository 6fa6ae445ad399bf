// A connection's output queue against a peer that reads slowly: frames, groups of frames,
// messages and a message with a file's contents leave whole and in order however the
// socket takes them, and a group that finds the queue full is dropped whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "camera/stream/pellium.h"
#include "camera/stream/server/conn.h"
#include "testing/support/TempDir.h"

using pellium::avms_block;
using pellium::avms_conn;
using pellium::avms_frame_part;

namespace {

std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

avms_block Block(const std::string& bytes) {
  auto* p = static_cast<uint8_t*>(malloc(bytes.size() + 1));
  memcpy(p, bytes.data(), bytes.size());
  return avms_block(p, free);
}

// Flushes the queue on writability while a reader takes the peer's end in small pieces
// (the writer meets a full socket again and again); then closes both ends and returns
// what the peer read.
std::string FlushThroughSlowReader(avms_conn& conn, int peer) {
  std::string got;
  std::thread reader([&] {
    char buf[3000];
    for (ssize_t n; (n = read(peer, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  while (conn.pending()) {
    pollfd p{conn.fd(), POLLOUT, 0};
    if (poll(&p, 1, 5000) < 1 || conn.flush() < 0) {
      ADD_FAILURE() << "the queue stopped moving";
      break;
    }
  }
  EXPECT_EQ(conn.queued_bytes(), 0u);
  conn.close_fd();
  reader.join();
  close(peer);
  return got;
}

TEST(ServerConn, EverythingQueuedLeavesWholeAndInOrderThroughASmallSocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  avms_conn conn(sv[0]);
  testing_support::TempDir dir;
  std::string file_bytes = Pattern(150000, 'f');
  testing_support::WriteFile(dir.file("attached"), file_bytes);

  std::string expected;
  auto frame = [&](const std::string& head, const std::string& body) {
    avms_block b = Block(body);
    ASSERT_EQ(conn.send_frame(reinterpret_cast<const uint8_t*>(head.data()), head.size(), b, b.get(), body.size(),
                              SIZE_MAX),
              0);
    expected += head + body;
  };
  auto group = [&](int n, size_t size) {
    std::string heads[4];
    avms_frame_part parts[4];
    for (int i = 0; i < n; ++i) {
      heads[i] = "G" + std::to_string(i);
      std::string body = Pattern(size, static_cast<char>('a' + i));
      parts[i].head = reinterpret_cast<const uint8_t*>(heads[i].data());
      parts[i].head_len = heads[i].size();
      parts[i].hold = Block(body);
      parts[i].data = parts[i].hold.get();
      parts[i].len = body.size();
      expected += heads[i] + body;
    }
    ASSERT_EQ(conn.send_frames(parts, static_cast<size_t>(n), SIZE_MAX), 0);
  };
  frame("head-1", Pattern(70000, '1'));
  ASSERT_EQ(conn.send_bytes("message-1", 0), 0);
  expected += "message-1";
  group(3, 30000);
  int file = open(dir.file("attached").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(conn.send_with_file("file-head", file, file_bytes.size(), 0), 0);
  expected += "file-head" + file_bytes;
  group(2, 5);  // small frames right behind the file
  frame("", Pattern(100, '2'));
  ASSERT_EQ(conn.send_bytes("message-2", 0), 0);
  expected += "message-2";

  // The queue is past any viewer's share now: a group is dropped whole, nothing of it leaves.
  EXPECT_TRUE(conn.pending());
  avms_frame_part late[2];
  std::string late_body = "late";
  for (auto& p : late) {
    p.hold = Block(late_body);
    p.data = p.hold.get();
    p.len = late_body.size();
  }
  EXPECT_EQ(conn.send_frames(late, 2, 1000), AVM_ERR_RINGFULL);
  EXPECT_EQ(conn.frames_dropped(), 2u);

  std::string got = FlushThroughSlowReader(conn, sv[1]);
  EXPECT_EQ(conn.frames_sent(), 1u + 3u + 2u + 1u);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A group written straight into an idle socket that takes only part of it: what is left
// of the frame cut in the middle, and the frames behind it, leave later and in order.
TEST(ServerConn, AGroupCutByAFullSocketLeavesWholeFromWhereTheSocketStopped) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  avms_conn conn(sv[0]);
  std::string heads[3] = {"A:", "B:", "C:"};
  avms_frame_part parts[3];
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    std::string body = Pattern(20000, static_cast<char>('x' + i));
    parts[i].head = reinterpret_cast<const uint8_t*>(heads[i].data());
    parts[i].head_len = heads[i].size();
    parts[i].hold = Block(body);
    parts[i].data = parts[i].hold.get();
    parts[i].len = body.size();
    expected += heads[i] + body;
  }
  ASSERT_EQ(conn.send_frames(parts, 3, SIZE_MAX), 0);
  ASSERT_TRUE(conn.pending());
  EXPECT_LT(conn.queued_bytes(), expected.size());
  for (auto& p : parts) p.hold.reset();  // the queue holds what it still needs
  std::string got = FlushThroughSlowReader(conn, sv[1]);
  EXPECT_EQ(conn.frames_sent(), 3u);
  EXPECT_EQ(got, expected);
}

}  // namespace

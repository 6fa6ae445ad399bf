// The server's search responder on the devices' search group: the library's device search
// finds it through the application's answer, and datagrams that misstate their body are
// dropped. Runs only inside the network namespace of scripts/netns-test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"
#include "camera/stream/wire/msghead.h"
#include "tests/camera/stream/server_fixture.h"
#include "testing/fakedevice/Namespace.h"

using namespace servertest;

namespace {

std::mutex g_mutex;
std::vector<std::string> g_found;

void Found(const char*, const char* json, void*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_found.push_back(json);
}

std::string Datagram(const std::string& body, uint32_t announced) {
  pellium::avmc_msghead h;
  h.length = announced;
  uint8_t raw[pellium::kMsgHeadSize];
  pellium::avm_msghead_encode(h, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw) + body;
}

TEST(ServerSearch, TheResponderAnswersASearchThroughTheApplication) {
  libavms_init(0);
  ResetHooks();
  ServerHooks().on_generic = [](avms_session* s, const std::string& json, const std::string& file) {
    EXPECT_EQ(file, "");
    if (json.find("SapSearch") == std::string::npos) return 0;
    return libavms_sendmsg(s, "{\"NetSearch\":{\"SapSearch\":{\"szDeviceID\":\"server-1\"}}}", nullptr, 1000);
  };
  ASSERT_TRUE(StartOnFreePorts([] { return Config(FreePort()); }));

  // Bodies shorter than the header says pass; one that claims less than arrived does not.
  int tx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(pellium::tun::kSearchDevicePort);
  inet_pton(AF_INET, pellium::tun::kSearchGroup, &to.sin_addr);
  for (const std::string& d : {Datagram("{\"understated\":1}", 3), Datagram("{\"overstated\":1}", 500)}) {
    sendto(tx, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ASSERT_TRUE(ServerHooks().WaitFor([] { return ServerHooks().Count("generic") == 1; }));
  EXPECT_EQ(ServerHooks().generic_bodies[0], "{\"overstated\":1}");
  close(tx);

  int n = libavmc_netsearch_start(nullptr, 500, Found, nullptr);
  EXPECT_EQ(n, 1);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ASSERT_EQ(g_found.size(), 1u);
    EXPECT_NE(g_found[0].find("server-1"), std::string::npos);
  }
  EXPECT_EQ(libavms_stop(), 0);
  libavms_cleanup();
}

}  // namespace

int main(int argc, char** argv) { return fakedevice::MulticastTestMain(argc, argv); }

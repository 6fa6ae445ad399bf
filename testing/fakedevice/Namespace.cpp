#include "testing/fakedevice/Namespace.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fakedevice {

bool MulticastAllowed(std::string* why) {
  const char* mark = getenv("SENTRELLA_NETNS");
  if (mark == nullptr || strcmp(mark, "1") != 0) {
    *why = "not started by scripts/netns-test";
    return false;
  }
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) {
    *why = "the network interfaces cannot be listed";
    return false;
  }
  bool only_lo = true;
  for (struct if_nameindex* i = names; i->if_index != 0; ++i) {
    if (strcmp(i->if_name, "lo") != 0) only_lo = false;
  }
  if_freenameindex(names);
  if (!only_lo) {
    *why = "this network namespace has interfaces besides loopback";
    return false;
  }
  return true;
}

int MulticastTestMain(int argc, char** argv) {
  std::string why;
  if (!MulticastAllowed(&why)) {
    printf("SKIPPED: multicast tests run only inside the network namespace of scripts/netns-test (%s)\n",
           why.c_str());
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace fakedevice

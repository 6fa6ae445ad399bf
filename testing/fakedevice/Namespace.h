// Multicast tests run only inside the network namespace that scripts/netns-test makes:
// loopback as the only interface (no packet can leave the machine) and a multicast route
// on it. Outside it a multicast test binary skips.
#pragma once

#include <string>

namespace fakedevice {

// True inside that namespace; else false with the reason.
bool MulticastAllowed(std::string* why);

// main() of a multicast test binary: runs the tests inside the namespace, else prints why
// they were skipped (the text ctest recognises as a skip) and succeeds.
int MulticastTestMain(int argc, char** argv);

}  // namespace fakedevice

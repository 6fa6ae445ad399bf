// The shared library as its callers see it: exactly the seven exports, and they work.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

TEST(Exports, ExactlyTheSevenAndTheyWork) {
  std::set<std::string> defined;
  FILE* nm = popen("nm -D --defined-only '" DOVETTA_SO "'", "r");
  ASSERT_NE(nm, nullptr);
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
    defined.insert(l.substr(l.rfind(' ') + 1));
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(defined, (std::set<std::string>{"libkqavparam_init", "libkqavparam_cleanup", "libkqavparam_set_timeout",
                                            "librmconfc_env_get", "librmconfc_env_set", "librmconfc_state_query",
                                            "librmconfc_syscontrol"}));

  // Kept resident: the library's handle tables, clock and server state live until the process
  // ends (a host may still have threads inside it at exit), so unloading would only turn them
  // into leaks the sanitizer reports without telling anything about the exports.
  void* lib = dlopen(DOVETTA_SO, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Plain = int (*)();
  using Timeout = int (*)(int);
  using Control = int (*)(const char*, unsigned short, const char*, const char*, const char*, const char*, int,
                          const void*);
  auto init = reinterpret_cast<Plain>(dlsym(lib, "libkqavparam_init"));
  auto cleanup = reinterpret_cast<Plain>(dlsym(lib, "libkqavparam_cleanup"));
  auto timeout = reinterpret_cast<Timeout>(dlsym(lib, "libkqavparam_set_timeout"));
  auto control = reinterpret_cast<Control>(dlsym(lib, "librmconfc_syscontrol"));
  ASSERT_TRUE(init && cleanup && timeout && control);
  EXPECT_EQ(init(), 0);
  EXPECT_EQ(timeout(300), 0);
  EXPECT_EQ(control("127.0.0.1", 1, "u", "p", "d", "Reboot", 0, nullptr), -10) << "nothing listens on port 1";
  EXPECT_EQ(control("127.0.0.1", 1, "u", "p", "d", "Nope", 0, nullptr), static_cast<int>(0x90000006u));
  EXPECT_EQ(cleanup(), 0);
  dlclose(lib);
}

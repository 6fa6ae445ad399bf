// What the Dahua SDK tests share: the recorder's address, device times and a login.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/devsim/model.h"
#include "platform/sdk/dahua/dhnetsdk.h"

namespace dahuatest {

constexpr char kAddress[] = "10.30.2.200";
constexpr int kPort = 37777;

inline devsim::DateTime At(const char* text) {
  devsim::DateTime t;
  EXPECT_TRUE(devsim::Parse(text, &t)) << text;
  return t;
}

// The high-security login as the program fills it; the reply when asked for.
inline LLONG Login(const std::string& ip, int port, const std::string& user, const std::string& password,
                   NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY* reply = nullptr) {
  NET_IN_LOGIN_WITH_HIGHLEVEL_SECURITY in{};
  in.dwSize = sizeof in;
  ip.copy(in.szIP, sizeof in.szIP - 1);
  in.nPort = port;
  user.copy(in.szUserName, sizeof in.szUserName - 1);
  password.copy(in.szPassword, sizeof in.szPassword - 1);
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY out{};
  NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY& r = reply ? *reply : out;
  r = NET_OUT_LOGIN_WITH_HIGHLEVEL_SECURITY{};
  r.dwSize = sizeof r;
  return CLIENT_LoginWithHighLevelSecurity(&in, &r);
}

}  // namespace dahuatest

#include <gtest/gtest.h>

#include "app/core/CommandLine.h"

namespace {

TEST(CommandLine, SchemeIsCutWhereItStands) {
  struct Case {
    const wchar_t* line;
    const wchar_t* text;
  } cases[] = {
      {L"\"Sentrella://tok$10.0.0.5$IC1001$4", L"tok$10.0.0.5$IC1001$4"},
      // Launchers on the desktop pass the address unquoted: the token keeps its first letter.
      {L"Sentrella://tok$10.0.0.5$IC1001$4", L"tok$10.0.0.5$IC1001$4"},
      {L"sentrella://tok$h$IC$1$$$", L"tok$h$IC$1"},
      {L"tok$h$IC$4$", L"tok$h$IC$4"},
      {L"\"Sentrella://", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::StripScheme(c.line), c.text) << c.line;
}

TEST(CommandLine, LoggedFormNeverHoldsTheToken) {
  EXPECT_EQ(app::CommandLineForLog(L"\"Sentrella://secret$h:80$IC1$4"), L"\"Sentrella://$h:80$IC1$4");
  EXPECT_EQ(app::CommandLineForLog(L"secret$h$IC1$4"), L"$h$IC1$4");
  EXPECT_EQ(app::CommandLineForLog(L"Sentrella://secretonly"), L"Sentrella://");
  EXPECT_EQ(app::CommandLineForLog(L"secretonly"), L"");
}

TEST(CommandLine, FieldsSplitAtFirstAndLastDollar) {
  app::CommandLineFields f;
  ASSERT_TRUE(app::SplitCommandLine(L"tok$10.0.0.5:8080$ IC1001 $ 4_2 ", &f));
  EXPECT_EQ(f.token, L"tok");
  EXPECT_EQ(f.host, L"10.0.0.5:8080");
  EXPECT_EQ(f.identityCode, L"IC1001");
  EXPECT_EQ(f.module, L"4_2");

  // A fifth field: the token before the first "$", the module after the last, the identity
  // the field before the module and the host everything between.
  ASSERT_TRUE(app::SplitCommandLine(L"tok$host$extra$IC9$1", &f));
  EXPECT_EQ(f.token, L"tok");
  EXPECT_EQ(f.host, L"host$extra");
  EXPECT_EQ(f.identityCode, L"IC9");
  EXPECT_EQ(f.module, L"1");

  ASSERT_TRUE(app::SplitCommandLine(L"tok$host$4", &f));
  EXPECT_EQ(f.host, L"host");
  EXPECT_EQ(f.identityCode, L"");

  EXPECT_FALSE(app::SplitCommandLine(L"tok", &f));
  EXPECT_FALSE(app::SplitCommandLine(L"tok$host", &f));
}

TEST(CommandLine, ModuleField) {
  EXPECT_EQ(app::StartModuleOf(L"4_2"), 4);
  EXPECT_EQ(app::StartModuleOf(L"1"), 1);
  EXPECT_EQ(app::StartModuleOf(L"2"), 2);
  EXPECT_EQ(app::StartModuleOf(L"x"), 0);
  EXPECT_EQ(app::StartModuleOf(L""), 0);
  EXPECT_TRUE(app::ModuleIsRecorded(L"4_2"));
  EXPECT_TRUE(app::ModuleIsRecorded(L"1"));
  EXPECT_FALSE(app::ModuleIsRecorded(L"2"));
  EXPECT_FALSE(app::ModuleIsRecorded(L""));
}

TEST(CommandLine, ArgumentsJoinedWithBlanks) {
  char a0[] = "sentrella", a1[] = "Sentrella://t$h$i$4", a2[] = "x";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(app::JoinArguments(3, argv), L"Sentrella://t$h$i$4 x");
  EXPECT_EQ(app::JoinArguments(1, argv), L"");
}

}  // namespace

// How camera texts enter fixed-size fields.
#include <gtest/gtest.h>

#include <string>

#include "camera/param/text_rules.h"

using dovetta::AddressAccepted;
using dovetta::BoundedCopy;
using dovetta::Utf8Copy;

// The limit counts the terminator, and copying ends before the first character that is malformed
// or does not fit whole: "ab" plus a two-byte character needs 5 bytes, so a limit of 4 leaves just
// "ab".
TEST(TextRules, Utf8CopyKeepsWholeCharactersAndItsTerminator) {
  struct Case {
    const char* src;
    size_t limit;
    // Built with an explicit length, since a plain literal would end before the zero.
    std::string expect;  // the bytes up to and with the terminator
  } cases[] = {
      {"abc", 4, std::string("abc\0", 4)},
      {"abcd", 4, std::string("abc\0", 4)},
      {"a\xc3\xa9", 4, std::string("a\xc3\xa9\0", 4)},
      {"ab\xc3\xa9", 4, std::string("ab\0", 3)},           // the character would leave no room
      {"\xe4\xb8\x80\xe4\xba\x8c", 6, std::string("\xe4\xb8\x80\0", 4)},
      {"ab\xff" "cd", 8, std::string("ab\0", 3)},          // not a character
      {"a\xe4\xb8", 8, std::string("a\0", 2)},             // a character cut short
      {"a\xc0\x80z", 8, std::string("a\0", 2)},            // overlong
      {"a\xed\xa0\x80z", 8, std::string("a\0", 2)},        // surrogate
      {"a\xf4\x90\x80\x80z", 8, std::string("a\0", 2)},    // beyond U+10FFFF
      {"\xf0\x9f\x99\x82!", 8, std::string("\xf0\x9f\x99\x82!\0", 6)},
      {"", 1, std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    char field[16];
    // The filler makes a missing terminator or a write past the limit show up.
    memset(field, 'x', sizeof field);
    Utf8Copy(field, c.src, c.limit);
    EXPECT_EQ(std::string(field, c.expect.size()), c.expect) << c.src << " / " << c.limit;
    // Needs a limit of at most 15, or this reads outside the field.
    EXPECT_EQ(field[c.limit], 'x') << "nothing beyond the limit";
  }
}

TEST(TextRules, BoundedCopyFillsWithoutTerminator) {
  char field[6];
  memset(field, 'x', sizeof field);
  BoundedCopy(field, "abcdefgh", 4);
  EXPECT_EQ(std::string(field, 6), "abcdxx");
  // Without refilling, byte 3 would still hold the 'd' of the first copy.
  memset(field, 'x', sizeof field);
  BoundedCopy(field, "ab", 4);
  // Byte 3 lies within the limit yet stays 'x': a short text gets one terminator, with no zero
  // padding.
  EXPECT_EQ(std::string(field, 6), std::string("ab\0xxx", 6));
}

TEST(TextRules, Addresses) {
  struct Case {
    const char* text;
    bool own;    // an interface's own address or mask
    bool other;  // a gateway or name server
  } cases[] = {
      {"192.168.1.10", true, true}, {"0.0.0.0", false, true}, {"255.255.255.255", false, false},
      {"10.1", true, true},         {"gate", false, false},   {"", false, false},
      {"1.2.3.4.5", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddressAccepted(c.text, false), c.own) << c.text;
    EXPECT_EQ(AddressAccepted(c.text, true), c.other) << c.text;
  }
}

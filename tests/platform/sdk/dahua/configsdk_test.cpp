/*
 * Turns configuration records into device text and back through the Dahua configuration library,
 * and checks that no byte is lost on the way. One test binds the two calls by ordinal and goes
 * record, text, record, text for a filled and an empty record of each kind; the others call the
 * linked functions directly with wrong sizes, names and texts. Output buffers are filled with a
 * marker byte first, so that a byte left unwritten by a success, or written by a refusal, shows up
 * in the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/win32/library.h"

namespace {

// A configuration name with the exact size of its record, the one size the calls accept for that
// name.
struct Named {
  const char* name;
  size_t size;
};
// Both the round trip and the size test walk this table. A name added here also needs its own
// branch in Sample, which fills a motion record for every name but CFG_CMD_RECORD.
const Named kConfigs[] = {{CFG_CMD_RECORD, sizeof(DH_CFG_RECORD_INFO)},
                          {CFG_CMD_MOTIONDETECT, sizeof(DH_CFG_MOTION_INFO)}};

// The values depend on index and seed, so a section that is moved or dropped is noticed. With seed
// 1, section 9 becomes {2, 9, 3, 59, 24, 0, 10}: 10 % 8, 9 % 24, 63 % 60, and 10 % 60 at the end.
void FillSections(DH_CFG_TIME_SECTION* s, int count, int seed) {
  for (int i = 0; i < count; ++i) s[i] = {(i + seed) % 8, i % 24, (i * 7) % 60, 59, 24, 0, (i + seed) % 60};
}

// A record as a device fills it: every kind of field set somewhere, the far ends of the large
// tables too, and values no device would use (a negative version) to show nothing is lost.
std::vector<unsigned char> Sample(const char* name) {
  if (std::string(name) == CFG_CMD_RECORD) {
    std::vector<unsigned char> bytes(sizeof(DH_CFG_RECORD_INFO), 0);
    auto* r = reinterpret_cast<DH_CFG_RECORD_INFO*>(bytes.data());
    r->nChannelID = 3;
    // The week's table is passed as one run of days times sections, as its rows lie one after
    // another in memory.
    FillSections(&r->stuTimeSection[0][0], DH_CFG_WEEK_DAYS * DH_CFG_DAY_SECTIONS, 1);
    r->nPreRecTime = 6;
    r->bRedundancyEn = 1;
    r->nStreamType = 1;
    r->nProtocolVer = -1;
    r->bHolidayEn = 1;
    // Another seed than the week's table has, so that mixing up the two tables changes the values.
    FillSections(r->stuHolidaySection, DH_CFG_DAY_SECTIONS, 5);
    r->nDiskGroup = 2;
    return bytes;
  }
  std::vector<unsigned char> bytes(sizeof(DH_CFG_MOTION_INFO), 0);
  auto* m = reinterpret_cast<DH_CFG_MOTION_INFO*>(bytes.data());
  m->nChannelID = 5;
  m->bEnable = 1;
  m->nSenseLevel = 60;
  m->nAlarmOutChannels[0] = m->nAlarmOutChannels[DH_CFG_MAX_ALARM_OUT - 1] = 1;
  m->nAlarmOutLatch = 10;
  m->bMailEnable = 1;
  m->byRecordEnable = m->byTipEnable = m->bySnapshotEnable = 1;
  m->byReserved1[3] = 7;
  m->byReserved2[27] = 9;
  m->nRecordChannels[5] = m->nRecordChannels[DH_CFG_MAX_CHANNELS - 1] = 1;
  m->nSnapshotChannels[7] = -3;
  m->byLinkageExtra[0] = 1;
  // 255 is the most a byte holds; a signed or narrower path through the text would change it.
  m->byLinkageExtra[sizeof m->byLinkageExtra - 1] = 255;
  FillSections(&m->stuTimeSection[0][0], DH_CFG_WEEK_DAYS * DH_CFG_DAY_SECTIONS, 2);
  FillSections(m->stuHolidaySection, DH_CFG_DAY_SECTIONS, 3);
  m->byReserved3[175] = 1;
  m->nRecordLatch = 30;
  m->nEventLatch = 60;
  m->nMotionRow = 18;
  m->nMotionCol = 22;
  for (int r = 0; r < DH_CFG_GRID_SIDE; ++r) {
    // As 31 leaves 1 when divided by 3, the set cells move one column to the left with each row:
    // 0, 3, 6 in row 0 and 2, 5, 8 in row 1. A row written twice or skipped therefore shows.
    for (int c = 0; c < DH_CFG_GRID_SIDE; ++c) m->byRegion[r][c] = static_cast<BYTE>((r * 31 + c) % 3 == 0);
  }
  // A cell is kept as a whole byte: this value would be lost if the grid were stored as on and
  // off.
  m->byRegion[31][31] = 0xab;
  m->byWindowsExtra[sizeof m->byWindowsExtra - 1] = 0xcd;
  return bytes;
}

// Holds the library for as long as the two pointers are in use. If loading fails, all three
// members stay null and the destructor frees nothing, so a test has to check library before it
// calls anything.
struct Bound {
  HMODULE library = nullptr;
  CLIENT_ParseData_Fn parse = nullptr;
  CLIENT_PacketData_Fn pack = nullptr;
  Bound() {
    library = LoadLibraryW(L"libdhconfigsdk.so");
    if (!library) return;
    parse = reinterpret_cast<CLIENT_ParseData_Fn>(GetProcAddress(library, MAKEINTRESOURCEA(kDahuaConfigOrdinalParse)));
    pack = reinterpret_cast<CLIENT_PacketData_Fn>(GetProcAddress(library, MAKEINTRESOURCEA(kDahuaConfigOrdinalPack)));
  }
  ~Bound() {
    if (library) FreeLibrary(library);
  }
};

TEST(DahuaConfigSdk, EveryConfigurationRoundTripsThroughPackAndParseBoundByOrdinal) {
  Bound sdk;
  ASSERT_NE(sdk.library, nullptr) << win32::LastLibraryError();
  // The ordinals must lead to the very functions linked into this test; that lets the tests below
  // call them by name and still cover what a caller by ordinal gets.
  ASSERT_EQ(reinterpret_cast<void*>(sdk.parse), reinterpret_cast<void*>(&CLIENT_ParseData));
  ASSERT_EQ(reinterpret_cast<void*>(sdk.pack), reinterpret_cast<void*>(&CLIENT_PacketData));
  for (const Named& c : kConfigs) {
    for (bool empty : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (empty ? " empty" : ""));
      std::vector<unsigned char> record = empty ? std::vector<unsigned char>(c.size, 0) : Sample(c.name);
      std::vector<char> text(DH_CFG_TEXT_BUFFER, 0);
      ASSERT_TRUE(sdk.pack(c.name, record.data(), static_cast<DWORD>(c.size), text.data(), DH_CFG_TEXT_BUFFER));
      // Parse has to write the whole record, zeros included: a field it skipped would keep 0xee
      // and fail the comparison, above all in the empty case.
      std::vector<unsigned char> parsed(c.size, 0xee);
      DWORD returned = 0;
      ASSERT_TRUE(sdk.parse(c.name, text.data(), parsed.data(), static_cast<DWORD>(c.size), &returned));
      EXPECT_EQ(returned, c.size);
      EXPECT_EQ(std::memcmp(parsed.data(), record.data(), c.size), 0);
      std::vector<char> again(DH_CFG_TEXT_BUFFER, 0);
      ASSERT_TRUE(sdk.pack(c.name, parsed.data(), static_cast<DWORD>(c.size), again.data(), DH_CFG_TEXT_BUFFER));
      // Packing the parsed record again must give the same text, so saving unchanged settings does
      // not alter them.
      EXPECT_STREQ(again.data(), text.data());
    }
  }
}

TEST(DahuaConfigSdk, AWrongRecordSizeOrNameIsRefusedAndChangesNothing) {
  for (const Named& c : kConfigs) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> record = Sample(c.name);
    std::vector<char> text(DH_CFG_TEXT_BUFFER, 0);
    ASSERT_TRUE(CLIENT_PacketData(c.name, record.data(), static_cast<DWORD>(c.size), text.data(), DH_CFG_TEXT_BUFFER));
    for (size_t size : {c.size - 1, c.size + 1, size_t(0)}) {
      // One byte longer than the record, so that a write of c.size + 1 bytes stays inside the
      // vector and is still seen.
      std::vector<unsigned char> target(c.size + 1, 0x5a);
      std::vector<char> out(DH_CFG_TEXT_BUFFER, 'x');
      EXPECT_FALSE(CLIENT_ParseData(c.name, text.data(), target.data(), static_cast<DWORD>(size), nullptr)) << size;
      EXPECT_EQ(target, std::vector<unsigned char>(c.size + 1, 0x5a));
      EXPECT_FALSE(CLIENT_PacketData(c.name, record.data(), static_cast<DWORD>(size), out.data(), DH_CFG_TEXT_BUFFER));
      EXPECT_EQ(out[0], 'x');
    }
    // The text and its ending zero must fit.
    const DWORD length = static_cast<DWORD>(std::strlen(text.data()));
    // strlen leaves out the ending zero, so this buffer is exactly one byte short: a text of 100
    // characters needs 101.
    std::vector<char> small(length, 0);
    EXPECT_FALSE(CLIENT_PacketData(c.name, record.data(), static_cast<DWORD>(c.size), small.data(), length));
  }
  std::vector<unsigned char> record(sizeof(DH_CFG_RECORD_INFO), 0);
  char text[64];
  // The size is right for a record, which leaves the unknown name as the reason to refuse.
  EXPECT_FALSE(CLIENT_PacketData("Encode", record.data(), static_cast<DWORD>(record.size()), text, sizeof text));
  EXPECT_FALSE(CLIENT_ParseData(nullptr, "{}", record.data(), static_cast<DWORD>(record.size()), nullptr));
}

TEST(DahuaConfigSdk, TextTheRecordCannotHoldIsRefusedWhole) {
  // Each text breaks one rule: a key given twice or unknown, a fraction, a number in quotes, a
  // section of six numbers where seven belong. Some sit just past a limit: 2147483648 is one above
  // the largest 32-bit int, 256 one above the largest byte.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {CFG_CMD_RECORD, ""},
      {CFG_CMD_RECORD, "[]"},
      {CFG_CMD_RECORD, "{\"Channel\":1"},
      {CFG_CMD_RECORD, "{\"Channel\":1,\"Channel\":2}"},
      {CFG_CMD_RECORD, "{\"Channel\":1,\"Encode\":2}"},
      {CFG_CMD_RECORD, "{\"Channel\":1.5}"},
      {CFG_CMD_RECORD, "{\"Channel\":\"1\"}"},
      {CFG_CMD_RECORD, "{\"Channel\":2147483648}"},
      {CFG_CMD_RECORD, "{\"TimeSection\":[[[1,8,0,0,12,0,0]]]}"},
      {CFG_CMD_RECORD, "{\"HolidaySection\":[[1,8,0,0,12,0],[],[],[],[],[]]}"},
      {CFG_CMD_RECORD, "{\"Channel\":1} trailing"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordEnable\":256}"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordEnable\":-1}"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordChannels\":{\"1024\":1}}"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordChannels\":{\"01\":1}}"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordChannels\":{\"-1\":1}}"},
      {CFG_CMD_MOTIONDETECT, "{\"RecordChannels\":[1,2]}"},
      {CFG_CMD_MOTIONDETECT, "{\"Region\":[\"00\"]}"},
      {CFG_CMD_MOTIONDETECT, "{\"LinkageExtra\":{\"1\":300}}"},
      {CFG_CMD_MOTIONDETECT, "{\"Enable\":[[[[[[[[[[[[1]]]]]]]]]]]]}"},
  };
  for (const Case& c : cases) {
    const size_t size = std::string(c.name) == CFG_CMD_RECORD ? sizeof(DH_CFG_RECORD_INFO) : sizeof(DH_CFG_MOTION_INFO);
    std::vector<unsigned char> record(size, 0x5a);
    EXPECT_FALSE(CLIENT_ParseData(c.name, c.text, record.data(), static_cast<DWORD>(size), nullptr)) << c.text;
    // A text may be refused late, after good values were read, and even then the caller's record
    // must keep its old bytes.
    EXPECT_EQ(record, std::vector<unsigned char>(size, 0x5a)) << c.text;
  }
  // A grid row of the right length with a digit that is not hexadecimal.
  std::string row(2 * DH_CFG_GRID_SIDE, '0');
  // A cell takes two digits, so position 5 is the second digit of the third cell. Number and
  // length of the rows are right, which leaves this digit as the reason to refuse.
  row[5] = 'g';
  std::string text = "{\"Region\":[";
  for (int r = 0; r < DH_CFG_GRID_SIDE; ++r) text += std::string(r ? "," : "") + "\"" + row + "\"";
  text += "]}";
  std::vector<unsigned char> record(sizeof(DH_CFG_MOTION_INFO), 0x5a);
  EXPECT_FALSE(CLIENT_ParseData(CFG_CMD_MOTIONDETECT, text.c_str(), record.data(),
                                static_cast<DWORD>(record.size()), nullptr));
}

}  // namespace

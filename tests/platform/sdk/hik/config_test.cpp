/*
 * Drives the device configuration calls of the NET_DVR interface against a simulated recorder and
 * checks what they return, store and refuse. A table gives each block's read and write commands,
 * size and form of addressing; one test walks it and makes the same round trip for each row,
 * through two helpers that build the condition and buffers the form needs. The other tests look at
 * particular values: refused input, read-only blocks compared with the simulated device, and
 * capability documents. They share the login held by the fixture, and a test that resets the
 * simulated network has to log in again before its next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/sdk/hik/hik_fixture.h"

namespace {

using namespace hiktest;

// Decides which pair of calls carries a block and how the channel travels. For channel 70, kDvr
// passes 70 as a plain argument, kGroup passes a structure naming channel 7 of group 1, and kStd
// passes a pointer to a DWORD holding 70.
enum class Address { kDvr, kGroup, kStd };

// One row of the table. A row without a fill function is only read, so its set command is never
// sent; the rows that leave fill null have set at 0.
struct BlockCase {
  const char* name;
  DWORD get;
  DWORD set;  // 0: the block cannot be written
  size_t size;
  Address how;
  // Receives a zeroed buffer of size bytes. The test compares the whole block byte by byte, so
  // whatever the function leaves alone must also come back as zero.
  std::function<void(void*)> fill;  // distinct values the device keeps
  bool sizeWord = true;             // the block begins with its size
};

// Writes to days 0, 1 and 6 and to segments 0, 3 and 7, so the array passed in needs seven rows.
// Using the first and last slots makes a mix-up of day and segment, or a loop that stops early,
// show up in the comparison. The last segment ends at 24:00, the latest end of a day.
void Times(NET_DVR_SCHEDTIME (*t)[MAX_TIMESEGMENT_V30]) {
  t[0][0] = {8, 0, 12, 30};
  t[1][3] = {0, 5, 0, 6};
  t[6][7] = {22, 0, 24, 0};
}

// Coordinates are fractions of the picture, not pixels. The point count has to be set with the
// points, because the array has a fixed size and only the count says how many entries are in use.
void Square(NET_VCA_POLYGON* p) {
  p->dwPointNum = 4;
  p->struPos[0] = {0.02f, 0.02f};
  p->struPos[1] = {0.98f, 0.02f};
  p->struPos[2] = {0.98f, 0.98f};
  p->struPos[3] = {0.02f, 0.98f};
}

// Builds 9 rows by hand and then 3 for each of 8 event types, 33 in all. A new block needs only a
// row here to go through the whole round trip.
std::vector<BlockCase> Cases() {
  std::vector<BlockCase> cases = {
      {"ip channels", NET_DVR_GET_IPPARACFG_V40, 0, sizeof(NET_DVR_IPPARACFG_V40), Address::kDvr, nullptr},
      {"picture", NET_DVR_GET_PICCFG_V40, 0, sizeof(NET_DVR_PICCFG_V40), Address::kDvr, nullptr},
      {"record schedule", NET_DVR_GET_RECORDCFG_V40, NET_DVR_SET_RECORDCFG_V40, sizeof(NET_DVR_RECORD_V40),
       Address::kDvr,
       [](void* p) {
         auto* b = static_cast<NET_DVR_RECORD_V40*>(p);
         // The size word is among the bytes compared after reading back, and a read returns it
         // filled in, so the written block must carry it as well.
         b->dwSize = sizeof *b;
         b->dwRecord = 1;
         b->struRecAllDay[2] = {1, 3, {}};
         b->struRecordSched[0][0] = {{8, 0, 12, 30}, 1, {}};
         b->struRecordSched[6][7] = {{22, 0, 24, 0}, 2, {}};
       }},
      {"work state", NET_DVR_GET_WORK_STATUS, 0, sizeof(NET_DVR_WORKSTATE_V40), Address::kGroup, nullptr, false},
      {"face", NET_DVR_GET_FACE_DETECT, NET_DVR_SET_FACE_DETECT, sizeof(NET_DVR_FACE_DETECTION), Address::kGroup,
       [](void* p) {
         auto* b = static_cast<NET_DVR_FACE_DETECTION*>(p);
         b->dwSize = sizeof *b;
         b->byEnable = 1;
         b->bySensitivity = 60;
         b->dwHandleType = HANDLE_TYPE_MONITOR | HANDLE_TYPE_CENTER;
         Times(b->struAlarmTime);
       }},
      {"scene change", NET_DVR_GET_SCENECHANGE_DETECTIONCFG, NET_DVR_SET_SCENECHANGE_DETECTIONCFG,
       sizeof(NET_DVR_SCENECHANGE_DETECTION), Address::kGroup,
       [](void* p) {
         auto* b = static_cast<NET_DVR_SCENECHANGE_DETECTION*>(p);
         b->dwSize = sizeof *b;
         b->byEnable = 1;
         b->bySensitivity = 20;
         // The action flags differ from row to row, so an answer with one fixed combination would
         // not pass for all of them.
         b->dwHandleType = HANDLE_TYPE_AUDIO;
         Times(b->struAlarmTime);
       }},
      {"line crossing", NET_DVR_GET_TRAVERSE_PLANE_DETECTION, NET_DVR_SET_TRAVERSE_PLANE_DETECTION,
       sizeof(NET_VCA_TRAVERSE_PLANE_DETECTION), Address::kGroup,
       [](void* p) {
         auto* b = static_cast<NET_VCA_TRAVERSE_PLANE_DETECTION*>(p);
         b->dwSize = sizeof *b;
         b->byEnable = 1;
         // A vertical line through the middle of the picture, from 0 to 1, which also covers both
         // ends of the coordinate range.
         b->struPlaneBottom = {{0.5f, 0.f}, {0.5f, 1.f}};
         b->bySensitivity = 50;
         b->dwHandleType = HANDLE_TYPE_MONITOR | HANDLE_TYPE_AUDIO | HANDLE_TYPE_CENTER;
         Times(b->struAlarmTime);
       }},
      {"intrusion", NET_DVR_GET_FIELD_DETECTION, NET_DVR_SET_FIELD_DETECTION, sizeof(NET_VCA_FIELDDETECION),
       Address::kGroup,
       [](void* p) {
         auto* b = static_cast<NET_VCA_FIELDDETECION*>(p);
         b->dwSize = sizeof *b;
         b->byEnable = 1;
         Square(&b->struRegion);
         b->bySensitivity = 50;
         b->dwHandleType = HANDLE_TYPE_CENTER;
         Times(b->struAlarmTime);
       }},
      {"defocus", NET_DVR_GET_DEFOCUSPARAM, NET_DVR_SET_DEFOCUSPARAM, sizeof(NET_DVR_DEFOCUSPARAM), Address::kGroup,
       [](void* p) {
         auto* b = static_cast<NET_DVR_DEFOCUSPARAM*>(p);
         b->dwSize = sizeof *b;
         b->byEnable = 1;
         b->bySensitivity = 80;
         b->dwHandleType = HANDLE_TYPE_MONITOR;
       }},
  };
  // Each constant is a base number, and the read and write commands for parameters, schedule and
  // actions are offsets from it. The row names repeat for every base; the test's trace adds the
  // command number to tell them apart.
  for (DWORD base : {NET_DVR_STD_REGION_ENTRANCE, NET_DVR_STD_REGION_EXITING, NET_DVR_STD_LOITERING, NET_DVR_STD_GROUP,
                     NET_DVR_STD_RAPIDMOVE, NET_DVR_STD_PARKING, NET_DVR_STD_UNATTENDED_BAGGAGE,
                     NET_DVR_STD_ATTENDED_BAGGAGE}) {
    cases.push_back({"std parameters", base + NET_DVR_STD_PARAM_GET, base + NET_DVR_STD_PARAM_SET,
                     sizeof(NET_DVR_EVENT_PARAM), Address::kStd, [](void* p) {
                       auto* b = static_cast<NET_DVR_EVENT_PARAM*>(p);
                       b->dwSize = sizeof *b;
                       b->byEnable = 1;
                       Square(&b->struRegion);
                       b->bySensitivity = 50;
                     }});
    cases.push_back({"std schedule", base + NET_DVR_STD_SCHEDULE_GET, base + NET_DVR_STD_SCHEDULE_SET,
                     sizeof(NET_DVR_EVENT_SCHEDULE), Address::kStd, [](void* p) {
                       auto* b = static_cast<NET_DVR_EVENT_SCHEDULE*>(p);
                       b->dwSize = sizeof *b;
                       Times(b->struAlarmTime);
                     }});
    cases.push_back({"std actions", base + NET_DVR_STD_TRIGGER_GET, base + NET_DVR_STD_TRIGGER_SET,
                     sizeof(NET_DVR_EVENT_TRIGGER), Address::kStd, [](void* p) {
                       auto* b = static_cast<NET_DVR_EVENT_TRIGGER*>(p);
                       b->dwSize = sizeof *b;
                       b->dwHandleType = HANDLE_TYPE_MONITOR | HANDLE_TYPE_CENTER;
                     }});
  }
  return cases;
}

// Turns a recorder channel into the group form. Up to 64 the number stays as it is in group 0, and
// above that 63 is taken off in group 1: 33 gives channel 33 of group 0, 70 gives channel 7 of
// group 1, and 99 gives channel 36 of group 1.
NET_DVR_CHANNEL_GROUP GroupOf(int channel) {
  NET_DVR_CHANNEL_GROUP c{};
  c.dwSize = sizeof c;
  c.dwChannel = static_cast<DWORD>(channel <= 64 ? channel : channel - 63);
  c.dwGroup = channel <= 64 ? 0 : 1;
  return c;
}

class BlockTest : public HikTest {
 protected:
  // Reads one block by the route its row names. The size is a separate argument, not taken from
  // the row, so that a test can ask with a wrong one. On failure the reason is left in
  // NET_DVR_GetLastError, which the caller reads before making another call.
  BOOL Get(const BlockCase& c, int channel, void* out, size_t size) {
    switch (c.how) {
      case Address::kDvr: {
        DWORD returned = 0;
        return NET_DVR_GetDVRConfig(login_, c.get, channel, out, static_cast<DWORD>(size), &returned);
      }
      case Address::kGroup: {
        NET_DVR_GETWORKSTATE_COND work{};
        work.dwSize = sizeof work;
        NET_DVR_CHANNEL_GROUP group = GroupOf(channel);
        // Starts at a value that is neither of the expected results, so the check below also
        // proves that the call wrote the status: 1 after success, 0 after failure.
        DWORD status = 7;
        // The work state describes the whole device and takes its own condition structure, which
        // holds no channel here. The channel argument therefore has no effect for that row.
        const bool isWork = c.get == NET_DVR_GET_WORK_STATUS;
        const BOOL ok = NET_DVR_GetDeviceConfig(login_, c.get, 1, isWork ? static_cast<void*>(&work) : &group,
                                                isWork ? sizeof work : sizeof group, &status, out,
                                                static_cast<DWORD>(size));
        EXPECT_EQ(status, ok ? 1u : 0u) << c.name;
        return ok;
      }
      case Address::kStd: {
        // The request structure holds only pointers, so the channel number and the status buffer
        // must stay alive until the call returns.
        DWORD cond = static_cast<DWORD>(channel);
        std::vector<char> status(16384);
        NET_DVR_STD_CONFIG p{};
        p.lpCondBuffer = &cond;
        p.dwCondSize = sizeof cond;
        p.lpOutBuffer = out;
        p.dwOutSize = static_cast<DWORD>(size);
        p.lpStatusBuffer = status.data();
        p.dwStatusSize = static_cast<DWORD>(status.size());
        return NET_DVR_GetSTDConfig(login_, c.get, &p);
      }
    }
    // Each enumerator returns inside the switch; this line only gives the function a result for a
    // value outside the enumeration.
    return FALSE;
  }

  // The counterpart of Get for rows that have a write command. The work state needs no special
  // condition here, because its row has no fill function and is never written.
  BOOL Set(const BlockCase& c, int channel, void* in, size_t size) {
    switch (c.how) {
      case Address::kDvr:
        return NET_DVR_SetDVRConfig(login_, c.set, channel, in, static_cast<DWORD>(size));
      case Address::kGroup: {
        NET_DVR_CHANNEL_GROUP group = GroupOf(channel);
        DWORD status = 0;
        return NET_DVR_SetDeviceConfig(login_, c.set, 1, &group, sizeof group, &status, in, static_cast<DWORD>(size));
      }
      case Address::kStd: {
        DWORD cond = static_cast<DWORD>(channel);
        NET_DVR_STD_CONFIG p{};
        p.lpCondBuffer = &cond;
        p.dwCondSize = sizeof cond;
        p.lpInBuffer = in;
        p.dwInSize = static_cast<DWORD>(size);
        return NET_DVR_SetSTDConfig(login_, c.set, &p);
      }
    }
    return FALSE;
  }
};

TEST_F(BlockTest, EveryBlockCommandGetsWhatWasSetAndRefusesWrongSizesAndUnknownChannels) {
  for (const BlockCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.get));
    // The spare byte serves twice: it shows a write past the end of the block, and it gives the
    // later request for one byte too many real memory to point at.
    std::vector<char> block(c.size + 1, 0x5a);
    // The IP channel block is addressed by group number, so 0 means the first group. The other
    // rows use 33, the recorder's first channel.
    const int channel = c.get == NET_DVR_GET_IPPARACFG_V40 ? 0 : 33;
    // A fatal failure here ends the walk through the table, so the rows after it are not tried.
    ASSERT_TRUE(Get(c, channel, block.data(), c.size)) << NET_DVR_GetLastError();
    if (c.sizeWord) {
      DWORD size;
      // Copied out instead of read through a cast pointer, since a char buffer may not be accessed
      // as a DWORD object.
      std::memcpy(&size, block.data(), sizeof size);
      EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(block[c.size], 0x5a);  // nothing written past the block

    // The size must match exactly: a buffer that is too large is refused just like one that is too
    // small.
    for (size_t wrong : {c.size - 1, c.size + 1}) {
      EXPECT_FALSE(Get(c, channel, block.data(), wrong));
      EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
    }
    if (c.get != NET_DVR_GET_WORK_STATUS) {
      // Groups count from 0, so 2 is the first number past the end. For the other rows, 99 is a
      // channel the recorder lacks, although its neighbour 100 exists.
      const int unknown = c.get == NET_DVR_GET_IPPARACFG_V40 ? 2 : 99;  // the recorder has two groups
      EXPECT_FALSE(Get(c, unknown, block.data(), c.size));
      EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
    }
    if (!c.fill) continue;

    // Channel 70 lies in the second group: device commands name it as channel 7 of group 1.
    std::vector<char> want(c.size, 0);
    c.fill(want.data());
    ASSERT_TRUE(Set(c, 70, want.data(), c.size)) << NET_DVR_GetLastError();
    // Filled with a non-zero pattern, so that a field the read fails to write differs from the
    // expected bytes, most of which are zero.
    std::vector<char> got(c.size, 0x11);
    ASSERT_TRUE(Get(c, 70, got.data(), c.size)) << NET_DVR_GetLastError();
    EXPECT_EQ(std::memcmp(got.data(), want.data(), c.size), 0);
    // Channel 33 kept its own set-up.
    ASSERT_TRUE(Get(c, 33, got.data(), c.size));
    // Only channel 70 was written. Equal bytes here would mean that the two channels share storage
    // or that the channel number was ignored.
    EXPECT_NE(std::memcmp(got.data(), want.data(), c.size), 0);

    // The write path is checked for size and channel separately from the read path, with content
    // that was accepted a moment ago, so only the size or the channel can be the cause.
    EXPECT_FALSE(Set(c, 70, want.data(), c.size - 1));
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
    EXPECT_FALSE(Set(c, 99, want.data(), c.size));
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
  }
}

TEST_F(BlockTest, ValuesADeviceCannotKeepAreRefusedAndChangeNothing) {
  NET_DVR_RECORD_V40 rec{};
  rec.dwSize = sizeof rec;
  rec.struRecordSched[3][1].struRecordTime = {10, 0, 9, 0};  // ends before it starts
  EXPECT_FALSE(NET_DVR_SetDVRConfig(login_, NET_DVR_SET_RECORDCFG_V40, 33, &rec, sizeof rec));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
  // Start and end are equal, as in the unused all-zero segments, so the order of the times is no
  // longer the problem and only the hour past 24:00 is left to refuse.
  rec.struRecordSched[3][1].struRecordTime = {24, 30, 24, 30};  // past midnight
  EXPECT_FALSE(NET_DVR_SetDVRConfig(login_, NET_DVR_SET_RECORDCFG_V40, 33, &rec, sizeof rec));
  // The refused block has dwRecord at 0. Recording that is still enabled shows that no part of the
  // block was stored before the bad segment was found.
  EXPECT_TRUE(ChannelOf(33).recordSchedule.enabled);  // as loaded

  NET_VCA_FIELDDETECION field{};
  field.dwSize = sizeof field;
  field.byEnable = 1;
  // One more than the polygon can hold, so the count has to be checked before any points are
  // copied.
  field.struRegion.dwPointNum = MAX_POLYGON_POINTS + 1;
  NET_DVR_CHANNEL_GROUP group = GroupOf(33);
  DWORD status = 0;
  EXPECT_FALSE(
      NET_DVR_SetDeviceConfig(login_, NET_DVR_SET_FIELD_DETECTION, 1, &group, sizeof group, &status, &field, sizeof field));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
  EXPECT_EQ(status, 0u);

  NET_DVR_EVENT_PARAM param{};
  param.dwSize = sizeof param;
  param.byEnable = 1;
  param.bySensitivity = 101;
  DWORD cond = 33;
  NET_DVR_STD_CONFIG p{};
  p.lpCondBuffer = &cond;
  p.dwCondSize = sizeof cond;
  p.lpInBuffer = &param;
  p.dwInSize = sizeof param;
  EXPECT_FALSE(NET_DVR_SetSTDConfig(login_, NET_DVR_STD_RAPIDMOVE + NET_DVR_STD_PARAM_SET, &p));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);
  // Event set-ups are looked up by name, and a count is 0 or 1 for each name. A sum of 0 means the
  // refused call left no entry behind, not even an empty one.
  EXPECT_EQ(ChannelOf(33).events.count("intrusion") + ChannelOf(33).events.count("fastMoving"), 0u);

  // Set-ups land on the device in its own terms.
  param.bySensitivity = 40;
  // The request still points at this structure, so changing it in place is enough for the second
  // call. Point 0 stays at (0, 0), and only point 1 gets coordinates of its own.
  param.struRegion.dwPointNum = 2;
  param.struRegion.struPos[1] = {0.25f, 0.75f};
  ASSERT_TRUE(NET_DVR_SetSTDConfig(login_, NET_DVR_STD_RAPIDMOVE + NET_DVR_STD_PARAM_SET, &p));
  // The lookup throws when the entry is missing, which fails the test. The command for rapid
  // movement must therefore have been stored under this device name.
  const devsim::EventSetup fast = ChannelOf(33).events.at("fastMoving");
  EXPECT_TRUE(fast.enabled);
  EXPECT_EQ(fast.sensitivity, 40);
  ASSERT_EQ(fast.region.size(), 2u);
  EXPECT_FLOAT_EQ(fast.region[1].y, 0.75f);
}

TEST_F(BlockTest, ReadOnlyBlocksShowTheDevice) {
  // IP channels: the configured channels of each group paired, in order, with their devices.
  NET_DVR_IPPARACFG_V40 ip{};
  DWORD returned = 0;
  ASSERT_TRUE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_IPPARACFG_V40, 0, &ip, sizeof ip, &returned));
  EXPECT_EQ(returned, sizeof ip);
  EXPECT_EQ(ip.dwGroupNum, 2u);
  EXPECT_EQ(ip.dwDChanNum, 80u);
  EXPECT_EQ(ip.dwStartDChan, 33u);
  // Both are references into the structure, so they have to be checked before the second group is
  // read into the same memory further down.
  const NET_DVR_IPCHANINFO& first = ip.struStreamMode[0].uGetStream.struIPChanInfo;
  const NET_DVR_IPCHANINFO& second = ip.struStreamMode[1].uGetStream.struIPChanInfo;
  EXPECT_EQ(first.byChannel, 1);
  EXPECT_EQ(first.byEnable, 1);
  EXPECT_EQ(second.byEnable, 0);  // channel 34 is offline
  EXPECT_EQ(ip.struStreamMode[2].uGetStream.struIPChanInfo.byChannel, 0);  // 35 is not configured
  EXPECT_STREQ(ip.struIPDevInfo[0].struIP.sIpV4, "10.0.1.33");
  EXPECT_EQ(ip.struIPDevInfo[1].byProType, PROTOCOL_DAHUA);
  EXPECT_EQ(ip.struIPDevInfo[1].wDVRPort, 8000);
  // Slots are indexed from the group's first channel, so channel 70 is slot 70 - 33 = 37. The
  // device number counts from 1, so 3 refers to entry 2 of the device list, checked next.
  EXPECT_EQ(ip.struStreamMode[70 - 33].uGetStream.struIPChanInfo.byIPID, 3);  // its device is the third
  EXPECT_STREQ(ip.struIPDevInfo[2].struIP.sIpV4, "10.0.1.70");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ip.struIPDevInfo[0].sUserName)), "admin");
  EXPECT_EQ(ip.struIPDevInfo[0].sPassword[0], 0);  // passwords are not given out
  ASSERT_TRUE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_IPPARACFG_V40, 1, &ip, sizeof ip, &returned));
  EXPECT_EQ(ip.dwStartDChan, 33u + 64u);
  EXPECT_EQ(ip.struStreamMode[0].uGetStream.struIPChanInfo.byChannel, 0);
  // The second group starts at 33 + 64 = 97, which puts channel 100 in slot 3. The device list
  // also starts afresh for each group, so its device is entry 0.
  EXPECT_EQ(ip.struStreamMode[100 - 97].uGetStream.struIPChanInfo.byChannel, 1);
  EXPECT_STREQ(ip.struIPDevInfo[0].struIP.sIpV4, "10.0.1.100");

  // Channel names: a long name is cut at a character boundary and fills the field.
  devsim::Device d = Recorder();
  // The last character takes more than one byte and only one is left after the 31 letters. It must
  // be dropped whole, which leaves a zero at index 31 instead of half a character.
  d.channels[1].name = std::string(31, 'x') + "门";
  devsim::Network::Get().Reset({d});
  login_ = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  ASSERT_GE(login_, 0);
  auto pic = std::make_unique<NET_DVR_PICCFG_V40>();
  ASSERT_TRUE(NET_DVR_GetDVRConfig(login_, NET_DVR_GET_PICCFG_V40, 34, pic.get(), sizeof *pic, &returned));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pic->sChanName), 31), std::string(31, 'x'));
  EXPECT_EQ(pic->sChanName[31], 0);

  // Work state: device state, disks, and one state per channel ending in 0xFFFFFFFF.
  auto work = std::make_unique<NET_DVR_WORKSTATE_V40>();
  NET_DVR_GETWORKSTATE_COND cond{};
  cond.dwSize = sizeof cond;
  DWORD status = 0;
  ASSERT_TRUE(NET_DVR_GetDeviceConfig(login_, NET_DVR_GET_WORK_STATUS, 1, &cond, sizeof cond, &status, work.get(),
                                      sizeof *work));
  EXPECT_EQ(work->dwDeviceStatic, 0u);
  EXPECT_EQ(work->struHardDiskStatic[0].dwFreeSpace, 400u);
  EXPECT_EQ(work->struHardDiskStatic[1].dwHardDiskStatic, DISK_STATE_ERROR);
  const NET_DVR_CHANNELSTATE_V40* states = work->struChanStatic;
  // The list holds only configured channels, without gaps, so an index is not a channel number:
  // entry 3 is channel 100. With four channels the end mark stands at index 4.
  EXPECT_EQ(states[0].dwChannelNo, 33u);
  EXPECT_EQ(states[0].byRecordStatic, 1);
  EXPECT_EQ(states[0].bySignalStatic, 0);
  EXPECT_EQ(states[1].dwChannelNo, 34u);
  EXPECT_EQ(states[1].bySignalStatic, 1);
  EXPECT_EQ(states[1].byRecordStatic, 0);  // nothing to record while offline
  EXPECT_EQ(states[2].byRecordStatic, 0);  // recording off
  EXPECT_EQ(states[3].dwChannelNo, 100u);
  EXPECT_EQ(states[4].dwChannelNo, 0xFFFFFFFFu);

  // The fault is applied to the running device without a reset, so the same login goes on working
  // and the next read shows the changed disk.
  devsim::Faults full;
  full.fullDisk = true;
  ASSERT_TRUE(devsim::Network::Get().SetFaults(kRecorder, kPort, full));
  ASSERT_TRUE(NET_DVR_GetDeviceConfig(login_, NET_DVR_GET_WORK_STATUS, 1, &cond, sizeof cond, &status, work.get(),
                                      sizeof *work));
  EXPECT_EQ(work->struHardDiskStatic[0].dwHardDiskStatic, DISK_STATE_FULL);
  EXPECT_EQ(work->struHardDiskStatic[0].dwFreeSpace, 0u);
}

TEST_F(BlockTest, CapabilityDocumentsNameTheChannelsEvents) {
  devsim::Device d = Recorder();
  d.channels[0].abilities = {"faceDetection", "lineCrossing", "loitering"};
  d.channels[1].abilities = {};
  devsim::Network::Get().Reset({d});
  login_ = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  ASSERT_GE(login_, 0);

  std::string request = "<EventAbility version=\"2.0\">\r\n<channelNO>33</channelNO>\r\n</EventAbility>";
  // Filled with letters so that the buffer holds no zero byte of its own. Building a string from
  // it then depends on the call having ended the document with one.
  std::vector<char> reply(1 << 20, 'z');
  ASSERT_TRUE(NET_DVR_GetDeviceAbility(login_, DEVICE_ABILITY_EVENT, request.data(),
                                       static_cast<DWORD>(request.size()), reply.data(),
                                       static_cast<DWORD>(reply.size())));
  const std::string xml(reply.data());
  EXPECT_NE(xml.find("<EventAbility"), std::string::npos);
  EXPECT_NE(xml.find("<FaceDetection>"), std::string::npos);
  EXPECT_NE(xml.find("<TraversingVirtualPlane>"), std::string::npos);
  // Intrusion is not among the abilities given to channel 33, so its element must be absent
  // instead of present but empty.
  EXPECT_EQ(xml.find("<FieldDetection>"), std::string::npos);
  EXPECT_FALSE(NET_DVR_GetDeviceAbility(login_, DEVICE_ABILITY_EVENT, request.data(),
                                        static_cast<DWORD>(request.size()), reply.data(), 16));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_BUFFER_TOO_SMALL);
  std::string other = "<EventAbility version=\"2.0\"><channelNO>99</channelNO></EventAbility>";
  EXPECT_FALSE(NET_DVR_GetDeviceAbility(login_, DEVICE_ABILITY_EVENT, other.data(), static_cast<DWORD>(other.size()),
                                        reply.data(), static_cast<DWORD>(reply.size())));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_CHANNEL_ERROR);
  // Fails differently from the request before it: the channel is not a number and the root element
  // is never closed, so the error concerns the parameter and not the channel.
  std::string broken = "<EventAbility><channelNO>x</channelNO>";
  EXPECT_FALSE(NET_DVR_GetDeviceAbility(login_, DEVICE_ABILITY_EVENT, broken.data(),
                                        static_cast<DWORD>(broken.size()), reply.data(),
                                        static_cast<DWORD>(reply.size())));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_PARAMETER_ERROR);

  // STD capability: the event's element with a child; a channel without the event is refused.
  DWORD channel = 33;
  std::vector<char> buffer(3 << 20, 0);
  NET_DVR_STD_ABILITY ability{};
  ability.lpCondBuffer = &channel;
  ability.dwCondSize = sizeof channel;
  ability.lpOutBuffer = buffer.data();
  ability.dwOutSize = static_cast<DWORD>(buffer.size());
  // Since both pointers name one buffer, status text written after the document would overwrite
  // it. The checks below show that the document survives.
  ability.lpStatusBuffer = buffer.data();  // the same buffer, as the program passes it
  ability.dwStatusSize = ability.dwOutSize;
  // The capability command is the number just below the event's base, while the configuration
  // commands are offsets added to that base.
  ASSERT_TRUE(NET_DVR_GetSTDAbility(login_, NET_DVR_STD_LOITERING - 1, &ability));
  const std::string doc(buffer.data());
  EXPECT_NE(doc.find("<Loitering version=\"2.0\">\r\n<enabled"), std::string::npos) << doc;
  // The string stops at the first zero byte, so the returned size counts the document without its
  // terminator.
  EXPECT_EQ(ability.dwRetSize, doc.size());
  EXPECT_FALSE(NET_DVR_GetSTDAbility(login_, NET_DVR_STD_GROUP - 1, &ability));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NOSUPPORT);
  // The request holds a pointer to this variable, so assigning it is enough to ask about the other
  // channel, whose ability list was left empty.
  channel = 34;
  EXPECT_FALSE(NET_DVR_GetSTDAbility(login_, NET_DVR_STD_LOITERING - 1, &ability));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_NOSUPPORT);

  // A device file may give its own documents.
  d.abilityXml[std::to_string(DEVICE_ABILITY_EVENT)] = "<Other/>";
  devsim::Network::Get().Reset({d});
  login_ = NET_DVR_Login_V30(kRecorder, kPort, "admin", "Hik@2024", nullptr);
  ASSERT_TRUE(NET_DVR_GetDeviceAbility(login_, DEVICE_ABILITY_EVENT, request.data(),
                                       static_cast<DWORD>(request.size()), reply.data(),
                                       static_cast<DWORD>(reply.size())));
  EXPECT_STREQ(reply.data(), "<Other/>");
}

}  // namespace

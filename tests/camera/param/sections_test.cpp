// Every section through the fake camera: read, changed, written, read again.
#include <functional>
#include <sstream>

#include "tests/camera/param/fixture.h"

using namespace dovetta_test;

namespace {

// A value of the record at a byte offset the camera family defines: an integer of 1, 2 or
// 4 bytes, or a text (width 0) of at most `max` bytes.
struct Probe {
  // Offsets are written as plain numbers and not taken from the structs, so a changed struct
  // layout makes the probes fail instead of moving along with it.
  size_t off;
  int width;
  int64_t number;
  std::string text;
  // The width of the text field. A text may fill it completely, without a terminating zero, so the
  // comparison needs this limit.
  size_t max = 0;
};
Probe Num(size_t off, int width, int64_t v) { return Probe{off, width, v, "", 0}; }
Probe Str(size_t off, std::string text, size_t max) { return Probe{off, 0, 0, std::move(text), max}; }

// Width 0 selects the text comparison. Any width other than 0, 1 or 2 is read as a 4-byte integer,
// so a mistyped width would not be reported as such.
void ExpectProbe(const Record& r, const Probe& p, const std::string& what) {
  switch (p.width) {
    case 0:
      EXPECT_EQ(r.Text(p.off, p.max), p.text) << what << " @" << p.off;
      break;
    case 1:
      EXPECT_EQ(r.Byte(p.off), p.number) << what << " @" << p.off;
      break;
    case 2:
      EXPECT_EQ(r.Word(p.off), p.number) << what << " @" << p.off;
      break;
    default:
      EXPECT_EQ(r.Int(p.off), p.number) << what << " @" << p.off;
  }
}

// Follows "/a/0/b" through a JSON value.
Json::Value At(Json::Value v, const std::string& path) {
  // The leading slash yields an empty part, which is skipped. For "/1/stTitle/szText" the steps
  // are element 1 of the array, then stTitle, then szText. The value is a copy, so a name that is
  // missing adds its null member to the copy and not to the camera's configuration.
  std::istringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty()) continue;
    if (v.isArray()) {
      v = v[static_cast<Json::ArrayIndex>(std::stoi(part))];
    } else {
      v = v[part];
    }
  }
  return v;
}

// One stream's value, used for reading, for cutting lists and for writing. It mixes settings with
// capabilities such as dwMaxBitRate and byImageSizeList, which are read into the record but must
// not be sent back.
const char* kEncodeBlock = R"({"dwVideoCodecMask":7,"dwMaxBitRate":8192,"nMaxFrameRate":30,"byImageSizeList":[1,2,3],
  "emVideoCodec":1,"emImageSize":2,"emBitRateCtrl":1,"byImageQuality":3,"nBitRate":4096,"nFrameRate":25,
  "nIFrameInterval":50,"byIFrameMinQP":20,"szStreamName":"main","byProfile":2})";

// The text is pasted in without escaping, so it must not contain quotes or backslashes. The colour
// values 255 and 128 check that bytes above 127 are read as unsigned.
std::string Osd(int index, const char* text) {
  return std::string(R"({"nIndex":)") + std::to_string(index) +
         R"(,"bEnable":1,"nXPos":10,"nYPos":20,"stFtColor":{"byRed":255,"byGreen":250,"byBlue":245,"byAlpha":0},
         "stBkColor":{"byRed":0,"byGreen":1,"byBlue":2,"byAlpha":128},"szText":")" + text + "\"}";
}

// The second iris entry has the value 258, which does not fit one byte. The record is expected to
// hold 2 at offset 100, the low byte of 258 (256 + 2).
const char* kVideoParam = R"([{"stAF":{"emAFMode":1,"emAFZone":2,"nSensitivity":3},
  "stExp":{"bright":50,"expcomp_mode":1,"expcomp":7,"backlight":0,"antiflicker":2,"gainLimit":9,"drc":1,"aemode":0,
    "stExpMode":{"byExpModeList":[0,1,2],"emExpMode":1},
    "stIris":{"stIrisList":[{"szName":"F1.6","nValue":1},{"szName":"F2.0","nValue":258}],"nIris":1},
    "stShutter":{"stShutterList":[{"szName":"1/25","nValue":4}],"nShutter":4}},
  "stColor":{"stWbMode":{"byWbModeList":[0,3,5],"emWbMode":3},"rg":10,"bg":11,"rgaintuning":12,"bgaintuning":13,
    "saturation":60,"hue":50,"awbsens":2,"nStyleInx":1,"colortemp":40},
  "stImg":{"luminance":50,"contrast":55,"sharpness":5,"nBWMode":0,"gamma":2,"nFlipH":0,"nFlipV":1,"ldc":0,"dci":1},
  "stNR":{"noise2D":3,"noise3D":4,"dhotpixel":1}}])";

// The wired interface is an array of one object, the wireless one a plain object. The record's
// text at 245, between the wireless gateway at 213 and the network name at 277, is expected empty
// although stWlan carries a szMacAddr.
const char* kNetWork = R"({"stNetPort":{"wPortWeb":80,"wPortRtsp":554,"wPortRtmp":1935,"wPortSoap":8080,
    "wPortOnvif":8000,"wPortData":3000,"wPortVisca":5678},
  "stEth":[{"byValid":1,"bDefault":1,"szIPAddr":"192.168.1.10","szSubMask":"255.255.255.0",
    "szGateway":"192.168.1.1","szMacAddr":"00:11:22:33:44:55"}],
  "stWlan":{"byValid":1,"szIPAddr":"10.0.0.5","szSubMask":"255.0.0.0","szGateway":"0.0.0.0",
    "szMacAddr":"66:77:88:99:aa:bb","szSSID":"校园","szPsw":"wifi-secret","bEncryption":1},
  "stDns":{"szDns1":"8.8.8.8","szDns2":"0.0.0.0"}})";

struct RoundTrip {
  const char* section;
  // In bytes. A section with channels may use a multiple of its element size, such as 2 * 1684, to
  // hold several of them.
  size_t size;
  std::string camera;               // the camera's value
  std::vector<Probe> read;          // what the first read must hold
  std::function<void(Record&)> change;
  const char* path;                 // where the change lands in the camera's JSON
  // Kept as a JSON value so that the type counts too: the number 80 does not equal the text "80".
  Json::Value landed;
};

}  // namespace

using Sections = DovettaTest;

// Each section goes the whole way: the camera's value is read into a record, one field is changed
// there, the record is written, the change is looked up in the camera's JSON and the section is
// read again.
TEST_F(Sections, EverySectionRoundTripsThroughTheCamera) {
  // The offsets follow from the element sizes. SysUser has 8 bytes and then three users of 132
  // bytes, 404 in all; the second user starts at 8 + 132 = 140, with the name at 144 and the
  // password at 208. In VideoOsd the second channel starts at 1684, its title block 284 bytes
  // further on and the text 24 bytes into that block, at 1992.
  const RoundTrip cases[] = {
      {"SysAttr", 104, R"({"szDevName":"Gate","szDeviceID":"KQ0001","emVideoStandard":1,"nLanguage":0})",
       {Str(64, "KQ0001", 32), Num(96, 4, 1)},
       [](Record& r) { strcpy(r.As<rmconfc_SysAttr>()->szDevName, "东门 camera"); },
       "/szDevName", "东门 camera"},
      {"SysTime", 92,
       R"({"nDateFormat":0,"nDateSprtr":1,"nZone":8,"nHourType":1,
          "stNtp":{"bEnable":1,"nHostPort":123,"nUpdateInterval":60,"szHostUrl":"pool.ntp.org"}})",
       {Num(8, 4, 8), Num(24, 4, 60), Str(28, "pool.ntp.org", 64)},
       [](Record& r) { strcpy(r.As<rmconfc_SysTime>()->stNtp.szHostUrl, "ntp.school.edu"); },
       "/stNtp/szHostUrl", "ntp.school.edu"},
      {"SysUser", 404,
       R"({"stUsers":[{"nUserType":0,"szUserName":"admin","szPassword":"a1"},
                      {"nUserType":1,"szUserName":"guard","szPassword":"g2"}]})",
       {Num(4, 4, 2), Num(140, 4, 1), Str(144, "guard", 64), Str(208, "g2", 64)},
       [](Record& r) { strcpy(r.As<rmconfc_SysUser>()->stUsers[1].szPassword, "n3w"); },
       "/stUsers/1/szPassword", "n3w"},
      {"Audio", 48,
       R"({"byAudioCodecList":[2,3,7],"nAudioSmstMask":[1,2,4],"bEnable":1,"nInpVolume":60,"nAEncType":2,
          "nSampleRate":8000,"nSampleBits":16,"nBitRate":64,"nChannel":1})",
       {Num(0, 4, 3), Num(6, 1, 7), Num(16, 4, 4), Num(32, 4, 8000), Num(44, 4, 1)},
       [](Record& r) { r.As<rmconfc_Audio>()->nInpVolume = 80; }, "/nInpVolume", 80},
      {"VideoOut", 28, R"({"nNetMode":1,"byFormatList":[0,1,4],"emVoutFormat":1})",
       {Num(0, 4, 1), Num(4, 4, 3), Num(10, 1, 4), Num(24, 4, 1)},
       [](Record& r) { r.As<rmconfc_VideoOut>()->emVoutFormat = 4; }, "/emVoutFormat", 4},
      {"FontSize", 272, R"({"szFontList":["Song","Hei","Kai"],"nFontSize":[16,24,32]})",
       {Num(0, 4, 3), Str(36, "Hei", 32), Num(264, 4, 24), Num(268, 4, 32)},
       [](Record& r) { r.As<rmconfc_FontSize>()->nFontSize[1] = 28; }, "/nFontSize/1", 28},
      {"TTFFontSize", 20, R"({"bAutoSize":0,"nFontSize":[12,18]})", {Num(4, 4, 2), Num(12, 4, 18)},
       [](Record& r) { r.As<rmconfc_TTFFontSize>()->bAutoSize = 1; }, "/bAutoSize", 1},
      {"PTZAttr", 20,
       R"({"byAddress":1,"stComAttr":{"emDataBit":3,"emStopBit":0,"emParity":2,"emBaudRate":4}})",
       {Num(0, 1, 1), Num(12, 4, 2), Num(16, 4, 4)},
       [](Record& r) { r.As<rmconfc_PTZAttr>()->stComAttr.emBaudRate = 6; }, "/stComAttr/emBaudRate", 6},
      {"VideoOsd", 2 * 1684,
       "[{\"nChannel\":0,\"stTime\":" + Osd(0, "") + ",\"stTitle\":" + Osd(1, "东门") + "}," +
           "{\"nChannel\":1,\"stTime\":" + Osd(0, "") + ",\"stTitle\":" + Osd(1, "Yard") + "}]",
       {Num(1684, 4, 1), Num(4 + 4, 4, 1), Num(4 + 16, 1, 255), Num(4 + 23, 1, 128), Str(284 + 24, "东门", 256),
        Str(1684 + 284 + 24, "Yard", 256)},
       [](Record& r) { strcpy(r.As<rmconfc_VideoOsd>()[1].stTitle.szText, "操场"); },
       "/1/stTitle/szText", "操场"},
      {"VideoEncode", 6332,
       std::string("[{\"nChannel\":0,\"stMaster\":") + kEncodeBlock + ",\"stSlave\":" + kEncodeBlock + "}]",
       {Num(0, 1, 1), Num(1, 1, 1), Num(2, 1, 0), Num(8 + 4, 4, 8192), Num(8 + 12, 4, 3), Num(8 + 18, 1, 3),
        Num(8 + 40, 1, 3), Num(2116 + 44, 4, 4096), Str(2116 + 57, "main", 2048), Num(2116 + 2105, 1, 2)},
       [](Record& r) { r.As<rmconfc_VideoEncode>()->stSlave.nBitRate = 1024; }, "/0/stSlave/nBitRate", 1024},
      {"VideoParam", 1288, kVideoParam,
       {Num(2, 1, 3), Num(6, 1, 7), Num(12, 4, 3), Num(28, 4, 2), Str(68, "F2.0", 32), Num(100, 4, 2),
        Num(612, 4, 1), Num(1232, 4, 3), Num(1256, 1, 3), Num(1264, 1, 60), Num(1269, 1, 40), Num(1278, 1, 1),
        Num(1281, 1, 1), Num(1285, 1, 1)},
       [](Record& r) { r.As<rmconfc_VideoParam>()->stExp.stIris.nIris = 3; }, "/0/stExp/stIris/nIris", 3},
      {"NetWork", 470, kNetWork,
       {Num(0, 1, 1), Num(3, 1, 1), Num(4, 2, 80), Num(16, 2, 5678), Num(18, 1, 5), Str(20, "192.168.1.10", 32),
        Str(116, "00:11:22:33:44:55", 32), Str(213, "0.0.0.0", 32), Str(245, "", 32), Str(277, "校园", 64),
        Num(405, 1, 1), Str(438, "0.0.0.0", 32)},
       [](Record& r) { strcpy(r.As<rmconfc_NetWork>()->stEth.szIPAddr, "192.168.1.20"); },
       "/stEth/0/szIPAddr", "192.168.1.20"},
      {"StreamPublish", 12728,
       R"([{"nChannel":0,"stMaster":{"nAbProtolMask":0,"bEnable":1,"nProtolType":1,"wHostPort":1935,
          "szHostUrl":"rtmp.school.edu","szStreamName":"gate","szUserName":"pub","szPassword":"pp"}}])",
       {Num(0, 1, 1), Num(1, 1, 0), Num(8 + 12, 2, 1935), Str(8 + 14, "rtmp.school.edu", 2048),
        Str(8 + 2062, "gate", 2048), Str(8 + 4174, "pp", 64)},
       [](Record& r) { strcpy(r.As<rmconfc_StreamPublish>()->stMaster.szStreamName, "gate-hd"); },
       "/0/stMaster/szStreamName", "gate-hd"},
      {"StreamRTPMulticast", 2 * 140,
       R"([{"stMaster":{"bEnable":1,"nProtolType":0,"wMultiCastPort":5000,"szMultiCastUrl":"239.1.1.1"}},
           {"stMaster":{"bEnable":0,"nProtolType":1,"wMultiCastPort":5010,"szMultiCastUrl":"239.1.1.2"},
            "stSlave":{"bEnable":1,"nProtolType":1,"wMultiCastPort":5011,"szMultiCastUrl":"239.1.1.3"}}])",
       {Num(0, 1, 1), Num(1, 1, 0), Num(8 + 8, 2, 5000), Num(141, 1, 1), Str(140 + 52 + 10, "239.1.1.3", 32)},
       [](Record& r) { r.As<rmconfc_StreamRTPMulticast>()[1].stSlave.wMultiCastPort = 5012; },
       "/1/stSlave/wMultiCastPort", 5012},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    cam_.Config().Set(c.section, ParseJson(c.camera));
    // The preset byte shows that the read clears what the camera did not send: the probe for 0 at
    // offset 2 of VideoEncode would otherwise find 0x5A.
    Record first(c.size, 0x5A);
    ASSERT_EQ(Get(c.section, first), 0);
    for (const auto& p : c.read) ExpectProbe(first, p, "read");
    // The change is made in the record just read, so the other fields go back with the values the
    // camera gave.
    c.change(first);
    ASSERT_EQ(Set(c.section, first), 0) << "the camera refused the change";
    EXPECT_EQ(At(cam_.Config().Get(c.section), c.path), c.landed);
    Record again(c.size, 0x5A);
    ASSERT_EQ(Get(c.section, again), 0);
    // The comparison covers every byte. Lists such as Audio's codecs are not part of what is sent,
    // so they can match here only if the camera merged the change into its own value instead of
    // replacing it.
    EXPECT_EQ(again.Bytes(), first.Bytes()) << "what was written reads back, and what is read only stays";
    EXPECT_TRUE(again.GuardIntact());
  }
}

TEST_F(Sections, TimeSetByCommandIsTheTimeTheCameraReports) {
  // The starting time differs from the one set below in zone, type and each part of the date, so a
  // probe cannot pass on a stale value.
  cam_.Config().Set("QuerySysTime", ParseJson(R"({"nZone":8,"bTimeType":0,
      "stDateTime":{"dwYear":2023,"byMonth":1,"byDay":2,"byHour":3,"byMinute":4,"bySecond":5}})"));
  rmconfc_SetTime t{};
  t.nZone = 9;
  t.bTimeType = 1;
  // The three zeros fill up the structure after the seconds.
  t.stDateTime = {2024, 9, 1, 7, 30, 59, {0, 0, 0}};
  ASSERT_EQ(Control("SetTime", sizeof t, &t), 0);
  // The record is 20 bytes: zone at 0, type at 4, year at 8, then one byte each for month to
  // second at 12 to 16, and three unused bytes.
  Record now(20);
  ASSERT_EQ(Query("QuerySysTime", now), 0);
  EXPECT_EQ(now.Int(0), 9);
  EXPECT_EQ(now.Int(4), 1);
  EXPECT_EQ(now.Int(8), 2024);
  EXPECT_EQ(now.Byte(12), 9);
  EXPECT_EQ(now.Byte(16), 59);
}

// Lists longer than the record's room: the room is filled, the count says how many entries
// the record holds, and the fields after the list keep their own values.
TEST_F(Sections, ListsBeyondTheRecordsRoomAreCut) {
  // Entry values equal their position counted from 1, so the last entry kept shows the size of the
  // room: a list cut to 4 ends in 4.
  auto numbers = [](int n) {
    Json::Value a(Json::arrayValue);
    for (int i = 0; i < n; ++i) a.append(i + 1);
    return a;
  };
  // Names and values count from 0 here, so the last of 16 kept entries is N15 with the value 15.
  auto named = [](int n) {
    Json::Value a(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
      Json::Value e;
      e["szName"] = "N" + std::to_string(i);
      e["nValue"] = i;
      a.append(e);
    }
    return a;
  };
  struct Case {
    const char* section;
    size_t size;
    std::function<Json::Value()> camera;
    std::vector<Probe> expect;
  } cases[] = {
      {"Audio", 48,
       [&] {
         // The codecs have room for 4 bytes at offsets 4 to 7, the masks for 3 integers at 8 to
         // 16. bEnable follows at 20, and its odd value 77 would be lost if the masks ran on.
         Json::Value v;
         v["byAudioCodecList"] = numbers(9);
         v["nAudioSmstMask"] = numbers(9);
         v["bEnable"] = 77;
         return v;
       },
       {Num(0, 4, 4), Num(7, 1, 4), Num(16, 4, 3), Num(20, 4, 77)}},
      {"VideoOut", 28,
       [&] {
         Json::Value v;
         // Of 30 formats, 16 fit, at offsets 8 to 23. The selected format at 24 must still be 3
         // and not the 17th entry.
         v["byFormatList"] = numbers(30);
         v["emVoutFormat"] = 3;
         return v;
       },
       {Num(4, 4, 16), Num(23, 1, 16), Num(24, 4, 3)}},
      {"FontSize", 272,
       [&] {
         Json::Value v;
         // Both limits are tested at once: 12 names of 40 bytes meet a room of 8 names of 32
         // bytes. The eighth name, at 4 + 7 * 32 = 228, fills its field to the last byte, and the
         // sizes start right behind it at 260.
         for (int i = 0; i < 12; ++i) v["szFontList"].append(std::string(40, static_cast<char>('a' + i)));
         v["nFontSize"] = numbers(5);
         return v;
       },
       {Num(0, 4, 8), Str(4 + 7 * 32, "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", 32), Num(260, 4, 1), Num(268, 4, 3)}},
      {"TTFFontSize", 20,
       [&] {
         Json::Value v;
         // Three of the seven sizes fit; the last one, at offset 16, ends the 20-byte record.
         v["nFontSize"] = numbers(7);
         return v;
       },
       {Num(4, 4, 3), Num(16, 4, 3)}},
      {"SysUser", 404,
       [&] {
         Json::Value v;
         // Three of the five users fit. The third starts at 8 + 2 * 132 = 272, its name 4 bytes
         // later.
         for (int i = 0; i < 5; ++i) v["stUsers"].append(ParseJson(R"({"nUserType":1,"szUserName":"u"})"));
         return v;
       },
       {Num(4, 4, 3), Str(8 + 2 * 132 + 4, "u", 64)}},
      {"VideoEncode", 6332,
       [&] {
         Json::Value block = ParseJson(kEncodeBlock);
         // 12 of the 40 sizes are kept, the last at 8 + 27. The codec at 8 + 28 and the image size
         // at 8 + 32 must still hold the block's 1 and 2.
         block["byImageSizeList"] = numbers(40);
         Json::Value el;
         el["stMaster"] = block;
         Json::Value a(Json::arrayValue);
         a.append(el);
         return a;
       },
       {Num(8 + 12, 4, 12), Num(8 + 27, 1, 12), Num(8 + 28, 4, 1), Num(8 + 32, 4, 2)}},
      {"VideoParam", 1288,
       [&] {
         Json::Value p = ParseJson(kVideoParam);
         Json::Value& exp = p[0]["stExp"];
         // The exposure modes keep 8 entries, at offsets 16 to 23, and the selected mode follows
         // at 24.
         exp["stExpMode"]["byExpModeList"] = numbers(20);
         // The iris list keeps 16 entries of 36 bytes from offset 32, so it ends at 608, where the
         // selected iris must still read 1.
         exp["stIris"]["stIrisList"] = named(30);
         // The shutter list holds one entry more than the iris list, 17. Its last value, 16, lies
         // at 616 + 16 * 36 + 32 = 1224, directly before the selected shutter at 1228.
         exp["stShutter"]["stShutterList"] = named(30);
         // 20 white balance modes are kept, at offsets 1236 to 1255, and the selected mode at 1256
         // must still be 3.
         p[0]["stColor"]["stWbMode"]["byWbModeList"] = numbers(50);
         return p;
       },
       {Num(12, 4, 8), Num(23, 1, 8), Num(24, 1, 1), Num(28, 4, 16), Str(32 + 15 * 36, "N15", 32), Num(608, 4, 1),
        Num(612, 4, 17), Num(616 + 16 * 36 + 32, 4, 16), Num(1228, 4, 4), Num(1232, 4, 20), Num(1255, 1, 20),
        Num(1256, 1, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    cam_.Config().Set(c.section, c.camera());
    Record r(c.size);
    EXPECT_EQ(Get(c.section, r), 0);
    for (const auto& p : c.expect) ExpectProbe(r, p, c.section);
    EXPECT_TRUE(r.GuardIntact());
  }

  // Nodes: as many as the record holds are read, and the camera's number is returned.
  Json::Value nodes(Json::arrayValue);
  for (int i = 0; i < 3; ++i) nodes.append(ParseJson(R"({"essid":"net","quality":70})"));
  cam_.Config().Set("QueryWifiNode", nodes);
  Record one(448);
  // The result may exceed the number of nodes in the record, here 3 against 1, so a caller must
  // limit its loop by its own room as well.
  EXPECT_EQ(Query("QueryWifiNode", one), 3);
  EXPECT_EQ(one.Text(228, 128), "net");
  EXPECT_TRUE(one.GuardIntact());
}

// How the camera's values enter the record, section by section.
TEST_F(Sections, ReadingRules) {
  // The id is exactly as long as its field, from 64 to 96, while the 70-byte address is longer
  // than its 64-byte field.
  const std::string id32(32, 'D');
  const std::string url70(70, 'u');
  struct Case {
    const char* name;  // a section, or a state when `state`
    bool state;
    size_t size;
    std::string camera;
    // For most rows 0, for the nodes their number, for a refused reply an error. A font section
    // without its sizes gives -1, yet the record keeps what was read before that: the font count,
    // or bAutoSize.
    int rc;
    // Some expected numbers are the camera's value cut to the field's width: the port 70000
    // becomes 70000 - 65536 = 4464, and encryption_state 257 becomes 1 in its single byte. In
    // QueryVersion, dwAFDate 5 is dropped because no dwAFVersion came with it, while dwArmVersion
    // 0 still sets its presence byte at offset 2.
    std::vector<Probe> expect;
  } cases[] = {
      // A device id as long as its field fills it without a terminating zero; the next
      // field follows at once.
      {"SysAttr", false, 104, R"({"szDeviceID":")" + id32 + R"(","emVideoStandard":2})", 0,
       {Str(64, id32, 32), Num(96, 4, 2)}},
      // The NTP host keeps at most 62 bytes, then a zero.
      {"SysTime", false, 92, R"({"stNtp":{"szHostUrl":")" + url70 + R"("}})", 0,
       {Str(28, url70.substr(0, 62), 64), Num(28 + 62, 1, 0)}},
      // Texts are cut at whole UTF-8 characters: 21 three-byte characters (63 bytes) fit a
      // 64-byte field with its zero, a 22nd does not.
      {"SysAttr", false, 104, R"({"szDevName":"一二三四五六七八九十一二三四五六七八九十一"})", 0,
       {Str(0, "一二三四五六七八九十一二三四五六七八九十一", 64)}},
      {"SysUser", false, 404, R"({"stUsers":[{"szUserName":"一二三四五六七八九十一二三四五六七八九十一二"}]})", 0,
       {Str(12, "一二三四五六七八九十一二三四五六七八九十一", 64)}},
      // Values outside their range read as 0; the edges are kept.
      {"VideoEncode", false, 2 * 6332,
       R"([{"stMaster":{"nBitRate":20,"nFrameRate":61,"emImageSize":35,"byImageQuality":6,"emVideoCodec":-1}},
           {"stMaster":{"nBitRate":20480,"nFrameRate":1,"emImageSize":34,"byImageQuality":5,"emVideoCodec":7}}])",
       0,
       {Num(8 + 44, 4, 0), Num(8 + 48, 4, 0), Num(8 + 32, 4, 0), Num(8 + 40, 1, 0), Num(8 + 28, 4, 0),
        Num(6332 + 8 + 44, 4, 20480), Num(6332 + 8 + 48, 4, 1), Num(6332 + 8 + 32, 4, 34), Num(6332 + 8 + 40, 1, 5),
        Num(6332 + 8 + 28, 4, 7)}},
      // A reply with more channels than the record holds is refused, the record zeroed.
      {"VideoParam", false, 1288, R"([{"stNR":{"noise2D":1}},{"stNR":{"noise2D":2}}])", int(RMCONFC_ERR_SIZE),
       {Num(1283, 1, 0)}},
      // Reading stops at the first channel that is not an object; an OSD block's index is
      // not read.
      {"VideoOsd", false, 3 * 1684, R"([{"nChannel":4,"stTime":{"nIndex":9,"bEnable":1}},7,{"nChannel":6}])", 0,
       {Num(0, 4, 4), Num(4, 4, 0), Num(8, 4, 1), Num(2 * 1684, 4, 0)}},
      // Own addresses must be real; gateways and name servers may be 0.0.0.0; the
      // broadcast address is never taken; the wired interface reads back valid.
      {"NetWork", false, 470,
       R"({"stEth":[{"byValid":0,"szIPAddr":"0.0.0.0","szSubMask":"255.255.255.255","szGateway":"0.0.0.0"}],
           "stWlan":{"szIPAddr":"10.1.2.3","szGateway":"not-an-address"},"stDns":{"szDns1":"255.255.255.255"}})",
       0,
       {Num(0, 1, 0), Num(1, 1, 1), Num(18, 1, 4), Str(20, "", 32), Str(52, "", 32), Str(84, "0.0.0.0", 32),
        Str(149, "10.1.2.3", 32), Str(213, "", 32), Str(406, "", 32)}},
      {"NetWork", false, 470, R"({})", 0, {Num(1, 1, 0), Num(18, 1, 4)}},
      // Lists the font sections cannot do without.
      {"FontSize", false, 272, R"({"szFontList":["Song"]})", -1, {Num(0, 4, 1)}},
      {"TTFFontSize", false, 20, R"({"bAutoSize":1})", -1, {Num(0, 4, 1)}},
      {"FontSize", false, 272, R"({"szFontList":["Song"],"nFontSize":[9]})", 0, {Num(260, 4, 9), Num(264, 4, 0)}},
      // Integers that are not integers read as 0; the floating-point values of a node
      // only from reals.
      {"GetDevAttr", true, 220,
       R"({"stVersion":{"dwKernelVersion":"3","dwWebDate":7},"szDevSerialNo":")" + std::string(40, 'S') +
           R"(","nDevType":5,"wRtspPort":70000,"wRtmpPort":1935})",
       0, {Num(0, 4, 0), Num(12, 4, 7), Str(176, std::string(32, 'S'), 32), Num(208, 4, 5),
           Num(216, 2, 4464), Num(218, 2, 1935)}},
      {"QueryWifiNode", true, 2 * 448,
       R"([{"address":"a","frequency":2.412,"bitrate":54,"encryption_state":257},{"mode":"Master"}])", 2,
       {Str(0, "a", 128), Num(436, 1, 1), Str(448 + 356, "Master", 64)}},
      // A part of the camera counts only when its version is reported.
      {"QueryVersion", true, 28, R"({"dwCamVersion":100,"dwCamDate":20240101,"dwAFDate":5,"dwArmVersion":0})", 0,
       {Num(0, 1, 1), Num(1, 1, 0), Num(2, 1, 1), Num(4, 4, 100), Num(8, 4, 20240101), Num(16, 4, 0),
        Num(20, 4, 0)}},
  };
  for (const auto& c : cases) {
    // Several rows share a name, so the start of the camera's value is added to tell them apart in
    // a failure.
    SCOPED_TRACE(std::string(c.name) + " " + c.camera.substr(0, 60));
    cam_.Config().Set(c.name, ParseJson(c.camera));
    // Many rows expect zeros or empty texts. With the preset, those pass only if the call wrote
    // them.
    Record r(c.size, 0x5A);
    EXPECT_EQ(c.state ? Query(c.name, r) : Get(c.name, r), c.rc);
    for (const auto& p : c.expect) ExpectProbe(r, p, c.name);
    EXPECT_TRUE(r.GuardIntact());
  }

  // The two reals of a node.
  cam_.Config().Set("QueryWifiNode", ParseJson(R"([{"frequency":2.412,"bitrate":54}])"));
  Record node(448);
  ASSERT_EQ(Query("QueryWifiNode", node), 1);
  // Compared without a tolerance, so the value must arrive as a full double; a detour through
  // float would change 2.412.
  EXPECT_EQ(node.As<rmconfc_QueryWifiNode>()->frequency, 2.412);
  // 54 is written as an integer in the JSON, so it is not taken as a real and the field stays 0.
  EXPECT_EQ(node.As<rmconfc_QueryWifiNode>()->bitrate, 0.0);
}

// What a record sends: only what the camera may change, and per channel as many elements as
// the record holds.
TEST_F(Sections, WritingRules) {
  // Two whole elements and a part of a third: two channel objects, numbered by position.
  Json::Value two = ParseJson(std::string("[{\"nChannel\":0,\"stMaster\":") + kEncodeBlock + "},{\"nChannel\":1}]");
  cam_.Config().Set("VideoEncode", two);
  Record enc(6332 * 2 + 100);
  auto* e = enc.As<rmconfc_VideoEncode>();
  // The presence flag decides whether stMaster is sent. The slave of this element and both streams
  // of the second stay unmarked, so they must be missing from the body.
  e[0].bHasMaster = 1;
  // This number must be ignored: the body carries 0, the element's position.
  e[0].nChannel = 7;
  // A changed capability must have no effect. It is missing from the body, and the camera still
  // holds 8192 after the write.
  e[0].stMaster.dwMaxBitRate = 1;
  e[0].stMaster.nBitRate = 2048;
  ASSERT_EQ(Set("VideoEncode", enc), 0);
  Json::Value sent = ParseJson(Bodies().back())["SetEnv"]["VideoEncode"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["nChannel"], 0);
  EXPECT_EQ(sent[1]["nChannel"], 1);
  EXPECT_EQ(sent[0]["stMaster"]["nBitRate"], 2048);
  EXPECT_FALSE(sent[0]["stMaster"].isMember("dwMaxBitRate")) << "capabilities are not sent";
  EXPECT_FALSE(sent[0]["stMaster"].isMember("byImageSizeList"));
  EXPECT_FALSE(sent[0].isMember("stSlave")) << "a stream not marked present is not sent";
  EXPECT_FALSE(sent[1].isMember("stMaster"));
  EXPECT_EQ(cam_.Config().Get("VideoEncode")[0]["stMaster"]["dwMaxBitRate"], 8192);

  // Only a section's changeable values travel; the lists and read-only values stay home.
  struct Case {
    const char* section;
    size_t size;
    // Sets a few fields; the others are expected in the body as 0 or empty text, so the record has
    // to start out zeroed.
    std::function<void(Record&)> fill;
    std::string expect;  // the section's value in the body
  } cases[] = {
      {"Audio", 48,
       [](Record& r) {
         auto* a = r.As<rmconfc_Audio>();
         // The count belongs to the codec list, which is not sent, so it leaves no trace in the
         // expected body.
         a->nAudioCodecCount = 2;
         a->bEnable = 1;
         a->nChannel = 2;
       },
       R"({"bEnable":1,"nInpVolume":0,"nAEncType":0,"nSampleRate":0,"nSampleBits":0,"nBitRate":0,"nChannel":2})"},
      {"VideoOut", 28,
       [](Record& r) {
         r.As<rmconfc_VideoOut>()->nNetMode = 3;
         r.As<rmconfc_VideoOut>()->emVoutFormat = 5;
       },
       R"({"emVoutFormat":5})"},
      {"FontSize", 272,
       [](Record& r) {
         auto* f = r.As<rmconfc_FontSize>();
         // The font count also sets how many sizes are sent, but the record has room for three. A
         // count of 8 therefore sends three sizes, and the count of 1 in the next row sends one.
         f->nFontCount = 8;
         f->nFontSize[0] = 10;
         f->nFontSize[1] = 11;
         f->nFontSize[2] = 12;
       },
       R"({"nFontSize":[10,11,12]})"},
      {"FontSize", 272, [](Record& r) { r.As<rmconfc_FontSize>()->nFontCount = 1; }, R"({"nFontSize":[0]})"},
      {"TTFFontSize", 20,
       [](Record& r) {
         // A count from the caller cannot be relied on as an index limit: 99 must be cut to the
         // three sizes the record holds, or the writer would read past its end.
         r.As<rmconfc_TTFFontSize>()->nSizeCount = 99;
         r.As<rmconfc_TTFFontSize>()->nFontSize[2] = 7;
       },
       R"({"bAutoSize":0,"nFontSize":[0,0,7]})"},
      {"SysUser", 404,
       [](Record& r) {
         auto* u = r.As<rmconfc_SysUser>();
         // One of three users is counted, so one object is sent and the empty places are left out.
         u->nUserCount = 1;
         strcpy(u->stUsers[0].szUserName, "op");
         strcpy(u->stUsers[0].szPassword, "pw");
       },
       R"({"stUsers":[{"nUserType":0,"szUserName":"op","szPassword":"pw"}]})"},
      {"NetWork", 470,
       [](Record& r) {
         auto* n = r.As<rmconfc_NetWork>();
         // The wireless part and the ports are not marked present, so neither may appear in the
         // body.
         n->bHasEth = 1;
         n->bHasDns = 1;
         memset(n->stEth.szMacAddr, 'm', 32);  // a full field without a terminating zero
       },
       R"({"stEth":[{"byValid":0,"bDefault":0,"szIPAddr":"","szSubMask":"","szGateway":"",
           "szMacAddr":"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"}],"stDns":{"szDns1":"","szDns2":""}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    // This script accepts any change, so the rows test the body alone and not what the configured
    // camera would make of it. It stays installed for the VideoOsd write after the loop.
    cam_.OnJson([](const fakecamera::Request&) { return fakecamera::Reply{0, "{\"nRetVal\":0}", "", true}; });
    Record r(c.size);
    c.fill(r);
    ASSERT_EQ(Set(c.section, r), 0);
    EXPECT_EQ(ParseJson(Bodies().back())["SetEnv"][c.section], ParseJson(c.expect));
  }

  // The written-only values reach the camera; the read-only channel number does not.
  Record o(1684);
  // The index goes out with the title although reading leaves it at 0, as ReadingRules shows. A
  // caller must therefore fill it in before writing.
  o.As<rmconfc_VideoOsd>()->stTitle.nIndex = 2;
  o.As<rmconfc_VideoOsd>()->nChannel = 3;
  ASSERT_EQ(Set("VideoOsd", o), 0);
  Json::Value sentOsd = ParseJson(Bodies().back())["SetEnv"]["VideoOsd"][0];
  EXPECT_EQ(sentOsd["stTitle"]["nIndex"], 2);
  // The record said 3, but the element is the first one in the record, so 0 is sent.
  EXPECT_EQ(sentOsd["nChannel"], 0);
}

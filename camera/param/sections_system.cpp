// The system sections, the states and the commands.
#include <cstddef>

#include "camera/param/dovetta.h"
#include "camera/param/sections.h"

namespace dovetta {
namespace {

// The offsets come from the compiler's layout of each record, so a table may list its fields in
// another order than the struct does. The helper chosen for a field has to suit the member's
// width.
#define OFF(T, m) static_cast<uint32_t>(offsetof(T, m))

using Ntp = decltype(rmconfc_SysTime::stNtp);
using ComAttr = decltype(rmconfc_PTZAttr::stComAttr);
using Version = decltype(rmconfc_GetDevAttr::stVersion);

// szDeviceID uses kBounded while szDevName uses kUtf8; the GetDevAttr state below applies kBounded
// to both.
constexpr Field kSysAttrFields[] = {
    Text("szDevName", OFF(rmconfc_SysAttr, szDevName), 64, TextRule::kUtf8),
    Text("szDeviceID", OFF(rmconfc_SysAttr, szDeviceID), 32, TextRule::kBounded),
    Int("emVideoStandard", OFF(rmconfc_SysAttr, emVideoStandard)),
    Int("nLanguage", OFF(rmconfc_SysAttr, nLanguage)),
};
constexpr Table kSysAttrTable = MakeTable(kSysAttrFields);

// szHostUrl passes an explicit 63, one less than its 64-byte size; the other Text fields in these
// tables leave that argument out. The port is an Int here, unlike the Word ports of GetDevAttr.
constexpr Field kNtpFields[] = {
    Int("bEnable", OFF(Ntp, bEnable)),
    Int("nHostPort", OFF(Ntp, nHostPort)),
    Int("nUpdateInterval", OFF(Ntp, nUpdateInterval)),
    Text("szHostUrl", OFF(Ntp, szHostUrl), 64, TextRule::kUtf8, 63),
};
constexpr Table kNtpTable = MakeTable(kNtpFields);
// stNtp is given without a flag offset, unlike the parts of the network section, so the record has
// no separate sign of whether the NTP part was there.
constexpr Field kSysTimeFields[] = {
    Int("nDateFormat", OFF(rmconfc_SysTime, nDateFormat)),
    Int("nDateSprtr", OFF(rmconfc_SysTime, nDateSprtr)),
    Int("nZone", OFF(rmconfc_SysTime, nZone)),
    Int("nHourType", OFF(rmconfc_SysTime, nHourType)),
    Object("stNtp", OFF(rmconfc_SysTime, stNtp), &kNtpTable),
};
constexpr Table kSysTimeTable = MakeTable(kSysTimeFields);

// Describes one user, with offsets from the start of rmconfc_User. szPassword ends up in the
// SetEnv body, which Change wipes before freeing.
constexpr Field kUserFields[] = {
    Int("nUserType", OFF(rmconfc_User, nUserType)),
    Text("szUserName", OFF(rmconfc_User, szUserName), 64, TextRule::kUtf8),
    Text("szPassword", OFF(rmconfc_User, szPassword), 64, TextRule::kUtf8),
};
constexpr Table kUserTable = MakeTable(kUserFields);
// The element size is the step between users: the third one starts 2 * sizeof(rmconfc_User) bytes
// after stUsers. The limit of 3 has to agree with the array in the record, and nUserCount holds
// the number in use.
constexpr Field kSysUserFields[] = {
    ObjectList("stUsers", OFF(rmconfc_SysUser, stUsers), &kUserTable, sizeof(rmconfc_User), 3,
               OFF(rmconfc_SysUser, nUserCount), kBoth),
};
constexpr Table kSysUserTable = MakeTable(kSysUserFields);

// The codec list names nAudioCodecCount as its count, while nAudioSmstMask passes -1 in that place
// because no count member goes with it. The numbers before it are the element width and the number
// of elements: 1 and 4 for the bytes, 4 and 3 for the ints.
constexpr Field kAudioFields[] = {
    List("byAudioCodecList", OFF(rmconfc_Audio, byAudioCodecList), Kind::kByte, 1, 4,
         OFF(rmconfc_Audio, nAudioCodecCount)),
    List("nAudioSmstMask", OFF(rmconfc_Audio, nAudioSmstMask), Kind::kInt, 4, 3, -1),
    Int("bEnable", OFF(rmconfc_Audio, bEnable)),
    Int("nInpVolume", OFF(rmconfc_Audio, nInpVolume)),
    Int("nAEncType", OFF(rmconfc_Audio, nAEncType)),
    Int("nSampleRate", OFF(rmconfc_Audio, nSampleRate)),
    Int("nSampleBits", OFF(rmconfc_Audio, nSampleBits)),
    Int("nBitRate", OFF(rmconfc_Audio, nBitRate)),
    Int("nChannel", OFF(rmconfc_Audio, nChannel)),
};
constexpr Table kAudioTable = MakeTable(kAudioFields);

// nNetMode is marked kRead, while the format list and emVoutFormat carry no such limit. The list
// has room for 16 one-byte formats, counted by nFormatCount.
constexpr Field kVideoOutFields[] = {
    Int("nNetMode", OFF(rmconfc_VideoOut, nNetMode), kRead),
    List("byFormatList", OFF(rmconfc_VideoOut, byFormatList), Kind::kByte, 1, 16, OFF(rmconfc_VideoOut, nFormatCount)),
    Int("emVoutFormat", OFF(rmconfc_VideoOut, emVoutFormat)),
};
constexpr Table kVideoOutTable = MakeTable(kVideoOutFields);

// The font count is the number of names; it also says how many sizes are written.
constexpr Field kFontSizeFields[] = {
    TextList("szFontList", OFF(rmconfc_FontSize, szFontList), 32, TextRule::kBounded, 8,
             OFF(rmconfc_FontSize, nFontCount), kRequired),
    List("nFontSize", OFF(rmconfc_FontSize, nFontSize), Kind::kInt, 4, 3, OFF(rmconfc_FontSize, nFontCount), kBoth,
         kNoCount | kRequired),
};
// Both lists refer to nFontCount, so kNoCount on the sizes keeps the names in charge of it: with 2
// names and 3 sizes in a reply, the count is 2.
constexpr Table kFontSizeTable = MakeTable(kFontSizeFields);

// The sizes have a count of their own here, nSizeCount, so kNoCount is not needed.
constexpr Field kTTFFontSizeFields[] = {
    Int("bAutoSize", OFF(rmconfc_TTFFontSize, bAutoSize)),
    List("nFontSize", OFF(rmconfc_TTFFontSize, nFontSize), Kind::kInt, 4, 3, OFF(rmconfc_TTFFontSize, nSizeCount),
         kBoth, kRequired),
};
constexpr Table kTTFFontSizeTable = MakeTable(kTTFFontSizeFields);

constexpr Field kComAttrFields[] = {
    Int("emDataBit", OFF(ComAttr, emDataBit)),
    Int("emStopBit", OFF(ComAttr, emStopBit)),
    Int("emParity", OFF(ComAttr, emParity)),
    Int("emBaudRate", OFF(ComAttr, emBaudRate)),
};
constexpr Table kComAttrTable = MakeTable(kComAttrFields);
// byAddress is a single byte beside the nested serial settings, whose own offsets start again from
// zero in ComAttr.
constexpr Field kPTZAttrFields[] = {
    Byte("byAddress", OFF(rmconfc_PTZAttr, byAddress)),
    Object("stComAttr", OFF(rmconfc_PTZAttr, stComAttr), &kComAttrTable),
};
constexpr Table kPTZAttrTable = MakeTable(kPTZAttrFields);

/* ---- states ---- */

constexpr Field kVersionFields[] = {
    Int("dwKernelVersion", OFF(Version, dwKernelVersion)),
    Int("dwKernelBuildDate", OFF(Version, dwKernelBuildDate)),
    Int("dwWebVersion", OFF(Version, dwWebVersion)),
    Int("dwWebDate", OFF(Version, dwWebDate)),
};
constexpr Table kVersionTable = MakeTable(kVersionFields);
// The state repeats szDevName and szDeviceID from SysAttr, but in a record of its own with its own
// offsets. A change to the size of one has to be checked against the other.
constexpr Field kGetDevAttrFields[] = {
    Object("stVersion", OFF(rmconfc_GetDevAttr, stVersion), &kVersionTable),
    Text("szProductName", OFF(rmconfc_GetDevAttr, szProductName), 64, TextRule::kBounded),
    Text("szDevName", OFF(rmconfc_GetDevAttr, szDevName), 64, TextRule::kBounded),
    Text("szDeviceID", OFF(rmconfc_GetDevAttr, szDeviceID), 32, TextRule::kBounded),
    Text("szDevSerialNo", OFF(rmconfc_GetDevAttr, szDevSerialNo), 32, TextRule::kBounded),
    Int("nDevType", OFF(rmconfc_GetDevAttr, nDevType)),
    Word("wDataPort", OFF(rmconfc_GetDevAttr, wDataPort)),
    Word("wSoapPort", OFF(rmconfc_GetDevAttr, wSoapPort)),
    Word("wRtspPort", OFF(rmconfc_GetDevAttr, wRtspPort)),
    Word("wRtmpPort", OFF(rmconfc_GetDevAttr, wRtmpPort)),
};
constexpr Table kGetDevAttrTable = MakeTable(kGetDevAttrFields);

// The year takes an Int because it does not fit in a byte; the other parts do.
constexpr Field kDateTimeFields[] = {
    Int("dwYear", OFF(rmconfc_DateTime, dwYear)),
    Byte("byMonth", OFF(rmconfc_DateTime, byMonth)),
    Byte("byDay", OFF(rmconfc_DateTime, byDay)),
    Byte("byHour", OFF(rmconfc_DateTime, byHour)),
    Byte("byMinute", OFF(rmconfc_DateTime, byMinute)),
    Byte("bySecond", OFF(rmconfc_DateTime, bySecond)),
};
constexpr Table kDateTimeTable = MakeTable(kDateTimeFields);
// QuerySysTime's reply and SetTime's command share their layout.
constexpr Field kSysTimeStateFields[] = {
    Int("nZone", OFF(rmconfc_QuerySysTime, nZone)),
    Int("bTimeType", OFF(rmconfc_QuerySysTime, bTimeType)),
    Object("stDateTime", OFF(rmconfc_QuerySysTime, stDateTime), &kDateTimeTable),
};
// Both kQuerySysTime and kSetTime point at this table, yet the offsets are taken from
// rmconfc_QuerySysTime alone. A member moved in rmconfc_SetTime but not there would make the
// command send the wrong bytes.
constexpr Table kSysTimeStateTable = MakeTable(kSysTimeStateFields);

// Describes a single node; frequency and bitrate are doubles, and encryption_state is one byte.
constexpr Field kWifiNodeFields[] = {
    Text("address", OFF(rmconfc_QueryWifiNode, address), 128, TextRule::kBounded),
    Text("protocol", OFF(rmconfc_QueryWifiNode, protocol), 100, TextRule::kBounded),
    Text("essid", OFF(rmconfc_QueryWifiNode, essid), 128, TextRule::kBounded),
    Text("mode", OFF(rmconfc_QueryWifiNode, mode), 64, TextRule::kBounded),
    Double("frequency", OFF(rmconfc_QueryWifiNode, frequency)),
    Int("quality", OFF(rmconfc_QueryWifiNode, quality)),
    Byte("encryption_state", OFF(rmconfc_QueryWifiNode, encryption_state)),
    Double("bitrate", OFF(rmconfc_QueryWifiNode, bitrate)),
};
constexpr Table kWifiNodeTable = MakeTable(kWifiNodeFields);

// A part of the camera is present when its version is reported; its date counts only then.
constexpr Field kQueryVersionFields[] = {
    Present("dwCamVersion", OFF(rmconfc_QueryVersion, bHasCam)),
    When(Int("dwCamVersion", OFF(rmconfc_QueryVersion, dwCamVersion)), OFF(rmconfc_QueryVersion, bHasCam)),
    When(Int("dwCamDate", OFF(rmconfc_QueryVersion, dwCamDate)), OFF(rmconfc_QueryVersion, bHasCam)),
    Present("dwAFVersion", OFF(rmconfc_QueryVersion, bHasAF)),
    When(Int("dwAFVersion", OFF(rmconfc_QueryVersion, dwAFVersion)), OFF(rmconfc_QueryVersion, bHasAF)),
    When(Int("dwAFDate", OFF(rmconfc_QueryVersion, dwAFDate)), OFF(rmconfc_QueryVersion, bHasAF)),
    Present("dwArmVersion", OFF(rmconfc_QueryVersion, bHasArm)),
    When(Int("dwArmVersion", OFF(rmconfc_QueryVersion, dwArmVersion)), OFF(rmconfc_QueryVersion, bHasArm)),
    When(Int("dwArmDate", OFF(rmconfc_QueryVersion, dwArmDate)), OFF(rmconfc_QueryVersion, bHasArm)),
};
// Each Present row stands ahead of the When rows that depend on its flag. If a reply has
// dwCamVersion and dwAFDate but no dwAFVersion, bHasCam is set and the camera fields are read,
// while bHasAF and dwAFDate keep the zeros DecodeReply put there.
constexpr Table kQueryVersionTable = MakeTable(kQueryVersionFields);

/* ---- commands ---- */

constexpr Field kPtzCtrlFields[] = {
    Int("nChanel", OFF(rmconfc_PtzCtrl, nChanel)),
    TextPtr("szPtzCmd", OFF(rmconfc_PtzCtrl, szPtzCmd)),
    Byte("byValue", OFF(rmconfc_PtzCtrl, byValue)),
};
// szPtzCmd goes through TextPtr, which takes no size: the record holds a pointer, not the
// characters. The caller has to keep that string alive until librmconfc_syscontrol returns.
constexpr Table kPtzCtrlTable = MakeTable(kPtzCtrlFields);

// The addresses use kUtf8 here, whereas the wireless part of the network section puts them under
// the address rules.
constexpr Field kWifiConnectFields[] = {
    Byte("byValid", OFF(rmconfc_WifiConnect, byValid)),
    Text("szIPAddr", OFF(rmconfc_WifiConnect, szIPAddr), 32, TextRule::kUtf8),
    Text("szSubMask", OFF(rmconfc_WifiConnect, szSubMask), 32, TextRule::kUtf8),
    Text("szGateway", OFF(rmconfc_WifiConnect, szGateway), 32, TextRule::kUtf8),
    Text("szSSID", OFF(rmconfc_WifiConnect, szSSID), 64, TextRule::kUtf8),
    Text("szPsw", OFF(rmconfc_WifiConnect, szPsw), 64, TextRule::kUtf8),
    Byte("bEncryption", OFF(rmconfc_WifiConnect, bEncryption)),
};
constexpr Table kWifiConnectTable = MakeTable(kWifiConnectFields);

#undef OFF

}  // namespace

// For the sections the size is a lower bound: the get and set exports refuse a smaller buffer with
// RMCONFC_ERR_SIZE and accept a larger one.
const Entry kSysAttr{"SysAttr", sizeof(rmconfc_SysAttr), Shape::kObject, &kSysAttrTable};
const Entry kSysTime{"SysTime", sizeof(rmconfc_SysTime), Shape::kObject, &kSysTimeTable};
const Entry kSysUser{"SysUser", sizeof(rmconfc_SysUser), Shape::kObject, &kSysUserTable};
const Entry kAudio{"Audio", sizeof(rmconfc_Audio), Shape::kObject, &kAudioTable};
const Entry kVideoOut{"VideoOut", sizeof(rmconfc_VideoOut), Shape::kObject, &kVideoOutTable};
const Entry kFontSize{"FontSize", sizeof(rmconfc_FontSize), Shape::kObject, &kFontSizeTable};
const Entry kTTFFontSize{"TTFFontSize", sizeof(rmconfc_TTFFontSize), Shape::kObject, &kTTFFontSizeTable};
const Entry kPTZAttr{"PTZAttr", sizeof(rmconfc_PTZAttr), Shape::kObject, &kPTZAttrTable};

const Entry kGetDevAttr{"GetDevAttr", sizeof(rmconfc_GetDevAttr), Shape::kObject, &kGetDevAttrTable};
const Entry kQuerySysTime{"QuerySysTime", sizeof(rmconfc_QuerySysTime), Shape::kObject, &kSysTimeStateTable};
// kNodes goes with the size of one node, so a caller needs room for at least one, and the
// conversion learns the full buffer size.
const Entry kQueryWifiNode{"QueryWifiNode", sizeof(rmconfc_QueryWifiNode), Shape::kNodes, &kWifiNodeTable};
const Entry kQueryVersion{"QueryVersion", sizeof(rmconfc_QueryVersion), Shape::kObject, &kQueryVersionTable};

// Commands: the size is the exact record size (0: no record, an empty object is sent).
const Entry kDefault{"Default", 0, Shape::kObject, nullptr};
// With size 0 the export skips its record and size checks, so a null record is accepted. The body
// sent is {"SysCtrl": {"Reboot": {}}}.
const Entry kReboot{"Reboot", 0, Shape::kObject, nullptr};
// A command with a record needs its exact size: one byte more than sizeof(rmconfc_PtzCtrl) is
// refused, where a section would accept it.
const Entry kPtzCtrl{"PtzCtrl", sizeof(rmconfc_PtzCtrl), Shape::kObject, &kPtzCtrlTable};
const Entry kSyncNtp{"SyncNtp", 0, Shape::kObject, nullptr};
// The size comes from rmconfc_SetTime although the table was built on rmconfc_QuerySysTime, so the
// two structs have to keep the same layout.
const Entry kSetTime{"SetTime", sizeof(rmconfc_SetTime), Shape::kObject, &kSysTimeStateTable};
const Entry kTriggleOnePushWb{"TriggleOnePushWb", 0, Shape::kObject, nullptr};
const Entry kWifiConnect{"WifiConnect", sizeof(rmconfc_WifiConnect), Shape::kObject, &kWifiConnectTable};

}  // namespace dovetta

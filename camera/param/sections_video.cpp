// The video sections: on-screen texts, encoding and the image pipeline, one element per
// camera channel.
#include <cstddef>

#include "camera/param/dovetta.h"
#include "camera/param/sections.h"

namespace dovetta {
namespace {

// Field offsets are kept as uint32_t, so the cast makes the narrowing from size_t explicit inside
// the constexpr tables. The macro is undefined again after the last table.
#define OFF(T, m) static_cast<uint32_t>(offsetof(T, m))

// The quoted name and the struct member are given separately, so nothing but care keeps a name
// beside its own offset: a swapped pair would still compile.
constexpr Field kColorFields[] = {
    Byte("byRed", OFF(rmconfc_Color, byRed)),
    Byte("byGreen", OFF(rmconfc_Color, byGreen)),
    Byte("byBlue", OFF(rmconfc_Color, byBlue)),
    Byte("byAlpha", OFF(rmconfc_Color, byAlpha)),
};
// Inner tables are defined before the field lists that take their address, so the order of this
// part runs from the leaves to the roots.
constexpr Table kColorTable = MakeTable(kColorFields);
// Offsets count from the start of rmconfc_OsdBlock, not of the record around it, which lets this
// one list describe both stTime and stTitle. Both colours likewise share kColorTable. nIndex is
// marked kWrite, the opposite of the kRead that nChannel carries in the enclosing record.
constexpr Field kOsdFields[] = {
    Int("nIndex", OFF(rmconfc_OsdBlock, nIndex), kWrite),
    Int("bEnable", OFF(rmconfc_OsdBlock, bEnable)),
    Int("nXPos", OFF(rmconfc_OsdBlock, nXPos)),
    Int("nYPos", OFF(rmconfc_OsdBlock, nYPos)),
    Object("stFtColor", OFF(rmconfc_OsdBlock, stFtColor), &kColorTable),
    Object("stBkColor", OFF(rmconfc_OsdBlock, stBkColor), &kColorTable),
    Text("szText", OFF(rmconfc_OsdBlock, szText), 256, TextRule::kBounded, 255),
};
constexpr Table kOsdTable = MakeTable(kOsdFields);
constexpr Field kVideoOsdFields[] = {
    Int("nChannel", OFF(rmconfc_VideoOsd, nChannel), kRead),
    Object("stTime", OFF(rmconfc_VideoOsd, stTime), &kOsdTable),
    Object("stTitle", OFF(rmconfc_VideoOsd, stTitle), &kOsdTable),
};
constexpr Table kVideoOsdTable = MakeTable(kVideoOsdFields);

// The camera's capabilities are read only; chosen values outside their range read as 0.
constexpr Field kEncodeFields[] = {
    Int("dwVideoCodecMask", OFF(rmconfc_EncodeBlock, dwVideoCodecMask), kRead),
    Int("dwMaxBitRate", OFF(rmconfc_EncodeBlock, dwMaxBitRate), kRead),
    Int("nMaxFrameRate", OFF(rmconfc_EncodeBlock, nMaxFrameRate), kRead),
    List("byImageSizeList", OFF(rmconfc_EncodeBlock, byImageSizeList), Kind::kByte, 1, 12,
         OFF(rmconfc_EncodeBlock, nImageSizeCount)),
    Ranged("emVideoCodec", Kind::kInt, OFF(rmconfc_EncodeBlock, emVideoCodec), 0, 7),
    Ranged("emImageSize", Kind::kInt, OFF(rmconfc_EncodeBlock, emImageSize), 0, 34),
    Ranged("emBitRateCtrl", Kind::kInt, OFF(rmconfc_EncodeBlock, emBitRateCtrl), 0, 1),
    Ranged("byImageQuality", Kind::kByte, OFF(rmconfc_EncodeBlock, byImageQuality), 0, 5),
    Ranged("nBitRate", Kind::kInt, OFF(rmconfc_EncodeBlock, nBitRate), 32, 20480),
    Ranged("nFrameRate", Kind::kInt, OFF(rmconfc_EncodeBlock, nFrameRate), 1, 60),
    Int("nIFrameInterval", OFF(rmconfc_EncodeBlock, nIFrameInterval)),
    Byte("byIFrameMinQP", OFF(rmconfc_EncodeBlock, byIFrameMinQP)),
    Text("szStreamName", OFF(rmconfc_EncodeBlock, szStreamName), 2048, TextRule::kBounded),
    Byte("byProfile", OFF(rmconfc_EncodeBlock, byProfile)),
};
// This table describes three encoder blocks, so a range changed here changes for stMaster, stSlave
// and stMobile together. A frame rate of 61 reads as 0, which lies outside 1 to 60 and can be told
// from a real rate; a codec of 8 also reads as 0, but there 0 is itself within 0 to 7.
constexpr Table kEncodeTable = MakeTable(kEncodeFields);
// Unlike the blocks of the on-screen texts, each object here also names a bHas member of the same
// record. Block and flag must be kept in step by hand, since a line copied with the wrong flag
// still compiles.
constexpr Field kVideoEncodeFields[] = {
    Int("nChannel", OFF(rmconfc_VideoEncode, nChannel), kRead),
    Object("stMaster", OFF(rmconfc_VideoEncode, stMaster), &kEncodeTable, OFF(rmconfc_VideoEncode, bHasMaster)),
    Object("stSlave", OFF(rmconfc_VideoEncode, stSlave), &kEncodeTable, OFF(rmconfc_VideoEncode, bHasSlave)),
    Object("stMobile", OFF(rmconfc_VideoEncode, stMobile), &kEncodeTable, OFF(rmconfc_VideoEncode, bHasMobile)),
};
constexpr Table kVideoEncodeTable = MakeTable(kVideoEncodeFields);

// VideoParam: the nested objects of the camera's image pipeline; every value is a byte and
// the lists of choices are read only.
using P = rmconfc_VideoParam;
using AF = decltype(P::stAF);
using Exp = decltype(P::stExp);
using ExpMode = decltype(Exp::stExpMode);
using Iris = decltype(Exp::stIris);
using Shutter = decltype(Exp::stShutter);
using ColorP = decltype(P::stColor);
using WbMode = decltype(ColorP::stWbMode);
using Img = decltype(P::stImg);
using NR = decltype(P::stNR);

// The offsets are relative to the nested AF struct; where stAF sits inside the whole record is
// stated once, in kVideoParamFields.
constexpr Field kAFFields[] = {
    Byte("emAFMode", OFF(AF, emAFMode)),
    Byte("emAFZone", OFF(AF, emAFZone)),
    Byte("nSensitivity", OFF(AF, nSensitivity)),
};
constexpr Table kAFTable = MakeTable(kAFFields);

// One name and value pair, used as the element of both the iris and the shutter list, so a change
// here affects both.
constexpr Field kNamedValueFields[] = {
    Text("szName", OFF(rmconfc_NamedValue, szName), 32, TextRule::kBounded),
    Low8("nValue", OFF(rmconfc_NamedValue, nValue)),
};
constexpr Table kNamedValueTable = MakeTable(kNamedValueFields);
// The length of the list lives in a separate member, nExpModeCount, whose offset goes with the
// array. The mode in use, emExpMode, is an entry of its own beside the list.
constexpr Field kExpModeFields[] = {
    List("byExpModeList", OFF(ExpMode, byExpModeList), Kind::kByte, 1, 8, OFF(ExpMode, nExpModeCount)),
    Byte("emExpMode", OFF(ExpMode, emExpMode)),
};
constexpr Table kExpModeTable = MakeTable(kExpModeFields);
// The element size is passed as sizeof(rmconfc_NamedValue), because the list steps over whole
// structs and not bytes. The list is marked kRead, while the chosen nIris beside it carries no
// such mark.
constexpr Field kIrisFields[] = {
    ObjectList("stIrisList", OFF(Iris, stIrisList), &kNamedValueTable, sizeof(rmconfc_NamedValue), 16,
               OFF(Iris, nIrisCount), kRead),
    Low8("nIris", OFF(Iris, nIris)),
};
constexpr Table kIrisTable = MakeTable(kIrisFields);
// Built like the iris list, but with 17 where that one has 16, so the two numbers must not be
// merged into one constant.
constexpr Field kShutterFields[] = {
    ObjectList("stShutterList", OFF(Shutter, stShutterList), &kNamedValueTable, sizeof(rmconfc_NamedValue), 17,
               OFF(Shutter, nShutterCount), kRead),
    Low8("nShutter", OFF(Shutter, nShutter)),
};
constexpr Table kShutterTable = MakeTable(kShutterFields);
// A value deep in the record is reached through a chain of tables: nIris by stExp in the record,
// then stIris in Exp, then nIris in Iris. Each level holds only the offset within its own struct,
// so moving a struct alters one entry.
constexpr Field kExpFields[] = {
    Byte("bright", OFF(Exp, bright)),
    Byte("expcomp_mode", OFF(Exp, expcomp_mode)),
    Byte("expcomp", OFF(Exp, expcomp)),
    Byte("backlight", OFF(Exp, backlight)),
    Byte("antiflicker", OFF(Exp, antiflicker)),
    Byte("gainLimit", OFF(Exp, gainLimit)),
    Byte("drc", OFF(Exp, drc)),
    Byte("aemode", OFF(Exp, aemode)),
    Object("stExpMode", OFF(Exp, stExpMode), &kExpModeTable),
    Object("stIris", OFF(Exp, stIris), &kIrisTable),
    Object("stShutter", OFF(Exp, stShutter), &kShutterTable),
};
constexpr Table kExpTable = MakeTable(kExpFields);

constexpr Field kWbModeFields[] = {
    List("byWbModeList", OFF(WbMode, byWbModeList), Kind::kByte, 1, 20, OFF(WbMode, nWbModeCount)),
    Byte("emWbMode", OFF(WbMode, emWbMode)),
};
constexpr Table kWbModeTable = MakeTable(kWbModeFields);
// These are the colour settings of the image pipeline; they have nothing in common with
// kColorTable, which holds the red, green, blue and alpha bytes of the on-screen texts.
constexpr Field kColorParamFields[] = {
    Object("stWbMode", OFF(ColorP, stWbMode), &kWbModeTable),
    Byte("rg", OFF(ColorP, rg)),
    Byte("bg", OFF(ColorP, bg)),
    Byte("rgaintuning", OFF(ColorP, rgaintuning)),
    Byte("bgaintuning", OFF(ColorP, bgaintuning)),
    Byte("saturation", OFF(ColorP, saturation)),
    Byte("hue", OFF(ColorP, hue)),
    Byte("awbsens", OFF(ColorP, awbsens)),
    Byte("nStyleInx", OFF(ColorP, nStyleInx)),
    Byte("colortemp", OFF(ColorP, colortemp)),
};
constexpr Table kColorParamTable = MakeTable(kColorParamFields);

constexpr Field kImgFields[] = {
    Byte("luminance", OFF(Img, luminance)),
    Byte("contrast", OFF(Img, contrast)),
    Byte("sharpness", OFF(Img, sharpness)),
    Byte("nBWMode", OFF(Img, nBWMode)),
    Byte("gamma", OFF(Img, gamma)),
    Byte("nFlipH", OFF(Img, nFlipH)),
    Byte("nFlipV", OFF(Img, nFlipV)),
    Byte("ldc", OFF(Img, ldc)),
    Byte("dci", OFF(Img, dci)),
};
constexpr Table kImgTable = MakeTable(kImgFields);

constexpr Field kNRFields[] = {
    Byte("noise2D", OFF(NR, noise2D)),
    Byte("noise3D", OFF(NR, noise3D)),
    Byte("dhotpixel", OFF(NR, dhotpixel)),
};
constexpr Table kNRTable = MakeTable(kNRFields);

// The root of the pipeline's tree holds no values itself, only its five nested objects. A new
// group needs its own field list and table above, then one entry here.
constexpr Field kVideoParamFields[] = {
    Object("stAF", OFF(P, stAF), &kAFTable),
    Object("stExp", OFF(P, stExp), &kExpTable),
    Object("stColor", OFF(P, stColor), &kColorParamTable),
    Object("stImg", OFF(P, stImg), &kImgTable),
    Object("stNR", OFF(P, stNR), &kNRTable),
};
constexpr Table kVideoParamTable = MakeTable(kVideoParamFields);

#undef OFF

}  // namespace

// These entries stand outside the unnamed namespace, while the tables they point to stay inside
// it. The pointers remain valid because namespace-scope tables have static storage duration. The
// size given is that of one channel's element.
const Entry kVideoOsd{"VideoOsd", sizeof(rmconfc_VideoOsd), Shape::kPerChannel, &kVideoOsdTable};
const Entry kVideoEncode{"VideoEncode", sizeof(rmconfc_VideoEncode), Shape::kPerChannel, &kVideoEncodeTable};
const Entry kVideoParam{"VideoParam", sizeof(rmconfc_VideoParam), Shape::kPerChannel, &kVideoParamTable};

}  // namespace dovetta

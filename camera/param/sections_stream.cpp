// The stream sections: publishing to servers and RTP multicast, one element per camera
// channel, each with a master, a slave and a mobile stream.
#include <cstddef>

#include "camera/param/dovetta.h"
#include "camera/param/sections.h"

namespace dovetta {
namespace {

#define OFF(T, m) static_cast<uint32_t>(offsetof(T, m))

// Offsets are relative to one rmconfc_PublishBlock, which lets the master, slave and mobile
// streams share this table. nAbProtolMask is the one field here limited to a single direction, by
// kWrite.
constexpr Field kPublishFields[] = {
    Int("nAbProtolMask", OFF(rmconfc_PublishBlock, nAbProtolMask), kWrite),
    Int("bEnable", OFF(rmconfc_PublishBlock, bEnable)),
    Int("nProtolType", OFF(rmconfc_PublishBlock, nProtolType)),
    Word("wHostPort", OFF(rmconfc_PublishBlock, wHostPort)),
    Text("szHostUrl", OFF(rmconfc_PublishBlock, szHostUrl), 2048, TextRule::kUtf8),
    Text("szStreamName", OFF(rmconfc_PublishBlock, szStreamName), 2048, TextRule::kUtf8),
    Text("szUserName", OFF(rmconfc_PublishBlock, szUserName), 64, TextRule::kUtf8),
    Text("szPassword", OFF(rmconfc_PublishBlock, szPassword), 64, TextRule::kUtf8),
};
constexpr Table kPublishTable = MakeTable(kPublishFields);
// nChannel belongs to the element as a whole and is marked kRead. Each stream pairs the offset of
// its block with that of its own bHas flag, so a new stream needs both members in the record.
constexpr Field kStreamPublishFields[] = {
    Int("nChannel", OFF(rmconfc_StreamPublish, nChannel), kRead),
    Object("stMaster", OFF(rmconfc_StreamPublish, stMaster), &kPublishTable, OFF(rmconfc_StreamPublish, bHasMaster)),
    Object("stSlave", OFF(rmconfc_StreamPublish, stSlave), &kPublishTable, OFF(rmconfc_StreamPublish, bHasSlave)),
    Object("stMobile", OFF(rmconfc_StreamPublish, stMobile), &kPublishTable, OFF(rmconfc_StreamPublish, bHasMobile)),
};
constexpr Table kStreamPublishTable = MakeTable(kStreamPublishFields);

// The multicast address uses the plain kUtf8 rule, not the address rules of the network section.
constexpr Field kMulticastFields[] = {
    Int("bEnable", OFF(rmconfc_MulticastBlock, bEnable)),
    Int("nProtolType", OFF(rmconfc_MulticastBlock, nProtolType)),
    Word("wMultiCastPort", OFF(rmconfc_MulticastBlock, wMultiCastPort)),
    Text("szMultiCastUrl", OFF(rmconfc_MulticastBlock, szMultiCastUrl), 32, TextRule::kUtf8),
};
constexpr Table kMulticastTable = MakeTable(kMulticastFields);
// Same three-stream layout as publishing, but without an nChannel field, so the element itself
// carries no channel number through this table.
constexpr Field kStreamRTPMulticastFields[] = {
    Object("stMaster", OFF(rmconfc_StreamRTPMulticast, stMaster), &kMulticastTable,
           OFF(rmconfc_StreamRTPMulticast, bHasMaster)),
    Object("stSlave", OFF(rmconfc_StreamRTPMulticast, stSlave), &kMulticastTable,
           OFF(rmconfc_StreamRTPMulticast, bHasSlave)),
    Object("stMobile", OFF(rmconfc_StreamRTPMulticast, stMobile), &kMulticastTable,
           OFF(rmconfc_StreamRTPMulticast, bHasMobile)),
};
constexpr Table kStreamRTPMulticastTable = MakeTable(kStreamRTPMulticastFields);

#undef OFF

}  // namespace

// The size is that of one channel's element and serves as the minimum the exports accept. The
// caller's full size is still passed on to the conversion, so a buffer of two elements, 2 *
// sizeof(rmconfc_StreamPublish), also gets through the check.
const Entry kStreamPublish{"StreamPublish", sizeof(rmconfc_StreamPublish), Shape::kPerChannel, &kStreamPublishTable};
const Entry kStreamRTPMulticast{"StreamRTPMulticast", sizeof(rmconfc_StreamRTPMulticast), Shape::kPerChannel,
                                &kStreamRTPMulticastTable};

}  // namespace dovetta

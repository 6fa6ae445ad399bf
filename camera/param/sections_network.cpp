// The network section: ports, the wired and the wireless interface, name servers.
#include <cstddef>

#include "camera/param/dovetta.h"
#include "camera/param/sections.h"

namespace dovetta {
namespace {

// T may be one of the aliases below, which name nested structs through their members. Offsets in
// an inner table therefore count from the start of that nested struct, not from the start of the
// whole record.
#define OFF(T, m) static_cast<uint32_t>(offsetof(T, m))

using Net = rmconfc_NetWork;
using NetPort = decltype(Net::stNetPort);
using Eth = decltype(Net::stEth);
using Wlan = decltype(Net::stWlan);
using Dns = decltype(Net::stDns);

constexpr Field kNetPortFields[] = {
    Word("wPortWeb", OFF(NetPort, wPortWeb)),     Word("wPortRtsp", OFF(NetPort, wPortRtsp)),
    Word("wPortRtmp", OFF(NetPort, wPortRtmp)),   Word("wPortSoap", OFF(NetPort, wPortSoap)),
    Word("wPortOnvif", OFF(NetPort, wPortOnvif)), Word("wPortData", OFF(NetPort, wPortData)),
    Word("wPortVisca", OFF(NetPort, wPortVisca)),
};
// Inner tables are defined ahead of kNetWorkFields, which takes their addresses.
constexpr Table kNetPortTable = MakeTable(kNetPortFields);

// An interface's own address and mask must be real addresses; a gateway or name server of
// 0.0.0.0 means "none" and is kept.
constexpr Field kEthFields[] = {
    Byte("byValid", OFF(Eth, byValid)),
    Byte("bDefault", OFF(Eth, bDefault)),
    Text("szIPAddr", OFF(Eth, szIPAddr), 32, TextRule::kAddrA),
    Text("szSubMask", OFF(Eth, szSubMask), 32, TextRule::kAddrA),
    Text("szGateway", OFF(Eth, szGateway), 32, TextRule::kAddrB),
    Text("szMacAddr", OFF(Eth, szMacAddr), 32, TextRule::kUtf8),
};
constexpr Table kEthTable = MakeTable(kEthFields);

// Not a copy of the wired list: there is no bDefault, szMacAddr is marked kWrite, and the network
// name, password and encryption flag are added.
constexpr Field kWlanFields[] = {
    Byte("byValid", OFF(Wlan, byValid)),
    Text("szIPAddr", OFF(Wlan, szIPAddr), 32, TextRule::kAddrA),
    Text("szSubMask", OFF(Wlan, szSubMask), 32, TextRule::kAddrA),
    Text("szGateway", OFF(Wlan, szGateway), 32, TextRule::kAddrB),
    Text("szMacAddr", OFF(Wlan, szMacAddr), 32, TextRule::kUtf8, 0, kWrite),
    Text("szSSID", OFF(Wlan, szSSID), 64, TextRule::kUtf8),
    Text("szPsw", OFF(Wlan, szPsw), 64, TextRule::kUtf8),
    Byte("bEncryption", OFF(Wlan, bEncryption)),
};
constexpr Table kWlanTable = MakeTable(kWlanFields);

constexpr Field kDnsFields[] = {
    Text("szDns1", OFF(Dns, szDns1), 32, TextRule::kAddrB),
    Text("szDns2", OFF(Dns, szDns2), 32, TextRule::kAddrB),
};
constexpr Table kDnsTable = MakeTable(kDnsFields);

// Both offsets in a row count from the start of Net: the nested struct first, then the bHas flag
// that belongs to it. The flags sit in the outer record, beside the parts and not inside them.
constexpr Field kNetWorkFields[] = {
    Object("stNetPort", OFF(Net, stNetPort), &kNetPortTable, OFF(Net, bHasNetPort)),
    First("stEth", OFF(Net, stEth), &kEthTable, OFF(Net, bHasEth)),
    Object("stWlan", OFF(Net, stWlan), &kWlanTable, OFF(Net, bHasWlan)),
    Object("stDns", OFF(Net, stDns), &kDnsTable, OFF(Net, bHasDns)),
};
constexpr Table kNetWorkTable = MakeTable(kNetWorkFields);

// Bit 2 of the wired interface's byValid is set on every read.
void MarkEthernetValid(uint8_t* record) { record[OFF(Net, stEth.byValid)] |= 4; }

#undef OFF

}  // namespace

// The hook ORs in 4 and keeps the other bits, so a byValid of 1 is handed to the caller as 5. The
// size is a minimum for GetEnv and SetEnv; a larger caller buffer is accepted.
const Entry kNetWork{"NetWork", sizeof(rmconfc_NetWork), Shape::kObject, &kNetWorkTable, MarkEthernetValid};

}  // namespace dovetta

// Configuration blocks and capability documents.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/blocks.h"
#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

namespace {

using devsim::Status;

// Moves settings between the caller's buffers and a device's record. Each exported call checks
// that the SDK is ready, then the command and its buffers, and only then lets OnDevice run a
// lambda on the login's device. The lambda finds the channel, fills or reads the block and answers
// with a Status. Event set-ups are kept in the channel's events map by kind, and the
// device-configuration calls and the STD calls share that map, so a change through one is seen by
// the other. Ability documents are built first and measured against the output buffer afterwards.
bool Supports(const devsim::Channel& c, const std::string& kind) {
  for (const std::string& a : c.abilities) {
    if (a == kind) return true;
  }
  return false;
}

// Returns a copy, so callers can change it freely. A kind without an entry gives a default set-up,
// and the lookup by find keeps a mere read from adding one to the map.
devsim::EventSetup EventOf(const devsim::Channel& c, const std::string& kind) {
  auto it = c.events.find(kind);
  return it == c.events.end() ? devsim::EventSetup() : it->second;
}

std::string Detail(DWORD command, long channel) {
  return "command=" + std::to_string(command) + " channel=" + std::to_string(channel);
}

// Writes a single DWORD, 1 when the device answered and 0 otherwise. The copy goes through memcpy
// because the caller's pointer need not be aligned, and a null pointer means no status is wanted.
void SetStatusWord(void* status, bool answered) {
  if (status) {
    const DWORD word = answered ? 1 : 0;
    std::memcpy(status, &word, sizeof word);
  }
}

// The short answer the STD calls put into a separate status buffer.
void WriteStdStatus(const void* status, DWORD size, const void* out, bool ok) {
  // A get may be given the same buffer for status and output; writing the status there would
  // destroy the block just filled, so it is left out.
  if (!status || status == out || size == 0) return;
  const std::string text = ok ? "<ResponseStatus version=\"2.0\"><statusCode>1</statusCode>"
                                "<statusString>OK</statusString></ResponseStatus>"
                              : "<ResponseStatus version=\"2.0\"><statusCode>4</statusCode>"
                                "<statusString>Invalid Operation</statusString></ResponseStatus>";
  CopyText(const_cast<void*>(status), size, text);
}

bool StdChannel(const NET_DVR_STD_CONFIG* p, long* channel) {
  // The condition must be exactly one DWORD holding the channel number. The null test on p comes
  // first, as StdConfig passes its parameter on unchecked.
  if (!p || !p->lpCondBuffer || p->dwCondSize != sizeof(DWORD)) return false;
  DWORD value;
  std::memcpy(&value, p->lpCondBuffer, sizeof value);
  *channel = static_cast<long>(value);
  return true;
}

}  // namespace

// The meaning of lChannel depends on the command: a group index for the IP channel block, a device
// channel for the picture and record blocks.
NET_DVR_API BOOL NET_DVR_GetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, void* lpOutBuffer,
                                      DWORD dwOutBufferSize, DWORD* lpBytesReturned) {
  Trace trace("NET_DVR_GetDVRConfig");
  trace.detail = Detail(dwCommand, lChannel);
  if (!Ready()) return FALSE;
  size_t size = 0;
  // The size is settled before the device is asked, so the lambda can cast the buffer without
  // checking it again. The cases here and the branches in the lambda must stay in step: a command
  // added only here would end up in the record branch.
  switch (dwCommand) {
    case NET_DVR_GET_IPPARACFG_V40: size = sizeof(NET_DVR_IPPARACFG_V40); break;
    case NET_DVR_GET_PICCFG_V40: size = sizeof(NET_DVR_PICCFG_V40); break;
    case NET_DVR_GET_RECORDCFG_V40: size = sizeof(NET_DVR_RECORD_V40); break;
    default: return Fail(NET_DVR_NOSUPPORT);
  }
  // The size has to match exactly; a larger buffer is refused as well as a smaller one.
  if (!lpOutBuffer || dwOutBufferSize != size) return Fail(NET_DVR_PARAMETER_ERROR);
  const bool ok = OnDevice(
      lUserID,
      [&](devsim::Device& d) {
        if (dwCommand == NET_DVR_GET_IPPARACFG_V40) {
          // Slots are divided into groups, rounded up, with at least one. If MAX_IP_DEVICE_V40 is
          // 64, 65 slots give (65 + 63) / 64 = 2, so groups 0 and 1 are accepted; no slots give 63
          // / 64 = 0, raised to 1.
          const int groups = std::max(1, (d.ipChannelSlots + MAX_IP_DEVICE_V40 - 1) / MAX_IP_DEVICE_V40);
          if (lChannel < 0 || lChannel >= groups) return Status::kNoChannel;
          FillIpChannels(d, lChannel, static_cast<NET_DVR_IPPARACFG_V40*>(lpOutBuffer));
          return Status::kOk;
        }
        const devsim::Channel* c = FindChannel(d, lChannel);
        if (!c) return Status::kNoChannel;
        if (dwCommand == NET_DVR_GET_PICCFG_V40) {
          auto* b = static_cast<NET_DVR_PICCFG_V40*>(lpOutBuffer);
          // Only the size and the channel name are filled, so clearing first makes the other
          // fields read as zero and not as whatever the caller's memory held.
          std::memset(b, 0, sizeof *b);
          b->dwSize = sizeof *b;
          CopyText(b->sChanName, sizeof b->sChanName, c->name);
        } else {
          FillRecordSchedule(c->recordSchedule, static_cast<NET_DVR_RECORD_V40*>(lpOutBuffer));
        }
        return Status::kOk;
      },
      &trace.device);
  if (!ok) return FALSE;
  if (lpBytesReturned) *lpBytesReturned = static_cast<DWORD>(size);
  return Ok();
}

// The recording schedule is the one block that can be set here; the other commands of the matching
// get are refused.
NET_DVR_API BOOL NET_DVR_SetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, void* lpInBuffer,
                                      DWORD dwInBufferSize) {
  Trace trace("NET_DVR_SetDVRConfig");
  trace.detail = Detail(dwCommand, lChannel);
  if (!Ready()) return FALSE;
  if (dwCommand != NET_DVR_SET_RECORDCFG_V40) return Fail(NET_DVR_NOSUPPORT);
  if (!lpInBuffer || dwInBufferSize != sizeof(NET_DVR_RECORD_V40)) return Fail(NET_DVR_PARAMETER_ERROR);
  // The block is read into a local week before the device is touched, so a refused value leaves
  // the channel's schedule as it was.
  devsim::WeekSchedule week;
  if (!ReadRecordSchedule(*static_cast<const NET_DVR_RECORD_V40*>(lpInBuffer), &week)) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  return OnDevice(
             lUserID,
             [&](devsim::Device& d) {
               devsim::Channel* c = FindChannel(d, lChannel);
               if (!c) return Status::kNoChannel;
               c->recordSchedule = week;
               return Status::kOk;
             },
             &trace.device)
             ? Ok()
             : FALSE;
}

NET_DVR_API BOOL NET_DVR_GetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, void* lpInBuffer,
                                         DWORD dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                         DWORD dwOutBufferSize) {
  Trace trace("NET_DVR_GetDeviceConfig");
  // Cleared before the first check, so that every early return leaves 0 in the status; it becomes
  // 1 only after the device has answered.
  SetStatusWord(lpStatusList, false);
  if (!Ready()) return FALSE;
  // Just one condition per call is accepted, which is why a single status word is enough.
  if (dwCount != 1 || !lpInBuffer || !lpOutBuffer) return Fail(NET_DVR_PARAMETER_ERROR);
  bool ok = false;
  if (dwCommand == NET_DVR_GET_WORK_STATUS) {
    // Work state covers the whole device, so the trace shows channel 0. The condition block is
    // checked for size, but its content is not read.
    trace.detail = Detail(dwCommand, 0);
    if (dwInBufferSize != sizeof(NET_DVR_GETWORKSTATE_COND) || dwOutBufferSize != sizeof(NET_DVR_WORKSTATE_V40)) {
      return Fail(NET_DVR_PARAMETER_ERROR);
    }
    ok = OnDevice(
        lUserID,
        [&](devsim::Device& d) {
          FillWorkState(d, static_cast<NET_DVR_WORKSTATE_V40*>(lpOutBuffer));
          return Status::kOk;
        },
        &trace.device);
  } else {
    bool set = false;
    const std::string kind = EventKindOfDeviceCommand(dwCommand, &set);
    // EventKindOfDeviceCommand knows get and set commands alike. A set command is refused here, as
    // lpOutBuffer would be taken for the wrong direction.
    if (kind.empty() || set) return Fail(NET_DVR_NOSUPPORT);
    if (dwInBufferSize != sizeof(NET_DVR_CHANNEL_GROUP) || dwOutBufferSize != DeviceEventBlockSize(dwCommand)) {
      return Fail(NET_DVR_PARAMETER_ERROR);
    }
    const int channel = ChannelOfGroup(*static_cast<const NET_DVR_CHANNEL_GROUP*>(lpInBuffer));
    trace.detail = Detail(dwCommand, channel);
    ok = OnDevice(
        lUserID,
        [&](devsim::Device& d) {
          const devsim::Channel* c = FindChannel(d, channel);
          if (!c) return Status::kNoChannel;
          // Tested after the channel, so an unknown channel is reported as such and not as an
          // unsupported event.
          if (!Supports(*c, kind)) return Status::kUnsupported;
          FillDeviceEventBlock(dwCommand, EventOf(*c, kind), lpOutBuffer);
          return Status::kOk;
        },
        &trace.device);
  }
  if (!ok) return FALSE;
  SetStatusWord(lpStatusList, true);
  return Ok();
}

// Counterpart of NET_DVR_GetDeviceConfig for events. The status word follows the same rule: 0 up
// front, 1 after the device has taken the values.
NET_DVR_API BOOL NET_DVR_SetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, void* lpInBuffer,
                                         DWORD dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                                         DWORD dwInParamBufferSize) {
  Trace trace("NET_DVR_SetDeviceConfig");
  SetStatusWord(lpStatusList, false);
  if (!Ready()) return FALSE;
  bool set = false;
  const std::string kind = EventKindOfDeviceCommand(dwCommand, &set);
  if (kind.empty() || !set) return Fail(NET_DVR_NOSUPPORT);
  if (dwCount != 1 || !lpInBuffer || !lpInParamBuffer || dwInBufferSize != sizeof(NET_DVR_CHANNEL_GROUP) ||
      dwInParamBufferSize != DeviceEventBlockSize(dwCommand)) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  const int channel = ChannelOfGroup(*static_cast<const NET_DVR_CHANNEL_GROUP*>(lpInBuffer));
  trace.detail = Detail(dwCommand, channel);
  const bool ok = OnDevice(
      lUserID,
      [&](devsim::Device& d) {
        devsim::Channel* c = FindChannel(d, channel);
        if (!c) return Status::kNoChannel;
        if (!Supports(*c, kind)) return Status::kUnsupported;
        // Work on a copy of the present set-up: whatever the block does not touch keeps its value,
        // and a block refused halfway leaves nothing changed in the channel.
        devsim::EventSetup e = EventOf(*c, kind);
        if (!ReadDeviceEventBlock(dwCommand, lpInParamBuffer, &e)) return Status::kBadValue;
        // Also creates the entry when this kind had none so far.
        c->events[kind] = e;
        return Status::kOk;
      },
      &trace.device);
  if (!ok) return FALSE;
  SetStatusWord(lpStatusList, true);
  return Ok();
}

namespace {

// A get (set false) or set of an STD event's parameters, actions or schedule.
BOOL StdConfig(Trace& trace, LONG login, DWORD command, NET_DVR_STD_CONFIG* p, bool set) {
  // The Trace belongs to the exported caller, so the trace carries that function's name while the
  // detail and device are filled in here.
  if (!Ready()) return FALSE;
  DWORD operation = 0;
  const std::string kind = EventKindOfStdCommand(command, &operation);
  // The lowest bit of the operation separates sets (1) from gets (0). Operation 3 gives 3 & 1 = 1,
  // so it passes when set is true and is refused when set is false. A block size of 0 marks an
  // operation that has no block.
  if (kind.empty() || StdBlockSize(operation) == 0 || ((operation & 1u) != 0) != set) return Fail(NET_DVR_NOSUPPORT);
  long channel = 0;
  // A set reads the input buffer, a get writes the output buffer. A null p gives a null block, and
  // StdChannel then refuses the call before p is used in the size test.
  void* block = p ? (set ? p->lpInBuffer : p->lpOutBuffer) : nullptr;
  if (!StdChannel(p, &channel) || !block || (set ? p->dwInSize : p->dwOutSize) != StdBlockSize(operation)) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  trace.detail = Detail(command, channel);
  const bool ok = OnDevice(
      login,
      [&](devsim::Device& d) {
        devsim::Channel* c = FindChannel(d, channel);
        if (!c) return Status::kNoChannel;
        if (!Supports(*c, kind)) return Status::kUnsupported;
        devsim::EventSetup e = EventOf(*c, kind);
        if (!set) {
          FillStdBlock(operation, e, block);
          return Status::kOk;
        }
        // As with the device commands, the values go into a copy that is stored only when the
        // whole block was accepted.
        if (!ReadStdBlock(operation, block, &e)) return Status::kBadValue;
        c->events[kind] = e;
        return Status::kOk;
      },
      &trace.device);
  // Reached only once the device was asked; calls refused earlier leave the status buffer
  // untouched. A set passes null for the output, since it has no filled block to protect.
  WriteStdStatus(p->lpStatusBuffer, p->dwStatusSize, set ? nullptr : p->lpOutBuffer, ok);
  return ok ? Ok() : FALSE;
}

}  // namespace

NET_DVR_API BOOL NET_DVR_GetSTDConfig(LONG lUserID, DWORD dwCommand, NET_DVR_STD_CONFIG* lpConfigParam) {
  Trace trace("NET_DVR_GetSTDConfig");
  return StdConfig(trace, lUserID, dwCommand, lpConfigParam, false);
}

NET_DVR_API BOOL NET_DVR_SetSTDConfig(LONG lUserID, DWORD dwCommand, NET_DVR_STD_CONFIG* lpConfigParam) {
  Trace trace("NET_DVR_SetSTDConfig");
  return StdConfig(trace, lUserID, dwCommand, lpConfigParam, true);
}

NET_DVR_API BOOL NET_DVR_GetDeviceAbility(LONG lUserID, DWORD dwAbilityType, char* pInBuf, DWORD dwInLength,
                                          char* pOutBuf, DWORD dwOutLength) {
  Trace trace("NET_DVR_GetDeviceAbility");
  trace.detail = "type=" + std::to_string(dwAbilityType);
  if (!Ready()) return FALSE;
  if (dwAbilityType != DEVICE_ABILITY_EVENT) return Fail(NET_DVR_NOSUPPORT);
  // A negative channel covers a request without a channel number and ends as a parameter error.
  const int channel = AbilityRequestChannel(pInBuf, dwInLength);
  if (channel < 0 || !pOutBuf || dwOutLength == 0) return Fail(NET_DVR_PARAMETER_ERROR);
  trace.detail += " channel=" + std::to_string(channel);
  std::string xml;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            const devsim::Channel* c = FindChannel(d, channel);
            if (!c) return Status::kNoChannel;
            // A document stored on the device under the decimal ability type takes the place of
            // the generated one. It is the same for all channels, yet the channel asked for must
            // exist.
            auto raw = d.abilityXml.find(std::to_string(dwAbilityType));
            xml = raw != d.abilityXml.end() ? raw->second : EventAbilityXml(*c);
            return Status::kOk;
          },
          &trace.device)) {
    return FALSE;
  }
  // The terminating zero has to fit too: a document of 200 characters needs a buffer of 201. When
  // it does not fit, nothing is copied.
  if (xml.size() + 1 > dwOutLength) return Fail(NET_DVR_BUFFER_TOO_SMALL);
  std::memcpy(pOutBuf, xml.c_str(), xml.size() + 1);
  return Ok();
}

// The STD form of the ability call: the type alone selects the event kind, and the channel comes
// as a DWORD in the condition buffer.
NET_DVR_API BOOL NET_DVR_GetSTDAbility(LONG lUserID, DWORD dwAbilityType, NET_DVR_STD_ABILITY* lpAbilityParam) {
  Trace trace("NET_DVR_GetSTDAbility");
  trace.detail = "type=" + std::to_string(dwAbilityType);
  if (!Ready()) return FALSE;
  const std::string kind = EventKindOfStdAbility(dwAbilityType);
  if (kind.empty()) return Fail(NET_DVR_NOSUPPORT);
  if (!lpAbilityParam || !lpAbilityParam->lpCondBuffer || lpAbilityParam->dwCondSize != sizeof(DWORD) ||
      !lpAbilityParam->lpOutBuffer || lpAbilityParam->dwOutSize == 0) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  DWORD channel;
  std::memcpy(&channel, lpAbilityParam->lpCondBuffer, sizeof channel);
  trace.detail += " channel=" + std::to_string(channel);
  std::string xml;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            const devsim::Channel* c = FindChannel(d, static_cast<long>(channel));
            if (!c) return Status::kNoChannel;
            // A stored document is looked up before the support test, so it is returned even for a
            // channel that does not list the kind.
            auto raw = d.abilityXml.find(std::to_string(dwAbilityType));
            if (raw != d.abilityXml.end()) {
              xml = raw->second;
              return Status::kOk;
            }
            if (!Supports(*c, kind)) return Status::kUnsupported;
            xml = StdAbilityXml(kind);
            return Status::kOk;
          },
          &trace.device)) {
    return FALSE;
  }
  if (xml.size() + 1 > lpAbilityParam->dwOutSize) return Fail(NET_DVR_BUFFER_TOO_SMALL);
  std::memcpy(lpAbilityParam->lpOutBuffer, xml.c_str(), xml.size() + 1);
  // The reported size leaves out the terminating zero that was copied along with the text.
  lpAbilityParam->dwRetSize = static_cast<DWORD>(xml.size());
  return Ok();
}

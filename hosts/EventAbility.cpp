#include "hosts/EventAbility.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/sdk/hik/HCNetSDK.h"

bool CXmlBase::Parse(const char* text, size_t length) {
  m_cursor = nullptr;
  // A reply fills at most its buffer and need not end inside it: only what lies before the
  // first terminator, within the buffer, is read.
  const size_t used = text ? strnlen(text, length) : 0;
  return m_doc.Parse(text ? text : "", used) == tinyxml2::XML_SUCCESS;
}

bool CXmlBase::FindElement(const char* name) {
  tinyxml2::XMLElement* from = m_cursor ? m_cursor : m_doc.FirstChildElement();
  for (tinyxml2::XMLElement* e = from; e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), name) == 0) {
      m_cursor = e;
      return true;
    }
  }
  return false;
}

bool CXmlBase::IntoFirstChild() {
  tinyxml2::XMLElement* child = m_cursor ? m_cursor->FirstChildElement() : nullptr;
  if (!child) return false;
  m_cursor = child;
  return true;
}

namespace {

constexpr size_t kRequestSize = 512;
constexpr size_t kEventReplySize = 1048576;
constexpr size_t kStdReplySize = 3145728;

struct NamedFlag {
  const char* element;
  int index;
};

// Looked for among the children of the event capability document's root, each on a fresh parse.
constexpr NamedFlag kEventDocumentFlags[] = {
    {"FaceDetection", kAbilityFaceDetection},   {"DefousDetection", kAbilityDefocus},
    {"SceneChangeDetection", kAbilitySceneChange}, {"FieldDetection", kAbilityIntrusion},
    {"TraversingVirtualPlane", kAbilityLineCrossing},
};

// Looked for in each STD capability document, in this order, the cursor carried along.
constexpr NamedFlag kStdDocumentFlags[] = {
    {"Loitering", kAbilityLoitering}, {"Group", kAbilityGathering},
    {"RapidMove", kAbilityFastMoving}, {"Parking", kAbilityParking},
    {"UnattendedBaggage", kAbilityObjectLeft}, {"AttendedBaggage", kAbilityObjectTaken},
};

constexpr DWORD kStdAbilityTypes[] = {3520, 3529, 3538, 3547, 3556, 3565};

void ReadEventDocument(LONG login, int channel, EventAbilityFlags& flags) {
  char request[kRequestSize];
  const int length = std::snprintf(request, sizeof request,
                                   "<EventAbility version=\"2.0\">\r\n<channelNO>%d</channelNO>\r\n</EventAbility>",
                                   channel);
  std::unique_ptr<char[]> reply(new char[kEventReplySize]());
  if (!NET_DVR_GetDeviceAbility(login, DEVICE_ABILITY_EVENT, request, static_cast<DWORD>(length), reply.get(),
                                static_cast<DWORD>(kEventReplySize))) {
    return;
  }
  ReadEventAbilityDocument(reply.get(), kEventReplySize, flags);
}

void ReadStdDocument(LONG login, int channel, DWORD type, char* buffer, EventAbilityFlags& flags) {
  std::memset(buffer, 0, kStdReplySize);
  int32_t condition = channel;
  NET_DVR_STD_ABILITY ability{};
  ability.lpCondBuffer = &condition;
  ability.dwCondSize = sizeof condition;
  ability.lpOutBuffer = buffer;
  ability.dwOutSize = static_cast<DWORD>(kStdReplySize);
  ability.lpStatusBuffer = buffer;
  ability.dwStatusSize = static_cast<DWORD>(kStdReplySize);
  // A refused query leaves the buffer empty, which holds no element.
  NET_DVR_GetSTDAbility(login, type, &ability);
  ReadStdAbilityDocument(buffer, kStdReplySize, flags);
}

}  // namespace

void ReadEventAbilityDocument(const char* text, size_t length, EventAbilityFlags& flags) {
  flags.resize(kAbilityCount, 0);
  for (const NamedFlag& f : kEventDocumentFlags) {
    CXmlBase xml;
    xml.Parse(text, length);
    if (!xml.FindElement("EventAbility") || !xml.IntoFirstChild()) continue;
    if (xml.FindElement(f.element)) flags[static_cast<size_t>(f.index)] = 1;
  }
}

void ReadStdAbilityDocument(const char* text, size_t length, EventAbilityFlags& flags) {
  flags.resize(kAbilityCount, 0);
  CXmlBase xml;
  xml.Parse(text, length);
  for (const NamedFlag& f : kStdDocumentFlags) {
    // Only an element with content counts; a hit moves the search down into it.
    if (xml.FindElement(f.element) && xml.IntoFirstChild()) flags[static_cast<size_t>(f.index)] = 1;
  }
}

EventAbilityFlags GetHikEventAbility(LONG login, int channel) {
  EventAbilityFlags flags(kAbilityCount, 0);
  if (login == -1) return flags;
  ReadEventDocument(login, channel, flags);
  std::unique_ptr<char[]> buffer(new char[kStdReplySize]);
  for (DWORD type : kStdAbilityTypes) ReadStdDocument(login, channel, type, buffer.get(), flags);
  return flags;
}

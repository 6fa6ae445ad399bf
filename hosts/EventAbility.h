// Which smart events one channel of a Hikvision recorder offers, as 11 flags, learned from the
// recorder's capability documents (XML). CXmlBase is the small cursor over one parsed document
// that the query walks with.
#pragma once

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "platform/win32/types.h"

// One parsed XML document with a cursor on one of its elements (or none).
class CXmlBase {
 public:
  CXmlBase() = default;
  virtual ~CXmlBase() = default;
  CXmlBase(const CXmlBase&) = delete;
  CXmlBase& operator=(const CXmlBase&) = delete;

  // Parses `length` bytes of text (up to a terminator inside them) into the document in place of
  // what it held; the cursor becomes none. False when the text is not a document.
  bool Parse(const char* text, size_t length);
  bool Parse(const std::string& text) { return Parse(text.data(), text.size()); }

  // Compares the cursor element and its following siblings by name (exact), never descending;
  // with no cursor the search starts at the root element. On a match the cursor stays on the
  // element found and the result is true; otherwise the cursor is where it was.
  bool FindElement(const char* name);

  // Moves the cursor to the first child element of the cursor element; false (cursor unchanged)
  // when it has none.
  bool IntoFirstChild();

  const tinyxml2::XMLElement* Cursor() const { return m_cursor; }

 private:
  tinyxml2::XMLDocument m_doc;
  tinyxml2::XMLElement* m_cursor = nullptr;
};

// The capability flags, in this order.
enum EventAbilityIndex {
  kAbilityDefocus = 0,      // "DefousDetection"
  kAbilitySceneChange,      // "SceneChangeDetection"
  kAbilityIntrusion,        // "FieldDetection"
  kAbilityLineCrossing,     // "TraversingVirtualPlane"
  kAbilityLoitering,        // "Loitering"
  kAbilityGathering,        // "Group"
  kAbilityFastMoving,       // "RapidMove"
  kAbilityParking,          // "Parking"
  kAbilityObjectLeft,       // "UnattendedBaggage"
  kAbilityObjectTaken,      // "AttendedBaggage"
  kAbilityFaceDetection,    // "FaceDetection"
  kAbilityCount
};
using EventAbilityFlags = std::vector<int>;

// The flags one capability document sets (the event document of the device ability query, or
// one STD ability document); flags already set stay set. `length` bounds the text.
void ReadEventAbilityDocument(const char* text, size_t length, EventAbilityFlags& flags);
void ReadStdAbilityDocument(const char* text, size_t length, EventAbilityFlags& flags);

// The 11 flags (each 0 or 1) of the channel. Never fails: what cannot be learned stays 0, and a
// login of -1 asks the device nothing.
EventAbilityFlags GetHikEventAbility(LONG login, int channel);

// The remote configuration of a fake camera, kept as the camera's own JSON. It answers the
// family's configuration requests the way a camera does, and refuses what a camera would:
//   GetEnv {"GetEnv":{"<section>":{"nChannel":-1}}} and QueryState {"QueryState":{"<state>":{}}}
//     -> {"nRetVal":0,"stValue":<the stored value>};
//   SetEnv {"SetEnv":{"<section>":<value>}} changes only keys the section already has, with
//     the same JSON type; a per-channel section takes an array whose elements carry their
//     index as "nChannel", at most one per channel the camera has;
//   SysCtrl {"SysCtrl":{"<command>":{...}}} accepts the family's commands; SetTime sets the
//     clock that the QuerySysTime state reports.
// Refusals carry their code in the reply header and in "nRetVal".
#pragma once

#include <json/json.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fakecamera {

struct Reply;

class ConfigStore {
 public:
  static constexpr int kUnknownName = 11;  // no such section, state or command
  static constexpr int kRejected = 12;     // a change the camera does not take

  // The camera's value of a section or state (an array for per-channel sections).
  void Set(const std::string& name, Json::Value value);
  Json::Value Get(const std::string& name) const;
  // The SysCtrl commands received, with their objects, in order.
  std::vector<std::pair<std::string, Json::Value>> Commands() const;

  // The reply to a configuration request; nothing when the body is not one.
  std::optional<Reply> Answer(const std::string& body);

 private:
  mutable std::mutex mutex_;
  Json::Value values_{Json::objectValue};
  std::vector<std::pair<std::string, Json::Value>> commands_;
};

}  // namespace fakecamera

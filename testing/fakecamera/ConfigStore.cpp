#include "testing/fakecamera/ConfigStore.h"

#include <set>
#include <sstream>

#include "testing/fakecamera/FakeCamera.h"

namespace fakecamera {
namespace {

bool ParseJson(const std::string& s, Json::Value* out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(s);
  return Json::parseFromStream(b, in, out, &errs);
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The single key of an object, or "" when it has not exactly one.
std::string OnlyKey(const Json::Value& v) {
  if (!v.isObject() || v.size() != 1) return "";
  return v.getMemberNames().front();
}

enum class Type { kNull, kInt, kReal, kString, kBool, kArray, kObject };
Type TypeOf(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue:
      return Type::kNull;
    case Json::intValue:
    case Json::uintValue:
      return Type::kInt;
    case Json::realValue:
      return Type::kReal;
    case Json::stringValue:
      return Type::kString;
    case Json::booleanValue:
      return Type::kBool;
    case Json::arrayValue:
      return Type::kArray;
    case Json::objectValue:
      return Type::kObject;
  }
  return Type::kNull;
}

// Merges `change` into `stored`: objects key by key (every key must exist with the same
// type), arrays of objects element by element (new elements appended), other arrays and
// scalars replaced. False, with `stored` possibly half-changed, when the change is refused.
bool Merge(Json::Value* stored, const Json::Value& change) {
  if (TypeOf(*stored) != TypeOf(change)) return false;
  if (change.isObject()) {
    for (const auto& key : change.getMemberNames()) {
      if (!stored->isMember(key) || !Merge(&(*stored)[key], change[key])) return false;
    }
    return true;
  }
  if (change.isArray() && stored->size() > 0 && (*stored)[0].isObject()) {
    for (Json::ArrayIndex i = 0; i < change.size(); ++i) {
      if (!change[i].isObject()) return false;
      if (i < stored->size()) {
        if (!Merge(&(*stored)[i], change[i])) return false;
      } else {
        stored->append(change[i]);
      }
    }
    return true;
  }
  *stored = change;
  return true;
}

// A per-channel change: element i must say it is channel i; the camera keeps its own
// channel numbers.
bool MergeChannels(Json::Value* stored, const Json::Value& change) {
  if (!change.isArray() || change.size() > stored->size()) return false;
  for (Json::ArrayIndex i = 0; i < change.size(); ++i) {
    Json::Value element = change[i];
    if (!element.isObject() || !element["nChannel"].isIntegral() || element["nChannel"].asInt() != static_cast<int>(i)) {
      return false;
    }
    element.removeMember("nChannel");
    if (!Merge(&(*stored)[i], element)) return false;
  }
  return true;
}

Reply Code(int code) { return Reply{code, "{\"nRetVal\":" + std::to_string(code) + "}", "", true}; }

Reply Value(const Json::Value& v) {
  Json::Value r;
  r["nRetVal"] = 0;
  r["stValue"] = v;
  return Reply{0, Compact(r), "", true};
}

const std::set<std::string> kCommands = {"Default", "Reboot",           "PtzCtrl",    "SyncNtp",
                                         "SetTime", "TriggleOnePushWb", "WifiConnect"};

}  // namespace

void ConfigStore::Set(const std::string& name, Json::Value value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[name] = std::move(value);
}

Json::Value ConfigStore::Get(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.get(name, Json::Value());
}

std::vector<std::pair<std::string, Json::Value>> ConfigStore::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::optional<Reply> ConfigStore::Answer(const std::string& body) {
  Json::Value req;
  if (!ParseJson(body, &req)) return std::nullopt;
  const std::string kind = OnlyKey(req);
  if (kind != "GetEnv" && kind != "QueryState" && kind != "SetEnv" && kind != "SysCtrl") return std::nullopt;
  const std::string name = OnlyKey(req[kind]);
  const Json::Value& arg = req[kind][name];
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind == "SysCtrl") {
    if (kCommands.count(name) == 0 || !arg.isObject()) return Code(kUnknownName);
    commands_.emplace_back(name, arg);
    if (name == "SetTime") {
      Json::Value clock = values_.get("QuerySysTime", Json::Value(Json::objectValue));
      if (!Merge(&clock, arg)) return Code(kRejected);
      values_["QuerySysTime"] = clock;
    }
    return Code(0);
  }
  if (name.empty() || !values_.isMember(name)) return Code(kUnknownName);
  if (kind == "GetEnv") {
    if (!arg.isObject() || arg["nChannel"] != Json::Value(-1)) return Code(kRejected);
    return Value(values_[name]);
  }
  if (kind == "QueryState") {
    if (!arg.isObject() || arg.size() != 0) return Code(kRejected);
    return Value(values_[name]);
  }
  // SetEnv applies all of the change or nothing.
  Json::Value section = values_[name];
  bool ok = section.isArray() ? MergeChannels(&section, arg) : Merge(&section, arg);
  if (!ok) return Code(kRejected);
  values_[name] = section;
  return Code(0);
}

}  // namespace fakecamera

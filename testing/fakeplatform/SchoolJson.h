// JSON for the demo school's routes.
#pragma once

#include <string>

#include <json/json.h>

#include "testing/fakeplatform/FakePlatform.h"

namespace fakeplatform {

// Compact, UTF-8 as it is (the platform sends its texts unescaped).
inline std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

inline Reply JsonReply(const Json::Value& value) { return Reply::Json(JsonText(value)); }
inline Reply NumberReply(long long n) { return Reply::Text(std::to_string(n)); }

// Parses a request body; false when it is no JSON object.
inline bool ParseBody(const std::string& body, Json::Value& out) {
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = false;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(body.data(), body.data() + body.size(), &out, &errors) && out.isObject();
}

// A query number; `fallback` when missing or no number.
inline int ParamInt(const Request& r, const char* name, int fallback = 0) {
  std::string v = r.Param(name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  return (end && *end == '\0') ? static_cast<int>(n) : fallback;
}

}  // namespace fakeplatform

// Reading JSON texts that come from outside the program (platform replies, plug-in answers).
#pragma once

#include <cstddef>
#include <string>

#include <json/json.h>

namespace CommonTools {

// Parses [begin, end) with the library's default reader settings, except that nesting deeper
// than tunables::kMaxJsonNesting is refused, and so is a text that would make more than
// tunables::kMaxJsonValues values (counted before anything is built). Every fault of the reader, including the
// exceptions the library throws for such texts, comes back as false with the reader's
// message in *errors (when given); the caller reports it as a reply that does not parse.
bool ReadJson(const char* begin, const char* end, Json::Value* root, std::string* errors);
inline bool ReadJson(const std::string& text, Json::Value* root, std::string* errors) {
  return ReadJson(text.data(), text.data() + text.size(), root, errors);
}

// The values a JSON text would make at most: each opening bracket and each separator outside
// strings starts one, and the text's first value is one more.
std::size_t CountJsonValues(const char* begin, const char* end);

}  // namespace CommonTools

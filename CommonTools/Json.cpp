#include "CommonTools/Json.h"

#include <memory>

#include "CommonTools/Tunables.h"

namespace CommonTools {

std::size_t CountJsonValues(const char* begin, const char* end) {
  std::size_t n = 1;
  bool in_string = false;
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (in_string) {
      if (c == '\\') {
        ++p;  // the escaped character, whatever it is
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[' || c == ',') {
      ++n;
    }
  }
  return n;
}

bool ReadJson(const char* begin, const char* end, Json::Value* root, std::string* errors) {
  // The reader's tree costs far more than the text: the count is bounded before it is built.
  const std::size_t values = CountJsonValues(begin, end);
  if (values > tunables::kMaxJsonValues) {
    *root = Json::Value();
    if (errors) {
      *errors = "the text would make " + std::to_string(values) + " values, more than the " +
                std::to_string(tunables::kMaxJsonValues) + " a reply may hold";
    }
    return false;
  }
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = tunables::kMaxJsonNesting;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string messages;
  bool ok = false;
  try {
    ok = reader->parse(begin, end, root, &messages);
  } catch (const Json::Exception& e) {
    // The reader throws instead of reporting for some texts (nesting past the limit).
    messages = e.what();
    ok = false;
  }
  if (!ok) *root = Json::Value();
  if (errors) *errors = messages;
  return ok;
}

}  // namespace CommonTools

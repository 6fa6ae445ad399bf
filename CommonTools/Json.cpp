#include "CommonTools/Json.h"

#include <memory>

#include "CommonTools/Tunables.h"

namespace CommonTools {

bool ReadJson(const char* begin, const char* end, Json::Value* root, std::string* errors) {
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

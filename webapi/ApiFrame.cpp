#include "webapi/ApiFrame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "CommonTools/Json.h"
#include "CommonTools/Tunables.h"
#include "webapi/Tunables.h"

namespace webapi {

Query& Query::Add(const char* key, const std::string& value) {
  text_ += first_ ? "?" : "&";
  first_ = false;
  text_ += key;
  text_ += "=";
  text_ += value;
  return *this;
}

Query& Query::Int(const char* key, long long value) { return Add(key, std::to_string(value)); }
Query& Query::Raw(const char* key, const std::string& value) { return Add(key, value); }
Query& Query::Escaped(const char* key, const std::string& value) { return Add(key, EscapeQueryValue(value)); }

std::string EscapeQueryValue(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::strchr("-._~|,:", c) != nullptr;
    if (keep && c != '\0') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string WriteCompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // Without this the writer reads every byte above 0x7F as part of a UTF-8 sequence and
  // writes \u escapes for it; the platform expects the text as it is.
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

int ReplyNumber(const std::string& reply) {
  size_t i = 0;
  while (i < reply.size() && (reply[i] == ' ' || (reply[i] >= '\t' && reply[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) {
    negative = reply[i] == '-';
    ++i;
  }
  long long n = 0;
  for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
    n = n * 10 + (reply[i] - '0');
    if (n > 2147483648LL) n = 2147483648LL;  // saturate rather than overflow
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  return static_cast<int>(n);
}

namespace {

// A small scanner over a JSON text that parsed: it copies the text and, after a member key
// that decodes to a password name, drops the member's value.
class PasswordRedactor {
 public:
  explicit PasswordRedactor(const std::string& text) : s_(text) {}

  static bool IsSecretKey(const std::string& key) { return key == "Pwd" || key == "AccessPwd" || key == "FtpUrl"; }

  // Second pass over any text: every literal "<key>" followed by a colon loses the value
  // after it, wherever it stands, so a text the first pass could not follow (bytes after the
  // JSON value) keeps no secret either. A value never reaches into the next such key.
  std::string RunLiteral() {
    std::vector<std::pair<std::size_t, std::size_t>> keys;  // opening quote, value start
    for (std::size_t q = s_.find('"'); q != std::string::npos; q = s_.find('"', q + 1)) {
      std::size_t close = s_.find('"', q + 1);
      if (close == std::string::npos) break;
      if (close - q - 1 > 9 || !IsSecretKey(s_.substr(q + 1, close - q - 1))) continue;
      // Plain blanks only: a value must start before the next key can.
      i_ = close + 1;
      SkipPlainBlank();
      if (i_ >= s_.size() || s_[i_] != ':') continue;
      ++i_;
      SkipPlainBlank();
      keys.emplace_back(q, i_);
    }
    std::size_t copied = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::size_t valueStart = keys[k].second;
      if (valueStart < copied) continue;
      i_ = valueStart;
      SkipValue();
      std::size_t valueEnd = i_;
      if (k + 1 < keys.size() && keys[k + 1].first >= valueStart) valueEnd = std::min(valueEnd, keys[k + 1].first);
      out_.append(s_, copied, valueStart - copied);
      copied = valueEnd;
    }
    out_.append(s_, copied, std::string::npos);
    return out_;
  }

  std::string Run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '"') {
        size_t start = i_;
        std::string decoded;
        SkipString(&decoded);
        out_.append(s_, start, i_ - start);
        size_t after = i_;
        SkipBlank();
        if (i_ < s_.size() && s_[i_] == ':' && IsSecretKey(decoded)) {
          out_.append(s_, after, i_ - after + 1);  // blanks and the colon
          ++i_;
          SkipBlank();
          SkipValue();
        } else {
          i_ = after;
        }
      } else {
        out_ += c;
        ++i_;
      }
    }
    return out_;
  }

 private:
  void SkipPlainBlank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }

  void SkipBlank() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        size_t end = s_.find("*/", i_ + 2);
        i_ = end == std::string::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // At a '"': moves past the closing quote; collects a rough decoding of the text (escapes
  // of ASCII letters resolved) so that an escaped key still matches.
  void SkipString(std::string* decoded) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        char e = s_[i_ + 1];
        if (e == 'u' && i_ + 5 < s_.size()) {
          unsigned v = 0;
          bool ok = true;
          for (size_t k = i_ + 2; k < i_ + 6; ++k) {
            char h = s_[k];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= h - '0';
            else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
            else ok = false;
          }
          if (decoded) *decoded += (ok && v < 0x80) ? static_cast<char>(v) : '?';
          i_ += 6;
        } else {
          if (decoded) *decoded += e;
          i_ += 2;
        }
      } else {
        if (decoded) *decoded += s_[i_];
        ++i_;
      }
    }
    if (i_ < s_.size()) ++i_;
  }

  void SkipValue() {
    if (i_ >= s_.size()) return;
    char c = s_[i_];
    if (c == '"') {
      SkipString(nullptr);
      return;
    }
    if (c == '{' || c == '[') {
      int depth = 0;
      while (i_ < s_.size()) {
        char d = s_[i_];
        if (d == '"') {
          SkipString(nullptr);
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') {
          --depth;
          if (depth == 0) {
            ++i_;
            return;
          }
        }
        ++i_;
      }
      return;
    }
    while (i_ < s_.size() && !std::strchr(",}] \t\r\n/", s_[i_])) ++i_;
  }

  const std::string& s_;
  size_t i_ = 0;
  std::string out_;
};

}  // namespace

std::string RedactPasswords(const std::string& json) {
  std::string followed = PasswordRedactor(json).Run();
  return PasswordRedactor(followed).RunLiteral();
}

namespace {

// A reply refused whole: its reason under the parser's tag.
void LogRefused(const char* tag, ParserLog log, const std::string& errors) {
  if (log == ParserLog::kQueued) {
    LogQueued(2, std::string("[") + tag + "]出错，错误信息为：" + errors);
  } else {
    LogFile(3, "[%s]出错，错误信息为: %s\n", tag, errors.c_str());
  }
}

bool ReadRoot(const std::string& reply, const char* tag, ParserLog log, Json::Value& root) {
  const char* begin = reply.c_str();
  const char* end = begin + std::strlen(begin);
  std::string errors;
  if (CommonTools::ReadJson(begin, end, &root, &errors)) return true;
  LogRefused(tag, log, errors);
  return false;
}

void LogException(const std::string& reply, const char* tag, ParserLog log, const char* what) {
  std::string text = std::string("[") + tag + "]解析异常，异常信息为：" + what + "\njson数据为：" +
                     RedactPasswords(reply.c_str());
  if (log == ParserLog::kQueued) {
    LogQueued(2, text);
  } else {
    LogFile(3, "%s\n", text.c_str());
  }
}

}  // namespace

ParseResult ParseJsonList(const std::string& reply, ParserTags tags, ParserLog log,
                          const std::function<void(const Json::Value& element)>& each, std::size_t* count,
                          const std::function<void(std::size_t count)>& before) {
  Json::Value root;
  if (!ReadRoot(reply, tags.notJson, log, root)) return ParseResult::kNotJson;
  const Json::Value& croot = root;
  Json::ArrayIndex n = (croot.isArray() || croot.isObject()) ? croot.size() : 0;
  if (n > kMaxListRecords) {
    LogRefused(tags.notJson, log,
               "the list holds " + std::to_string(n) + " records, more than the " +
                   std::to_string(kMaxListRecords) + " a reply may hold");
    return ParseResult::kNotJson;
  }
  if (count) *count = n;
  if (before) before(n);
  try {
    for (Json::ArrayIndex i = 0; i < n; ++i) {
      each(croot[i]);
      // The element's record is made: its part of the tree goes, so the records replace the
      // tree instead of doubling it.
      if (root.isArray()) root[i] = Json::Value();
    }
  } catch (const Json::Exception& e) {
    LogException(reply, tags.fault, log, e.what());
    return ParseResult::kException;
  }
  return ParseResult::kOk;
}

ParseResult ParseJsonObject(const std::string& reply, ParserTags tags, ParserLog log,
                            const std::function<void(const Json::Value& root)>& read) {
  Json::Value root;
  if (!ReadRoot(reply, tags.notJson, log, root)) return ParseResult::kNotJson;
  try {
    read(static_cast<const Json::Value&>(root));
  } catch (const Json::Exception& e) {
    LogException(reply, tags.fault, log, e.what());
    return ParseResult::kException;
  }
  return ParseResult::kOk;
}

bool XmlWithinBounds(const char* xml, const char* tag) {
  // Every element, comment or declaration opens with '<'; text between them is one node more.
  std::size_t nodes = 0;
  for (const char* p = xml; *p != '\0'; ++p) nodes += *p == '<' ? 2 : 0;
  if (nodes <= CommonTools::tunables::kMaxXmlNodes) return true;
  LogRefused(tag, ParserLog::kFile,
             "the text would make " + std::to_string(nodes) + " nodes, more than the " +
                 std::to_string(CommonTools::tunables::kMaxXmlNodes) + " a reply may hold");
  return false;
}

int ReadInt(const Json::Value& object, const char* key) { return object[key].asInt(); }

std::string ReadText(const Json::Value& object, const char* key) { return object[key].asString(); }

std::string FindText(const Json::Value& object, const char* key) {
  const Json::Value* found = object.find(key, key + std::strlen(key));
  return found ? found->asString() : std::string();
}

bool ReadRuleOk(int code, const std::string& reply, const char* tag) {
  if (code == 0) return true;
  LogQueued(2, tag + reply);
  return false;
}

int ChangeRuleResult(int code, const std::string& reply, const char* tag) {
  if (code != 0) {
    LogQueued(2, tag + reply);
    return -1;
  }
  return ReplyNumber(reply);
}

}  // namespace webapi

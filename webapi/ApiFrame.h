// What every web call of the platform client shares: request addresses, JSON bodies, the
// reply number, the two rules that judge a transport result, the list parser with its log
// texts, and the logs themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include <json/json.h>

namespace webapi {

// Transport verbs.
constexpr int kVerbGet = 2;
constexpr int kVerbPost = 4;

// Sends one request through the process-wide HTTP transport; returns its code (0 answered,
// -1 the platform answered "-1", above 0 no answer or an error status) with the reply or the
// failure text.
int SendRequest(const std::string& address, const std::string& body, int verb, std::string& reply);
// One GET through the libcurl request object with the given header fields and time-out;
// false when it failed. Header values holding a control character are refused unsent.
bool SendCurlGet(const std::string& address, const std::map<std::string, std::string>& headers, int timeoutMs,
                 std::string& reply);
// Multipart upload of a file through the transport: 0 when it was sent and answered.
int SendUpload(const std::string& address, const std::string& file, std::string& reply);
// Fetches an address into a file; false when the download failed.
bool DownloadToFile(const std::string& address, const std::wstring& path);
// The platform's own percent-encoding of query texts (eight bytes escaped).
std::string PlatformUrlEncode(const std::string& text);

// Builds "address?key=value&key=value". Integers go out in decimal; a text goes out as the
// caller gives it (Raw), through the platform's own UrlEncode (Encoded), or percent-encoded
// (Escaped): values that come from outside the program (tokens, ids, device addresses) must
// not be able to add keys of their own.
class Query {
 public:
  explicit Query(std::string address) : text_(std::move(address)) {}
  Query& Int(const char* key, long long value);
  Query& Raw(const char* key, const std::string& value);
  Query& Encoded(const char* key, const std::string& value);
  Query& Escaped(const char* key, const std::string& value);
  const std::string& str() const { return text_; }

 private:
  Query& Add(const char* key, const std::string& value);
  std::string text_;
  bool first_ = true;
};

// Percent-encoding of every byte but letters, digits and "-._~" and the separators "|,:"
// that ids and addresses of the platform carry (they change nothing in a query).
std::string EscapeQueryValue(const std::string& value);

// The compact JSON text of a value: no white space, members sorted by key, UTF-8 written as
// it is, one line feed at the end.
std::string WriteCompactJson(const Json::Value& value);

// The reply read as atoi reads it: blanks skipped, a sign, digits up to the first non-digit.
int ReplyNumber(const std::string& reply);

// The reply with the value of every member named "Pwd" or "AccessPwd" left out, for logs;
// "FtpUrl" too, which carries the recording server's FTP account.
std::string RedactPasswords(const std::string& json);

// Logging. Failures of the monitoring client go to the queued logger; the canteen client and
// some base-platform checks write to the file logger with a printf format.
void LogQueued(int level, const std::string& text);
void LogFile(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where a parser reports its faults.
enum class ParserLog {
  kQueued,  // queued logger, level 2: "[Tag]出错，错误信息为：" / "[Tag]解析异常，异常信息为：" + ... + reply
  kFile,    // file logger, level 3: "[Tag]出错，错误信息为: %s\n" / "%s\n" of the exception text
};

enum class ParseResult {
  kOk,         // every element was read
  kNotJson,    // the reader refused the text; nothing was read
  kException,  // an element did not fit; the elements before it were read
};

// The tags a parser logs under: one for a text that is not JSON, one for a content fault
// (most parsers use the same for both).
struct ParserTags {
  ParserTags(const char* both) : notJson(both), fault(both) {}
  ParserTags(const char* notJsonTag, const char* faultTag) : notJson(notJsonTag), fault(faultTag) {}
  const char* notJson;
  const char* fault;
};

// Reads a JSON reply (up to its first NUL) and calls `each` for every element of the root:
// the elements of an array, the members of an object (which throws for an object with
// members, as index access does), none for any other root. `count` receives the element count
// of the root when the text parsed; `before`, when given, is called with that count once the
// text parsed and before the first element is read. A reader error or a JSON exception
// thrown by `each` is logged with the parser's tags.
ParseResult ParseJsonList(const std::string& reply, ParserTags tags, ParserLog log,
                          const std::function<void(const Json::Value& element)>& each,
                          std::size_t* count = nullptr, const std::function<void(std::size_t count)>& before = nullptr);

// Reads a JSON reply and calls `read` with its root; logs as above.
ParseResult ParseJsonObject(const std::string& reply, ParserTags tags, ParserLog log,
                            const std::function<void(const Json::Value& root)>& read);

// Member readers with the library's conversions: a missing member or null gives 0 or "",
// a number read as text its decimal form, a boolean 1/0 or "true"/"false"; every other
// mismatch throws Json::Exception. `FindText` looks the key up without creating it.
int ReadInt(const Json::Value& object, const char* key);
std::string ReadText(const Json::Value& object, const char* key);
std::string FindText(const Json::Value& object, const char* key);

// The judging rules of a transport result. Both write "<tag><reply>" at level 2 on failure.
// Read rule: any non-zero code fails. Returns true when the reply may be parsed.
// Whether an XML reply is small enough to be read: at most CommonTools::tunables::kMaxXmlNodes
// markup nodes, counted on the text before a document is built. A larger one is logged under
// the tag (kFile) and must be refused.
bool XmlWithinBounds(const char* xml, const char* tag);

bool ReadRuleOk(int code, const std::string& reply, const char* tag);
// Change rule: -1 when the request did not reach the platform or the platform refused
// (any non-zero code; a platform that cannot be reached is no success), else the reply number.
int ChangeRuleResult(int code, const std::string& reply, const char* tag);

}  // namespace webapi

#include "CommonTools/Redact.h"

#include <algorithm>
#include <cctype>

#include "CommonTools/Tunables.h"

namespace CommonTools {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsSecretName(const std::string& name) {
  const std::string n = Lower(name);
  for (const char* word : {"token", "pwd", "password", "passwd", "secret"}) {
    if (n.find(word) != std::string::npos) return true;
  }
  return n == "seccode" || n == "params";
}

}  // namespace

std::string RedactUrl(const std::string& address) {
  std::string out = address;
  // Where the query and the fragment begin; neither takes part in the userinfo search.
  const std::size_t scheme = out.find("://");
  const std::size_t queryAt = out.find_first_of("?#");
  if (scheme != std::string::npos && (queryAt == std::string::npos || scheme < queryAt)) {
    const std::size_t authority = scheme + 3;
    // The last "@" before the query: a password with a raw "/" or "@" in it still goes.
    const std::size_t end = queryAt == std::string::npos ? out.size() : queryAt;
    const std::size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= authority) out.erase(authority, at + 1 - authority);
  }
  const std::size_t q = out.find('?');
  if (q == std::string::npos) return out;
  const std::size_t hash = out.find('#', q);
  const std::string query = out.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
  const std::string fragment = hash == std::string::npos ? std::string() : out.substr(hash);
  std::string kept;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    const std::string param = query.substr(start, amp - start);
    const std::string name = param.substr(0, param.find('='));
    if (!param.empty() && !IsSecretName(name)) {
      if (!kept.empty()) kept += '&';
      kept += param;
    }
    start = amp + 1;
  }
  out.erase(q);
  if (!kept.empty()) out += "?" + kept;
  return out + fragment;
}

std::string ExcerptForLog(const std::string& text) {
  const std::size_t limit = tunables::kMaxLoggedReplyBytes;
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  // Back up over continuation bytes to the start of the sequence the limit falls in.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...(" + std::to_string(text.size() - cut) + " bytes left out)";
}

}  // namespace CommonTools

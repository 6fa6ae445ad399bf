/*
 * Derives from a record what identifies its download and where it is stored. A vendor brand
 * together with that vendor's key decides both the form of the task key and the SDK route; without
 * the key a record falls back to ResID and FTP. File names are joined from record fields and
 * cleaned as one piece before the folder goes in front.
 */
#include "downloads/RecordKeys.h"

#include <algorithm>
#include <cstdio>

#include "CommonTools/TimeText.h"

namespace {

// TaskKey tests the same two conditions itself, so a change here must be made there too, or a
// row's key and its route disagree.
bool HasVendorKey(const ResourceInfo& r) {
  return (r.HostKind == kHikvisionBrand && !r.HikKey.empty()) || (r.HostKind == kDahuaBrand && !r.DahuaKey.empty());
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Longest file name most file systems take, in bytes; cut before a UTF-8 sequence.
constexpr size_t kMaxNameBytes = 255;

}  // namespace

// HostId "A1" with HikKey "f7" gives "A1#f7"; the ResID fallback carries no recorder prefix.
std::string TaskKey(const ResourceInfo& r) {
  // The host's ID names the recorder for good; a record without one has only its login.
  const std::string recorder = r.HostId.empty() ? std::to_string(r.LoginId) : r.HostId;
  if (r.HostKind == kHikvisionBrand && !r.HikKey.empty()) return recorder + "#" + r.HikKey;
  if (r.HostKind == kDahuaBrand && !r.DahuaKey.empty()) return recorder + "#" + r.DahuaKey;
  return r.ResID;
}

bool IsSdkTransfer(const ResourceInfo& r) { return HasVendorKey(r); }

bool ParseRecordTime(const std::string& s, RecordTime* out) {
  // The layouts differ in length or separators, so at most one matches and their order does not
  // matter; out stays untouched when none does.
  return ParseTimeLayout(s, "YYYY/MM/DD/hh:mm:ss", out) || ParseTimeLayout(s, "YYYY/MM/DD/hh:mm", out) ||
         ParseTimeLayout(s, "YYYY-MM-DD hh:mm", out);
}

bool ReadRecordStart(const ResourceInfo& record, RecordTime* out) { return ParseRecordTime(record.StartTime, out); }

std::string SafeFileName(const std::string& name) {
  std::string out;
  // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and pass
  // for control characters.
  for (unsigned char c : name) {
    bool bad = c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
               c == '<' || c == '>' || c == '|';
    out.push_back(bad ? '_' : static_cast<char>(c));
  }
  if (out.size() > kMaxNameBytes) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first byte: a
    // three-byte character starting at index 254 is dropped whole, leaving 254 bytes.
    size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty() || out == "." || out == "..") return "_";
  return out;
}

std::string DownloadLocalPath(const std::string& folder, const ResourceInfo& r, const std::string& remotePath) {
  std::string name;
  if (IsSdkTransfer(r)) {
    RecordTime s, e;
    bool byTime = r.RequestType == 1;
    if (byTime) {
      if (!ParseRecordTime(r.StartTime, &s) || !ParseRecordTime(r.EndTime, &e)) return "";
      const std::string& camera = r.HostKind == kHikvisionBrand ? r.CameraName : r.DahuaCameraName;
      // Camera "Gate" from 08:05 to 09:10 on 2021/03/04 gives "Gate_20210304 08050910" plus the
      // extension; the end's date is not in the name.
      name = camera + "_" + std::to_string(s.Year) + Two(s.Month) + Two(s.Day) + " " + Two(s.Hour) + Two(s.Minute) +
             Two(e.Hour) + Two(e.Minute) + (r.HostKind == kHikvisionBrand ? ".mp4" : ".dav");
    } else if (r.HostKind == kHikvisionBrand) {
      name = r.HikKey + ".mp4";
    } else {
      if (!ParseRecordTime(r.StartTime, &s)) return "";
      name = r.DahuaCameraName + "_" + std::to_string(s.Year) + Two(s.Month) + Two(s.Day) + Two(s.Hour) +
             Two(s.Minute) + ".dav";
    }
  } else {
    // The room folder follows "监控资源" in the server's path.
    static const std::string kRoot = "监控资源/";
    std::string room;
    size_t at = remotePath.find(kRoot);
    if (at != std::string::npos) {
      size_t from = at + kRoot.size();
      // When no slash follows the room, find returns npos and the count is so large that substr
      // takes the rest of the path.
      room = remotePath.substr(from, remotePath.find('/', from) - from);
    } else {
      // A server that keeps its files elsewhere: the file's own name tells them apart.
      size_t slash = remotePath.rfind('/');
      room = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
    }
    name = room + "-" + r.ResName;
  }
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  return base + SafeFileName(name);
}

bool ReadFtpUrl(const std::string& url, FtpAddress* out) {
  const size_t firstDollar = url.find('$');
  if (firstDollar == std::string::npos) return false;
  const size_t secondDollar = url.find('$', firstDollar + 1);
  if (secondDollar == std::string::npos) return false;
  const std::string address = url.substr(0, firstDollar);
  static const std::string kScheme = "ftp://";
  if (address.compare(0, kScheme.size(), kScheme) != 0) return false;
  const size_t slash = address.find('/', kScheme.size());
  if (slash == std::string::npos) return false;
  const std::string hostPort = address.substr(kScheme.size(), slash - kScheme.size());
  const size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string portText = hostPort.substr(colon + 1);
  // At most five digits keep stoi within int; "99999" converts and is then refused by the range
  // check at the end, when out is already filled, so out counts only on true.
  if (portText.empty() || portText.size() > 5 ||
      !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  out->host = hostPort.substr(0, colon);
  out->port = std::stoi(portText);
  out->path = address.substr(slash);
  out->user = url.substr(firstDollar + 1, secondDollar - firstDollar - 1);
  // A password may hold "$" itself: it is everything after the user.
  out->password = url.substr(secondDollar + 1);
  return out->port > 0 && out->port <= 65535 && !out->user.empty();
}

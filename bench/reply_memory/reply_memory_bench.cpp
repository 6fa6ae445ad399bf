// Fills a reply up to the transports' largest body with the smallest records of a kind, runs
// the platform client's reader over it and prints what it kept and the process's peak
// resident size (getrusage), to be read beside `/usr/bin/time -v`.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "CommonTools/Tunables.h"
#include "webapi/Parsers.h"
#include "webapi/Tunables.h"

namespace {

// A JSON list of `record` repeated until the text reaches `bytes`.
std::string ListOf(const std::string& record, std::size_t bytes) {
  std::string s = "[";
  s.reserve(bytes + record.size() + 2);
  while (s.size() + record.size() + 2 < bytes) {
    if (s.size() > 1) s += ',';
    s += record;
  }
  s += ']';
  return s;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: reply_memory_bench empty|hosts|areas|values|wide|text [--mb N]\n");
    return 64;
  }
  const std::string kind = argv[1];
  std::size_t bytes = CommonTools::tunables::kHttpMaxReplyBytes;
  if (argc >= 4 && std::strcmp(argv[2], "--mb") == 0) bytes = std::strtoul(argv[3], nullptr, 10) << 20;

  // Kinds: the smallest records up to the byte limit ("empty", "hosts", "areas"); the largest
  // replies the bounds let through: as many records as a list may hold, each with as many
  // values as the reply may hold ("values") or with texts filling the byte limit ("wide"),
  // and one text as long as a reply ("text").
  const std::size_t records = webapi::kMaxListRecords;
  const std::size_t perRecord = CommonTools::tunables::kMaxJsonValues / records - 1;
  std::string reply;
  reply.reserve(bytes + 1024);
  if (kind == "empty") {
    reply = ListOf("{}", bytes);
  } else if (kind == "hosts") {
    reply = ListOf(R"({"ID":"1","iAreaID":1})", bytes);
  } else if (kind == "areas") {
    reply = ListOf(R"({"AreaID":1,"AreaName":"a"})", bytes);
  } else if (kind == "values" || kind == "wide") {
    const std::size_t idBytes = kind == "wide" ? bytes / records - 120 : 1;
    std::string record = "{\"ID\":\"" + std::string(idBytes, 'x') + "\"";
    for (std::size_t v = 1; v < perRecord - 1; ++v) record += ",\"k" + std::to_string(v) + "\":1";
    record += "}";
    reply = "[";
    for (std::size_t i = 0; i < records; ++i) {
      if (i > 0) reply += ',';
      reply += record;
    }
    reply += "]";
  } else if (kind == "text") {
    reply = "[{\"ID\":\"";
    reply.append(bytes - 16, 'x');
    reply += "\"}]";
  } else {
    std::fprintf(stderr, "reply_memory_bench: unknown kind %s\n", kind.c_str());
    return 64;
  }
  const long base = PeakKb();
  const auto t0 = std::chrono::steady_clock::now();
  std::size_t kept = 0;
  webapi::ParseResult rc;
  if (kind == "areas") {
    std::list<MonitorArea> out;
    rc = webapi::ParseMonitorAreas(reply, 0, out);
    kept = out.size();
  } else {
    std::list<OtherVideoServer> out;
    webapi::AreaFilter all;
    rc = webapi::ParseOtherVideoServers(
        reply, [] { return std::list<MonitorArea>(); }, all, out);
    kept = out.size();
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: reply %.1f MiB, result %d, records kept %zu, %.2f s, peak %.1f MB (%.1f MB before reading)\n",
              kind.c_str(), static_cast<double>(reply.size()) / (1 << 20), static_cast<int>(rc), kept, s,
              static_cast<double>(PeakKb()) / 1024, static_cast<double>(base) / 1024);
  return 0;
}

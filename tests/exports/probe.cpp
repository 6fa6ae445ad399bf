// A library with two C exports whose code instantiates standard templates, as the real
// libraries do: without a version script those instantiations are exported too.
#include <map>
#include <string>

std::string ProbeJoin(const std::map<std::string, int>& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + ";";
  return out;
}

extern "C" int probe_sum(int a, int b) { return a + b; }
extern "C" const char* probe_name() {
  static const std::string name = ProbeJoin({{"probe", 1}});
  return name.c_str();
}

#include "camera/stream/rtp/nal.h"

namespace pellium::rtp {

size_t find_start_code(const uint8_t* data, size_t len, size_t from, size_t* sc_len) {
  for (size_t i = from; i + 3 <= len; ++i) {
    if (data[i + 2] > 1) {
      i += 2;  // none of the next positions up to i+2 can start a code
      continue;
    }
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (i > from && data[i - 1] == 0) {
        *sc_len = 4;
        return i - 1;
      }
      *sc_len = 3;
      return i;
    }
  }
  *sc_len = 0;
  return len;
}

std::vector<NalUnit> split_nal_units(const uint8_t* data, size_t len) {
  std::vector<NalUnit> units;
  size_t sc = 0;
  size_t pos = find_start_code(data, len, 0, &sc);
  while (pos < len) {
    size_t begin = pos + sc;
    size_t next_sc = 0;
    size_t next = find_start_code(data, len, begin, &next_sc);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;
    if (end > begin) units.push_back({data + begin, end - begin});
    pos = next;
    sc = next_sc;
  }
  return units;
}

}  // namespace pellium::rtp

#include "camera/playback/view/pixel_shader.h"

#include <cstring>
#include <string>

#include "platform/d3d9/d3d9.h"

namespace vidrosa {

namespace {

DWORD Word(float f) {
  DWORD w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

std::vector<DWORD> Build(int major) {
  // Rows R, G, B, A; columns Y, U, V, constant (Y, U and V from 0 to 1).
  const float transparent = 1.0f;
  const float matrix[4][4] = {
      {1.16438f, 0.0f, 1.59603f, -0.874202f},
      {1.16438f, -0.391762f, -0.812968f, 0.531668f},
      {1.16438f, 2.01723f, 0.0f, -1.08563f},
      {0.0f, 0.0f, 0.0f, transparent},
  };
  std::string names("YTextue\0UTextue\0VTextue\0transparent\0", 36);
  names.resize((names.size() + 3) & ~size_t{3}, '\0');
  std::vector<DWORD> body;
  body.push_back(D3DSHADER_COLOUR_MATRIX);
  for (const auto& row : matrix)
    for (float f : row) body.push_back(Word(f));
  for (size_t i = 0; i < names.size(); i += 4) {
    DWORD w;
    std::memcpy(&w, names.data() + i, 4);
    body.push_back(w);
  }
  std::vector<DWORD> program;
  program.push_back(D3DPS_VERSION(major, 0));
  program.push_back(D3DSHADER_COMMENT(body.size()));
  program.insert(program.end(), body.begin(), body.end());
  program.push_back(D3DPS_END);
  return program;
}

}  // namespace

const std::vector<DWORD>& YuvPixelShader(int major) {
  static const std::vector<DWORD> three = Build(3);
  static const std::vector<DWORD> two = Build(2);
  return major >= 3 ? three : two;
}

}  // namespace vidrosa

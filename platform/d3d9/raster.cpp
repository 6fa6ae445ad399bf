// Filling a quad: point sampling of up to three textures, then the pixel shader's colour
// matrix or stage 0's colour times the diffuse colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/d3d9/internal.h"

namespace d3d9 {

namespace {

inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// BT.601 studio range to RGB, as a device converts YUY2 (16.16 fixed point).
inline uint32_t YuvToRgb(int y, int u, int v) {
  // Luma is taken from 16 and chroma from 128. The 32768 added to each sum rounds to the nearest
  // whole level: y 235 with u and v at 128 gives 219 * 76309 + 32768 = 16744439, which shifts down
  // to 255; without it white would come out as 254.
  const int c = (y - 16) * 76309, d = u - 128, e = v - 128;
  const int r = (c + 104597 * e + 32768) >> 16;
  const int g = (c - 25675 * d - 53279 * e + 32768) >> 16;
  const int b = (c + 132201 * d + 32768) >> 16;
  return (static_cast<uint32_t>(Clamp8(r)) << 16) | (static_cast<uint32_t>(Clamp8(g)) << 8) | Clamp8(b);
}

// The texel's colour as 0x00RRGGBB.
uint32_t Colour(const Texture& t, int x, int y) {
  const uint8_t* row = t.bits.data() + static_cast<size_t>(y) * t.pitch;
  switch (t.format) {
    case D3DFMT_L8: return row[x] * 0x010101u;
    case D3DFMT_YUY2: {
      // Two neighbouring pixels share four bytes, Y U Y V. Column 5 starts from byte 8: its Y is
      // byte 10, and U and V are bytes 9 and 11, the same as for column 4.
      const uint8_t* pair = row + (x & ~1) * 2;
      return YuvToRgb(pair[(x & 1) * 2], pair[1], pair[3]);
    }
    case D3DFMT_R5G6B5: {
      const uint32_t p = row[x * 2] | (row[x * 2 + 1] << 8);
      const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      // The top bits are repeated in the low ones so that full scale stays full scale: red 31
      // becomes 248 | 7 = 255, where a bare shift would stop at 248.
      return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    case D3DFMT_R8G8B8: return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    default: return row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16);
  }
}

// The first channel (0 ... 255): luminance, Y or red.
int First(const Texture& t, int x, int y) {
  const uint8_t* row = t.bits.data() + static_cast<size_t>(y) * t.pitch;
  switch (t.format) {
    case D3DFMT_L8: return row[x];
    case D3DFMT_YUY2: return row[(x & ~1) * 2 + (x & 1) * 2];
    default: return static_cast<int>((Colour(t, x, y) >> 16) & 0xFF);
  }
}

// Texel index of every pixel column (or row) the quad covers, for a texture of `size`.
std::vector<int> Texels(int from, int to, float edge0, float edge1, float t0, float t1, int size) {
  std::vector<int> out;
  out.reserve(static_cast<size_t>(std::max(0, to - from)));
  for (int i = from; i < to; ++i) {
    // The division needs edge1 to differ from edge0; Rasterise returns before this for a rectangle
    // without width or height. With edges 0 and 4, coordinates 0 to 1 and size 2, pixels 0 to 3
    // take texels 0, 0, 1, 1.
    const float t = t0 + (static_cast<float>(i) - edge0) / (edge1 - edge0) * (t1 - t0);
    int k = static_cast<int>(std::floor(t * static_cast<float>(size)));
    // Coordinates outside 0 ... 1 repeat the edge texel, and a coordinate of exactly 1 would
    // otherwise index one past the end.
    out.push_back(std::clamp(k, 0, size - 1));
  }
  return out;
}

}  // namespace

// Works out the texel column and row of the covered pixels once per stage, so the pixel loops just
// look them up. With a shader all three textures must be set, since they are read without a null
// test; without one, a missing texture counts as white.
void Rasterise(const Quad& q, Texture* const textures[3], const PixelShader* shader, uint32_t* back, int width,
               int height) {
  // Pixels whose centres (whole coordinates) lie in [x0, x1) x [y0, y1).
  const int left = std::max(0, static_cast<int>(std::ceil(q.x0)));
  // Both ends round up, which makes the right edge exclusive: -0.5 to 3.5 covers pixels 0 to 3,
  // and a quad starting at 3.5 goes on from pixel 4 without overlap.
  const int right = std::min(width, static_cast<int>(std::ceil(q.x1)));
  const int top = std::max(0, static_cast<int>(std::ceil(q.y0)));
  const int bottom = std::min(height, static_cast<int>(std::ceil(q.y1)));
  if (left >= right || top >= bottom) return;

  const int used = shader ? 3 : (textures[0] && q.stages > 0 ? 1 : 0);
  std::vector<int> cols[3], rows[3];
  for (int s = 0; s < used; ++s) {
    const int p = s < q.stages ? s : 0;  // a stage without its own pair takes the first
    cols[s] = Texels(left, right, q.x0, q.x1, q.u0[p], q.u1[p], textures[s]->width);
    rows[s] = Texels(top, bottom, q.y0, q.y1, q.v0[p], q.v1[p], textures[s]->height);
  }

  if (shader) {
    int m[3][4];  // 16.16 weights; the constant scaled to 0 ... 255
    // The A row is left out, as the back buffer words carry no alpha.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = static_cast<int>(std::lround(shader->matrix[r][c] * 65536.0f));
      // Samples stay 0 ... 255 in the sums, so the constant is scaled by 255 to match, and half a
      // unit is added for rounding. A constant of 0.5 becomes 8355840 + 32768 = 8388608, which
      // shifts down to 128.
      m[r][3] = static_cast<int>(std::lround(shader->matrix[r][3] * 255.0f * 65536.0f)) + 32768;
    }
    // Three L8 planes can be read straight through the row pointers below, which saves the format
    // switch for each sample.
    const bool planar = textures[0]->format == D3DFMT_L8 && textures[1]->format == D3DFMT_L8 &&
                        textures[2]->format == D3DFMT_L8;
    for (int y = top; y < bottom; ++y) {
      uint32_t* out = back + static_cast<size_t>(y) * width;
      const int j = y - top;
      const uint8_t* r0 = textures[0]->bits.data() + static_cast<size_t>(rows[0][j]) * textures[0]->pitch;
      const uint8_t* r1 = textures[1]->bits.data() + static_cast<size_t>(rows[1][j]) * textures[1]->pitch;
      const uint8_t* r2 = textures[2]->bits.data() + static_cast<size_t>(rows[2][j]) * textures[2]->pitch;
      for (int x = left; x < right; ++x) {
        const int i = x - left;
        int a, b, c;
        if (planar) {
          a = r0[cols[0][i]], b = r1[cols[1][i]], c = r2[cols[2][i]];
        } else {
          a = First(*textures[0], cols[0][i], rows[0][j]);
          b = First(*textures[1], cols[1][i], rows[1][j]);
          c = First(*textures[2], cols[2][i], rows[2][j]);
        }
        const int red = (m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3]) >> 16;
        const int green = (m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3]) >> 16;
        const int blue = (m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3]) >> 16;
        out[x] = (static_cast<uint32_t>(Clamp8(red)) << 16) | (static_cast<uint32_t>(Clamp8(green)) << 8) |
                 Clamp8(blue);
      }
    }
    return;
  }

  const uint32_t dr = (q.diffuse >> 16) & 0xFF, dg = (q.diffuse >> 8) & 0xFF, db = q.diffuse & 0xFF;
  const bool plain = dr == 255 && dg == 255 && db == 255;
  for (int y = top; y < bottom; ++y) {
    uint32_t* out = back + static_cast<size_t>(y) * width;
    for (int x = left; x < right; ++x) {
      uint32_t c = used ? Colour(*textures[0], cols[0][x - left], rows[0][y - top]) : 0xFFFFFF;
      if (!plain) {
        // Dividing by 255 keeps a full diffuse channel neutral; 200 times 128 gives 25600 / 255 =
        // 100, rounded down.
        c = ((((c >> 16) & 0xFF) * dr / 255) << 16) | ((((c >> 8) & 0xFF) * dg / 255) << 8) | ((c & 0xFF) * db / 255);
      }
      out[x] = c;
    }
  }
}

}  // namespace d3d9

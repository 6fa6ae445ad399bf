// Internals of the Direct3D 9 stand-in shared by its objects and its rasteriser.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

// What a device's resources share with it: whether it was lost.
struct DeviceCore {
  uint64_t generation = 0;
  bool Lost() const;
};

template <class I>
using ComObject = com::UnknownOnly<I>;

// A reference held by the device on an object set on it.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { Reset(nullptr); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  void Reset(T* p) {
    if (p) p->AddRef();
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

class Texture : public ComObject<IDirect3DTexture9> {
 public:
  Texture(std::shared_ptr<DeviceCore> core, UINT width, UINT height, D3DFORMAT format);
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  static int BytesPerPixel(D3DFORMAT format);  // 0 for a format the stand-in lacks

  const std::shared_ptr<DeviceCore> core;
  const int width, height;
  const D3DFORMAT format;
  const int pitch;
  std::vector<uint8_t> bits;

 private:
  std::atomic<bool> locked_{false};
};

class VertexBuffer : public ComObject<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(UINT length, DWORD fvf) : fvf(fvf), bytes(length, 0) {}
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override { return D3D_OK; }

  const DWORD fvf;
  std::vector<uint8_t> bytes;
};

class PixelShader : public ComObject<IDirect3DPixelShader9> {
 public:
  float matrix[4][4] = {};  // rows R, G, B, A: stage 0, 1, 2, constant
};

// Reads a colour-matrix program; false when it is not one or needs more than maxVersion.
bool ParseShader(const DWORD* function, DWORD maxVersion, PixelShader* out);

// One rectangle to fill: the pixels whose centres lie inside, with the texture coordinates
// at its left/top and right/bottom edges (per stage).
struct Quad {
  float x0, y0, x1, y1;
  float u0[3], v0[3], u1[3], v1[3];
  int stages;  // coordinate pairs given
  D3DCOLOR diffuse;
};

// Fills the quad into the back buffer (0x00RRGGBB words, width * height).
void Rasterise(const Quad& quad, Texture* const textures[3], const PixelShader* shader, uint32_t* back, int width,
               int height);

}  // namespace d3d9

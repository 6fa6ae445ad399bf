#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/d3d9/internal.h"
#include "platform/d3d9/standin.h"
#include "platform/display/video.h"
#include "platform/win32/window.h"

namespace d3d9 {

namespace {

std::mutex g_mu;  // the adapter and the counts
standin::Adapter& AdapterLocked() {
  static auto* a = new standin::Adapter;
  return *a;
}
standin::Counts g_counts;
std::atomic<uint64_t> g_generation{0};

constexpr int kMaxStages = 8;

}  // namespace

bool DeviceCore::Lost() const { return generation < g_generation.load(); }

// ---- resources ----

int Texture::BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_L8: return 1;
    case D3DFMT_YUY2:
    case D3DFMT_R5G6B5: return 2;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    default: return 0;
  }
}

Texture::Texture(std::shared_ptr<DeviceCore> c, UINT w, UINT h, D3DFORMAT f)
    : core(std::move(c)),
      width(static_cast<int>(w)),
      height(static_cast<int>(h)),
      format(f),
      // Rows are padded to four bytes, so callers must follow the pitch.
      pitch((static_cast<int>(w) * BytesPerPixel(f) + 3) & ~3),
      bits(static_cast<size_t>(pitch) * h, 0) {}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (level != 0 || !locked || rect) return D3DERR_INVALIDCALL;
  if (core->Lost()) return D3DERR_DEVICELOST;
  if (locked_.exchange(true)) return D3DERR_INVALIDCALL;
  locked->pBits = bits.data();
  locked->Pitch = pitch;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level != 0 || !locked_.exchange(false)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
  if (!data || offset > bytes.size() || size > bytes.size() - offset) return D3DERR_INVALIDCALL;
  *data = bytes.data() + offset;
  return D3D_OK;
}

bool ParseShader(const DWORD* fn, DWORD maxVersion, PixelShader* out) {
  if (!fn || (fn[0] & 0xFFFF0000u) != 0xFFFF0000u) return false;
  const DWORD major = D3DSHADER_VERSION_MAJOR(fn[0]);
  if (major < 2 || major > 3 || fn[0] > maxVersion) return false;
  if ((fn[1] & 0xFFFF) != 0xFFFE) return false;
  const DWORD words = fn[1] >> 16;
  if (words < 17 || fn[2] != D3DSHADER_COLOUR_MATRIX) return false;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float f;
      std::memcpy(&f, &fn[3 + r * 4 + c], sizeof f);
      if (!std::isfinite(f)) return false;
      out->matrix[r][c] = f;
    }
  }
  return fn[2 + words] == D3DPS_END;
}

// ---- device ----

namespace {

class Device : public ComObject<IDirect3DDevice9> {
 public:
  Device(HWND hwnd, int w, int h, DWORD psVersion)
      : core_(std::make_shared<DeviceCore>()), hwnd_(hwnd), width_(w), height_(h), psVersion_(psVersion),
        back_(static_cast<size_t>(w) * h, 0) {
    core_->generation = g_generation.load();
  }
  ~Device() override {
    std::lock_guard<std::mutex> lock(g_mu);
    --g_counts.devicesLive;
  }

  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                        IDirect3DTexture9** out, HANDLE* shared) override {
    if (!out || shared || w == 0 || h == 0 || w > 8192 || h > 8192 || levels > 1) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (Texture::BytesPerPixel(format) == 0) return D3DERR_NOTAVAILABLE;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      if (AdapterLocked().refusedTextureFormats.count(format)) return D3DERR_NOTAVAILABLE;
    }
    if (format == D3DFMT_YUY2 && (w & 1)) return D3DERR_INVALIDCALL;
    *out = new Texture(core_, w, h, format);
    return D3D_OK;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD fvf, D3DPOOL, IDirect3DVertexBuffer9** out,
                             HANDLE* shared) override {
    if (!out || shared || length == 0 || length > (1u << 20)) return D3DERR_INVALIDCALL;
    *out = new VertexBuffer(length, fvf);
    return D3D_OK;
  }

  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    auto* shader = new PixelShader;
    if (!ParseShader(function, psVersion_, shader)) {
      shader->Release();
      return D3DERR_INVALIDCALL;
    }
    *out = shader;
    return D3D_OK;
  }

  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    std::lock_guard<std::mutex> lock(mu_);
    shader_.Reset(static_cast<PixelShader*>(shader));
    return D3D_OK;
  }

  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mu_);
    textures_[stage].Reset(static_cast<Texture*>(texture));
    return D3D_OK;
  }

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    if (stream != 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mu_);
    stream_.Reset(static_cast<VertexBuffer*>(buffer));
    offset_ = offset;
    stride_ = stride;
    return D3D_OK;
  }

  HRESULT SetFVF(DWORD fvf) override {
    std::lock_guard<std::mutex> lock(mu_);
    fvf_ = fvf;
    return D3D_OK;
  }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override {
    if (count != 0 || rects || !(flags & D3DCLEAR_TARGET)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mu_);
    std::fill(back_.begin(), back_.end(), colour & 0x00FFFFFF);
    return D3D_OK;
  }

  HRESULT BeginScene() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
  }

  HRESULT EndScene() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!inScene_ || count != 2 || (type != D3DPT_TRIANGLEFAN && type != D3DPT_TRIANGLESTRIP)) {
      return D3DERR_INVALIDCALL;
    }
    Quad quad;
    if (!ReadQuad(start, type, &quad)) return D3DERR_INVALIDCALL;
    Texture* stages[3] = {textures_[0].get(), textures_[1].get(), textures_[2].get()};
    PixelShader* shader = shader_.get();
    if (shader ? (quad.stages < 1 || !stages[0] || !stages[1] || !stages[2]) : false) return D3DERR_INVALIDCALL;
    Rasterise(quad, stages, shader, back_.data(), width_, height_);
    return D3D_OK;
  }

  HRESULT Present(const RECT* src, const RECT* dst, HWND window, const void* dirty) override {
    if (dst || dirty) return D3DERR_INVALIDCALL;
    if (core_->Lost()) return D3DERR_DEVICELOST;
    std::lock_guard<std::mutex> lock(mu_);
    RECT r{0, 0, width_, height_};
    if (src) {
      r.left = std::max<LONG>(src->left, 0);
      r.top = std::max<LONG>(src->top, 0);
      r.right = std::min<LONG>(src->right, width_);
      r.bottom = std::min<LONG>(src->bottom, height_);
      if (r.right <= r.left || r.bottom <= r.top) return D3DERR_INVALIDCALL;
    }
    auto surface = display::VideoSurfaceFor(window ? window : hwnd_);
    if (!surface) return D3DERR_INVALIDCALL;
    const uint32_t* first = back_.data() + static_cast<size_t>(r.top) * width_ + r.left;
    surface->Put(reinterpret_cast<const uint8_t*>(first), r.right - r.left, r.bottom - r.top, width_ * 4);
    return D3D_OK;
  }

 private:
  // The four vertices of a rectangle aligned with the axes, with texture coordinates that
  // follow its edges.
  bool ReadQuad(UINT start, D3DPRIMITIVETYPE type, Quad* q) const {
    VertexBuffer* vb = stream_.get();
    if (!vb || !(fvf_ & D3DFVF_XYZRHW)) return false;
    const int pairs = static_cast<int>((fvf_ & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    const size_t need = 16 + ((fvf_ & D3DFVF_DIFFUSE) ? 4 : 0) + static_cast<size_t>(pairs) * 8;
    if (pairs > 3 || stride_ < need) return false;
    struct V {
      float x, y;
      D3DCOLOR diffuse;
      float uv[3][2];
    } v[4] = {};
    for (int i = 0; i < 4; ++i) {
      size_t at = offset_ + (static_cast<size_t>(start) + i) * stride_;
      if (at + need > vb->bytes.size()) return false;
      const uint8_t* p = vb->bytes.data() + at;
      std::memcpy(&v[i].x, p, 4);
      std::memcpy(&v[i].y, p + 4, 4);
      p += 16;
      v[i].diffuse = 0xFFFFFFFF;
      if (fvf_ & D3DFVF_DIFFUSE) {
        std::memcpy(&v[i].diffuse, p, 4);
        p += 4;
      }
      for (int s = 0; s < pairs; ++s) std::memcpy(v[i].uv[s], p + s * 8, 8);
      if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return false;
    }
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (const V& e : v) {
      x0 = std::min(x0, e.x), x1 = std::max(x1, e.x), y0 = std::min(y0, e.y), y1 = std::max(y1, e.y);
    }
    if (!(x1 > x0) || !(y1 > y0)) return false;
    // Every vertex a corner, every corner taken: for a fan the corners go round, for a strip
    // they zig-zag; either way the four are distinct corners.
    int seen = 0;
    const V* corner[4] = {};
    for (const V& e : v) {
      bool left = e.x == x0, right = e.x == x1, top = e.y == y0, bottom = e.y == y1;
      if (!(left || right) || !(top || bottom)) return false;
      int k = (right ? 1 : 0) + (bottom ? 2 : 0);
      if (seen & (1 << k)) return false;
      seen |= 1 << k;
      corner[k] = &e;
    }
    (void)type;
    q->x0 = x0, q->x1 = x1, q->y0 = y0, q->y1 = y1;
    q->stages = pairs;
    q->diffuse = v[0].diffuse;
    for (int s = 0; s < pairs; ++s) {
      q->u0[s] = corner[0]->uv[s][0], q->v0[s] = corner[0]->uv[s][1];
      q->u1[s] = corner[3]->uv[s][0], q->v1[s] = corner[3]->uv[s][1];
      // The other two corners must agree, so the mapping follows the axes.
      if (corner[1]->uv[s][0] != q->u1[s] || corner[1]->uv[s][1] != q->v0[s] || corner[2]->uv[s][0] != q->u0[s] ||
          corner[2]->uv[s][1] != q->v1[s]) {
        return false;
      }
    }
    return true;
  }

  std::mutex mu_;
  std::shared_ptr<DeviceCore> core_;
  HWND hwnd_;
  int width_, height_;
  DWORD psVersion_;
  std::vector<uint32_t> back_;
  Ref<Texture> textures_[kMaxStages];
  Ref<VertexBuffer> stream_;
  UINT offset_ = 0, stride_ = 0;
  Ref<PixelShader> shader_;
  DWORD fvf_ = 0;
  bool inScene_ = false;
};

class Direct3D : public ComObject<IDirect3D9> {
 public:
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != D3DADAPTER_DEFAULT || !caps || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(g_mu);
    const standin::Adapter& a = AdapterLocked();
    if (a.capsFail) return D3DERR_NOTAVAILABLE;
    *caps = D3DCAPS9();
    caps->DeviceType = type;
    caps->Caps2 = a.caps2;
    caps->DevCaps = a.devCaps;
    caps->PixelShaderVersion = a.pixelShaderVersion;
    caps->VertexShaderVersion = 0xFFFE0300u;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !pp || !pp->Windowed ||
        pp->MultiSampleType != D3DMULTISAMPLE_NONE) {
      return D3DERR_INVALIDCALL;
    }
    const bool hw = behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING;
    const bool sw = behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (hw == sw) return D3DERR_INVALIDCALL;
    HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
    RECT rect{};
    if (!hwnd || !GetWindowRect(hwnd, &rect)) return D3DERR_INVALIDCALL;
    UINT w = pp->BackBufferWidth ? pp->BackBufferWidth : static_cast<UINT>(rect.right - rect.left);
    UINT h = pp->BackBufferHeight ? pp->BackBufferHeight : static_cast<UINT>(rect.bottom - rect.top);
    if (w == 0 || h == 0 || w > 8192 || h > 8192) return D3DERR_INVALIDCALL;
    DWORD ps;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      const standin::Adapter& a = AdapterLocked();
      if (a.createDeviceFails) return D3DERR_NOTAVAILABLE;
      if (hw && !(a.devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DERR_NOTAVAILABLE;
      ps = a.pixelShaderVersion;
      ++g_counts.devicesMade;
      ++g_counts.devicesLive;
      g_counts.lastBehaviour = behaviour;
    }
    pp->BackBufferWidth = w;
    pp->BackBufferHeight = h;
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    *out = new Device(hwnd, static_cast<int>(w), static_cast<int>(h), ps);
    return D3D_OK;
  }
};

}  // namespace

// ---- what tests switch ----

namespace standin {

void SetAdapter(const Adapter& adapter) {
  std::lock_guard<std::mutex> lock(g_mu);
  AdapterLocked() = adapter;
}

void ResetAdapter() { SetAdapter(Adapter()); }

void LoseDevices() { ++g_generation; }

Counts GetCounts() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_counts;
}

}  // namespace standin

}  // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != 31 && sdkVersion != 32) return nullptr;
  return new d3d9::Direct3D;
}

#include "camera/playback/view/d3d_view.h"

#include <xvid.h>

#include <cstring>

#include "camera/playback/view/pixel_shader.h"
#include "platform/sdk/xvid/xvid_output.h"

namespace vidrosa {

namespace {

constexpr UINT kSdkVersion = 31;
constexpr D3DCOLOR kBlack = 0xff000000;

// The picture formats in the order they are tried.
constexpr int kFormats[] = {XVID_CSP_I420, XVID_CSP_YUY2, XVID_CSP_BGRA, XVID_CSP_RGB565, XVID_CSP_RGB};

D3DFORMAT TextureFormat(int csp) {
  switch (csp) {
    case XVID_CSP_YUY2: return D3DFMT_YUY2;
    case XVID_CSP_BGRA: return D3DFMT_A8R8G8B8;
    case XVID_CSP_RGB565: return D3DFMT_R5G6B5;
    default: return D3DFMT_R8G8B8;
  }
}

// The conversion that fills a texture of the format: D3DFMT_R8G8B8 keeps blue in its first
// byte, which is Xvid's BGR order (its RGB order would swap red and blue).
int FillSpace(int csp) { return csp == XVID_CSP_RGB ? XVID_CSP_BGR : csp; }

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CKqD3DView::~CKqD3DView() { Release(); }

int CKqD3DView::Open(HWND window, int width, int height) {
  std::lock_guard<std::mutex> lock(mu_);
  return OpenLocked(window, width, height);
}

int CKqD3DView::OpenLocked(HWND window, int width, int height) {
  ReleaseLocked();
  if (!window || width <= 0 || height <= 0) return -1;
  // Kept also when opening fails: drawing at this size and window fails at once, and a
  // new size tries again.
  window_ = window;
  width_ = width;
  height_ = height;
  d3d_ = Direct3DCreate9(kSdkVersion);
  if (!d3d_) return -1;
  D3DCAPS9 caps;
  DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  DWORD pixelShader = 0;
  if (d3d_->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps) == D3D_OK) {
    if (!(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES)) {
      ReleaseLocked();
      return -1;
    }
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    pixelShader = caps.PixelShaderVersion;
  }
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  pp.BackBufferCount = 0;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = FALSE;
  pp.Flags = D3DPRESENTFLAG_VIDEO;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  if (d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour | D3DCREATE_MULTITHREADED, &pp,
                         &device_) != D3D_OK) {
    ReleaseLocked();
    return -1;
  }
  pixelShader_ = pixelShader;
  for (int csp : kFormats) {
    if (SetUpFormat(csp, width, height)) {
      format_ = csp;
      break;
    }
    for (auto*& t : textures_) SafeRelease(t);
  }
  if (format_ == 0) {
    ReleaseLocked();
    return -1;
  }
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  lost_ = false;
  return 0;
}

bool CKqD3DView::SetUpFormat(int csp, int width, int height) {
  if (csp == XVID_CSP_I420) {
    int major;
    if (pixelShader_ >= D3DPS_VERSION(3, 0)) {
      major = 3;
    } else if (pixelShader_ >= D3DPS_VERSION(2, 0)) {
      major = 2;
    } else {
      return false;
    }
    IDirect3DPixelShader9* shader = nullptr;
    if (device_->CreatePixelShader(YuvPixelShader(major).data(), &shader) != D3D_OK) return false;
    const HRESULT set = device_->SetPixelShader(shader);
    shader->Release();  // the device holds it
    if (set != D3D_OK || !MakeQuad(3, width, height)) return false;
    const UINT sizes[3][2] = {{static_cast<UINT>(width), static_cast<UINT>(height)},
                              {static_cast<UINT>(width / 2), static_cast<UINT>(height / 2)},
                              {static_cast<UINT>(width / 2), static_cast<UINT>(height / 2)}};
    for (int i = 0; i < 3; ++i) {
      if (device_->CreateTexture(sizes[i][0], sizes[i][1], 1, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_L8,
                                 D3DPOOL_MANAGED, &textures_[i], nullptr) != D3D_OK ||
          device_->SetTexture(static_cast<DWORD>(i), textures_[i]) != D3D_OK) {
        return false;
      }
    }
    return true;
  }
  // Packed formats need no shader: one left behind by a failed planar set-up goes.
  device_->SetPixelShader(nullptr);
  device_->SetTexture(1, nullptr);
  device_->SetTexture(2, nullptr);
  if (!MakeQuad(1, width, height)) return false;
  return device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_SOFTWAREPROCESSING,
                                TextureFormat(csp), D3DPOOL_MANAGED, &textures_[0], nullptr) == D3D_OK &&
         device_->SetTexture(0, textures_[0]) == D3D_OK;
}

// Four vertices covering the back buffer (a fan), texture corners (0, 0) to (1, 1) in every
// coordinate pair, bound to stream 0; the device keeps the buffer.
bool CKqD3DView::MakeQuad(int pairs, int width, int height) {
  const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (pairs == 3 ? D3DFVF_TEX3 : D3DFVF_TEX1);
  const UINT stride = 20 + 8 * static_cast<UINT>(pairs);
  IDirect3DVertexBuffer9* vb = nullptr;
  if (device_->CreateVertexBuffer(4 * stride, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr) != D3D_OK) return false;
  void* data = nullptr;
  if (vb->Lock(0, 0, &data, 0) != D3D_OK) {
    vb->Release();
    return false;
  }
  const float w = static_cast<float>(width) - 0.5f, h = static_cast<float>(height) - 0.5f;
  const float corners[4][4] = {{-0.5f, -0.5f, 0, 0}, {w, -0.5f, 1, 0}, {w, h, 1, 1}, {-0.5f, h, 0, 1}};
  auto* out = static_cast<uint8_t*>(data);
  for (const auto& c : corners) {
    const float head[4] = {c[0], c[1], 0.0f, 1.0f};
    const DWORD diffuse = 0xffffffff;
    std::memcpy(out, head, sizeof head);
    std::memcpy(out + 16, &diffuse, 4);
    for (int p = 0; p < pairs; ++p) std::memcpy(out + 20 + 8 * p, &c[2], 8);
    out += stride;
  }
  vb->Unlock();
  const bool bound = device_->SetStreamSource(0, vb, 0, stride) == D3D_OK;
  vb->Release();
  fvf_ = fvf;
  return bound;
}

int CKqD3DView::Draw(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int yStride,
                     int uvStride) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!y || !u || !v || width <= 0 || height <= 0) return -1;
  if (lost_ || width != width_ || height != height_) {
    if (!window_ || OpenLocked(window_, width, height) != 0) return -1;
  }
  if (!device_ || !textures_[0]) return -1;
  if (yStride < width || uvStride < width / 2) return -1;
  if (format_ == XVID_CSP_I420) {
    const uint8_t* planes[3] = {y, u, v};
    const int strides[3] = {yStride, uvStride, uvStride};
    const int cols[3] = {width, width / 2, width / 2};
    const int rows[3] = {height, height / 2, height / 2};
    for (int i = 0; i < 3; ++i) {
      D3DLOCKED_RECT locked;
      const HRESULT rc = textures_[i]->LockRect(0, &locked, nullptr, 0);
      if (rc != D3D_OK) {
        if (rc == D3DERR_DEVICELOST) lost_ = true;
        return -1;
      }
      auto* dst = static_cast<uint8_t*>(locked.pBits);
      for (int r = 0; r < rows[i]; ++r) {
        std::memcpy(dst + static_cast<size_t>(r) * locked.Pitch, planes[i] + static_cast<size_t>(r) * strides[i],
                    static_cast<size_t>(cols[i]));
      }
      textures_[i]->UnlockRect(0);
    }
  } else {
    D3DLOCKED_RECT locked;
    const HRESULT rc = textures_[0]->LockRect(0, &locked, nullptr, 0);
    if (rc != D3D_OK) {
      if (rc == D3DERR_DEVICELOST) lost_ = true;
      return -1;
    }
    const int converted = xvid_image_output(y, u, v, yStride, uvStride, width, height,
                                            static_cast<uint8_t*>(locked.pBits), locked.Pitch, FillSpace(format_), 0);
    textures_[0]->UnlockRect(0);
    if (converted != 0) return -1;
  }
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  if (device_->BeginScene() != D3D_OK) return -1;
  device_->SetFVF(fvf_);
  device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
  device_->EndScene();
  const HRESULT shown = device_->Present(sourceRectOn_ ? &sourceRect_ : nullptr, nullptr, window_, nullptr);
  if (shown != D3D_OK) {
    if (shown == D3DERR_DEVICELOST) lost_ = true;
    return -1;
  }
  return 0;
}

HRESULT CKqD3DView::Refresh() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!device_) return D3DERR_INVALIDCALL;
  const HRESULT rc = device_->Present(nullptr, nullptr, window_, nullptr);
  if (rc == D3DERR_DEVICELOST) lost_ = true;
  if (lost_) OpenLocked(window_, width_, height_);
  return rc;
}

void CKqD3DView::SetSourceRect(int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> lock(mu_);
  sourceRect_ = RECT{left, top, right, bottom};
  sourceRectOn_ = true;
}

void CKqD3DView::Release() {
  std::lock_guard<std::mutex> lock(mu_);
  ReleaseLocked();
  window_ = nullptr;
  width_ = height_ = 0;
  lost_ = false;
}

void CKqD3DView::ReleaseLocked() {
  for (auto*& t : textures_) SafeRelease(t);
  SafeRelease(device_);  // the shader and vertex buffer go with the device
  SafeRelease(d3d_);
  format_ = 0;
}

int CKqD3DView::Format() const {
  std::lock_guard<std::mutex> lock(mu_);
  return format_;
}

HWND CKqD3DView::Window() const {
  std::lock_guard<std::mutex> lock(mu_);
  return window_;
}

bool CKqD3DView::Lost() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lost_;
}

}  // namespace vidrosa

// CKqD3DView: draws decoded 4:2:0 pictures into a window with Direct3D 9.
//
// Opening tries the picture formats in order: planar (three L8 textures and a pixel shader
// converting BT.601 studio range to RGB), YUY2 (the device converts), then 32-bit, 16-bit
// and 24-bit RGB textures filled by xvid_image_output. A lost device is remembered and
// repaired by opening again at the next draw or refresh. The decode thread draws; the
// caller's thread refreshes and sets the source rectangle; a lock of the view serialises them.
#pragma once

#include <mutex>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"

namespace vidrosa {

class CKqD3DView {
 public:
  CKqD3DView() = default;
  ~CKqD3DView();
  CKqD3DView(const CKqD3DView&) = delete;
  CKqD3DView& operator=(const CKqD3DView&) = delete;

  // 0, or -1 (no window, a size of 0, no device, no picture format the device takes).
  int Open(HWND window, int width, int height);
  // 0 drawn, -1 not. A picture of another size, or a lost device, opens the view again.
  int Draw(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, int yStride, int uvStride);
  // Presents the last picture again (the whole of it); the present's result.
  HRESULT Refresh();
  // From now on only this part of the picture fills the window.
  void SetSourceRect(int left, int top, int right, int bottom);
  void Release();

  // The Xvid colour space of the picture format in use (0 when not open).
  int Format() const;
  HWND Window() const;
  bool Lost() const;

 private:
  int OpenLocked(HWND window, int width, int height);
  void ReleaseLocked();
  bool SetUpFormat(int csp, int width, int height);
  bool MakeQuad(int pairs, int width, int height);

  mutable std::mutex mu_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* textures_[3] = {};
  HWND window_ = nullptr;
  int format_ = 0;
  int width_ = 0, height_ = 0;
  DWORD fvf_ = 0;
  DWORD pixelShader_ = 0;  // the adapter's pixel shader version
  bool sourceRectOn_ = false;
  RECT sourceRect_{};
  bool lost_ = false;
};

}  // namespace vidrosa

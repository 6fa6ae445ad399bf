// Direct3D 9 stand-in: a software device that draws textured quads and presents them into
// the window's video surface (platform/display), where the compositor shows them.
//
// What a device does:
// - textures of one level in D3DFMT_L8, D3DFMT_YUY2, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
//   D3DFMT_R5G6B5 and D3DFMT_R8G8B8, locked with a pitch;
// - vertex buffers of D3DFVF_XYZRHW vertices with an optional diffuse colour and up to three
//   texture coordinate pairs;
// - DrawPrimitive of a triangle fan or strip whose vertices form a rectangle aligned with
//   the axes (anything else is D3DERR_INVALIDCALL), sampled with point filtering, pixel
//   centres at whole coordinates as Direct3D 9 places them;
// - without a pixel shader, stage 0's texture colour times the diffuse colour; with one,
//   the shader's colour matrix (below);
// - Present of the back buffer, or a source rectangle of it, to the window.
//
// Pixel shaders. The device runs programs of one form, the colour matrix every YUV to RGB
// conversion is: each output channel (R, G, B, A) is a weighted sum of the first channel of
// the samples of stages 0, 1 and 2, plus a constant. A program is
//   D3DPS_VERSION(major, minor)            2.0 or 3.0, at most the device's version
//   D3DSHADER_COMMENT(n)                   n words follow:
//     D3DSHADER_COLOUR_MATRIX               the form's tag
//     16 floats (as words)                  rows R, G, B, A: weight of stage 0, 1, 2, constant
//     sampler and constant names            NUL-separated text, padded to whole words
//   D3DPS_END
// where the first channel is the luminance of D3DFMT_L8, Y of D3DFMT_YUY2 and red of the
// RGB formats, each from 0 to 1. Results are held to 0 ... 1.
//
// Objects count their references as COM objects do; a device keeps the textures, vertex
// buffer and pixel shader set on it until they are replaced or it goes. Every device
// serialises its own calls (D3DCREATE_MULTITHREADED or not).
#pragma once

#include "platform/com/interfaces.h"
#include "platform/win32/types.h"

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeHresult(0x88760818u);
constexpr HRESULT D3DERR_DEVICELOST = MakeHresult(0x88760868u);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHresult(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHresult(0x8876086Cu);

#ifndef MAKEFOURCC
#define MAKEFOURCC(a, b, c, d)                                                                           \
  (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |         \
   (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))
#endif

enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_L8 = 50,
  D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2'),
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
enum D3DPRIMITIVETYPE : DWORD { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6 };

using D3DCOLOR = DWORD;
#define D3DCOLOR_ARGB(a, r, g, b)                                                                 \
  (static_cast<D3DCOLOR>((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | \
                         ((b) & 0xff)))

constexpr UINT D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DPRESENTFLAG_VIDEO = 0x00000010;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xf00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DCLEAR_TARGET = 0x1;

#define D3DPS_VERSION(major, minor) (0xFFFF0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor))
#define D3DSHADER_VERSION_MAJOR(v) ((static_cast<DWORD>(v) >> 8) & 0xFF)
#define D3DSHADER_COMMENT(words) (0x0000FFFEu | (static_cast<DWORD>(words) << 16))
constexpr DWORD D3DPS_END = 0x0000FFFF;
constexpr DWORD D3DSHADER_COLOUR_MATRIX = MAKEFOURCC('C', 'M', 'T', 'X');

struct D3DCAPS9 {
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
  UINT AdapterOrdinal = 0;
  DWORD Caps = 0;
  DWORD Caps2 = 0;
  DWORD DevCaps = 0;
  DWORD VertexShaderVersion = 0;
  DWORD PixelShaderVersion = 0;
  DWORD MaxTextureWidth = 0;
  DWORD MaxTextureHeight = 0;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth = 0;  // 0: the window's client width
  UINT BackBufferHeight = 0;
  D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;  // the display's format (X8R8G8B8)
  UINT BackBufferCount = 0;
  D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
  DWORD MultiSampleQuality = 0;
  D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
  HWND hDeviceWindow = nullptr;
  BOOL Windowed = TRUE;  // full-screen devices are not offered
  BOOL EnableAutoDepthStencil = FALSE;
  D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  DWORD Flags = 0;
  UINT FullScreen_RefreshRateInHz = 0;
  UINT PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct D3DLOCKED_RECT {
  INT Pitch = 0;
  void* pBits = nullptr;
};

struct D3DRECT {
  LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct IDirect3DDevice9;

struct IDirect3DBaseTexture9 : IUnknown {};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  // rect must be null (the whole level); level must be 0.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IUnknown {
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;  // size 0: to the end
  virtual HRESULT Unlock() = 0;
};

struct IDirect3DPixelShader9 : IUnknown {};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // dst and dirty must be null; window null presents to the device's window.
  virtual HRESULT Present(const RECT* src, const RECT* dst, HWND window, const void* dirty) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// SDK versions 31 and 32 are accepted; null for any other.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

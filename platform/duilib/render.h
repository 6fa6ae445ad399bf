// Drawing of the skin kit over a window's device context: colours, images (with the image-string
// syntax of skins), borders, text. Everything draws through the context's cairo target; nothing
// here exposes cairo or pango.
//
// Colours are 0xAARRGGBB. A background colour with alpha 0 draws nothing; a text colour with
// alpha 0 is taken as opaque, so the skins' "#RRGGBB" and "0xRRGGBB" forms read as expected.
//
// An image string is a file name, or a list of key='value' pairs:
//   file='a.png' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b' mask='#FFFF00FF' fade='255'
//   hole='false' xtiled='false' ytiled='false'
// source is the part of the picture used, dest where it goes inside the control (by default
// all of it), corner the border of the source that keeps its size while the rest stretches
// (nine parts), mask a colour that becomes transparent, fade the opacity (0-255), hole leaves
// the middle part out, xtiled/ytiled repeat the middle part instead of stretching it. File
// names are relative to the resource path; "\" separators and a leading ".\" are accepted.
#pragma once

#include "platform/duilib/base.h"

namespace DuiLib {

// Restricts drawing to a rectangle (optionally with round corners) until it goes out of scope.
// Clips nest; they must end in the reverse order of their making, which scopes give.
class UILIB_API CRenderClip {
 public:
  CRenderClip() = default;
  ~CRenderClip();
  CRenderClip(const CRenderClip&) = delete;
  CRenderClip& operator=(const CRenderClip&) = delete;

  static void GenerateClip(HDC hDC, RECT rc, CRenderClip& clip);
  static void GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip);

 private:
  HDC m_hDC = nullptr;
};

// What an image string says, parsed.
struct UILIB_API TDrawInfo {
  CDuiString sImageName;
  CDuiString sResType;
  RECT rcDest;
  RECT rcSource;
  RECT rcCorner;
  DWORD dwMask = 0;
  BYTE uFade = 255;
  bool bHole = false;
  bool bTiledX = false;
  bool bTiledY = false;
  bool bDestSet = false;
  bool bSourceSet = false;

  // Reads an image string (keys override what is already there, so a modifier string can be
  // parsed over a control's image string).
  void Parse(LPCTSTR pStrImage);
};

class UILIB_API CRenderEngine {
 public:
  // Reads "#AARRGGBB", "#RRGGBB", "0xAARRGGBB", "0xRRGGBB" and other hex forms ("#096BCBC":
  // the digits as a number). False when no hex digit follows.
  static bool ParseColor(LPCTSTR pstrValue, DWORD* pColor);
  static DWORD ParseColor(LPCTSTR pstrValue);

  // Decodes PNG, JPEG, BMP or GIF (first frame) from a file; nullptr when it cannot. Pixels
  // of the mask colour (its RGB part, when the mask's alpha is not 0) become transparent.
  static TImageInfo* LoadImage(STRINGorID bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  static TImageInfo* LoadImageFile(const CDuiString& path, DWORD mask = 0);
  static void FreeImage(TImageInfo* bitmap);

  static void DrawImage(HDC hDC, TImageInfo* image, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool alphaChannel, BYTE uFade = 255, bool hole = false,
                        bool xtiled = false, bool ytiled = false);
  // Draws an image string over rcItem; false when the image cannot be loaded.
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor);
  static void FillRoundRect(HDC hDC, const RECT& rc, int width, int height, DWORD color);

  // Text in a font of the manager (iFont -1: its default font). uStyle takes the DT_* flags
  // DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM, DT_SINGLELINE, DT_WORDBREAK, DT_END_ELLIPSIS
  // and DT_CALCRECT (then rc becomes the size the text needs and nothing is drawn).
  static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor, int iFont,
                       UINT uStyle);
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);

  // Line height of a font in pixels.
  static int GetFontHeight(const TFontInfo* font);
};

}  // namespace DuiLib

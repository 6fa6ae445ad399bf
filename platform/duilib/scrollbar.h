// A scroll bar: two arrow buttons, a rail, a thumb. It belongs to an owner container whose
// content it scrolls; arrows and rail repeat while held, the thumb follows a drag, the wheel
// scrolls by lines. Without images it draws a flat default look.
#pragma once

#include "platform/duilib/control.h"

namespace DuiLib {

class CContainerUI;

class UILIB_API CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }

  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetFocus() override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int nRange);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int nPos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int nSize);

  bool GetShowButton1() const { return m_bShowButton1; }
  void SetShowButton1(bool bShow);
  bool GetShowButton2() const { return m_bShowButton2; }
  void SetShowButton2(bool bShow);

  LPCTSTR GetButton1NormalImage() const { return m_sButton1NormalImage; }
  void SetButton1NormalImage(LPCTSTR pStrImage);
  void SetButton1HotImage(LPCTSTR pStrImage);
  void SetButton1PushedImage(LPCTSTR pStrImage);
  void SetButton1DisabledImage(LPCTSTR pStrImage);
  LPCTSTR GetButton2NormalImage() const { return m_sButton2NormalImage; }
  void SetButton2NormalImage(LPCTSTR pStrImage);
  void SetButton2HotImage(LPCTSTR pStrImage);
  void SetButton2PushedImage(LPCTSTR pStrImage);
  void SetButton2DisabledImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbNormalImage() const { return m_sThumbNormalImage; }
  void SetThumbNormalImage(LPCTSTR pStrImage);
  void SetThumbHotImage(LPCTSTR pStrImage);
  void SetThumbPushedImage(LPCTSTR pStrImage);
  void SetThumbDisabledImage(LPCTSTR pStrImage);
  void SetRailNormalImage(LPCTSTR pStrImage);
  void SetRailHotImage(LPCTSTR pStrImage);
  void SetRailPushedImage(LPCTSTR pStrImage);
  void SetRailDisabledImage(LPCTSTR pStrImage);
  LPCTSTR GetBkNormalImage() const { return m_sBkNormalImage; }
  void SetBkNormalImage(LPCTSTR pStrImage);
  void SetBkHotImage(LPCTSTR pStrImage);
  void SetBkPushedImage(LPCTSTR pStrImage);
  void SetBkDisabledImage(LPCTSTR pStrImage);
  // Colours of the default look.
  void SetThumbColor(DWORD dwColor) { m_dwThumbColor = dwColor; Invalidate(); }
  void SetThumbHotColor(DWORD dwColor) { m_dwThumbHotColor = dwColor; Invalidate(); }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  // The thumb's rectangle (for tests and hit testing).
  RECT GetThumbRect() const { return m_rcThumb; }
  RECT GetButton1Rect() const { return m_rcButton1; }
  RECT GetButton2Rect() const { return m_rcButton2; }

 protected:
  enum { kRepeatTimer = 10, kRepeatDelayMs = 400, kRepeatMs = 50 };
  void LayoutParts();
  void Scroll(int delta);
  void PaintBk(HDC hDC);
  void PaintButton1(HDC hDC);
  void PaintButton2(HDC hDC);
  void PaintThumb(HDC hDC);
  void PaintRail(HDC hDC);

  bool m_bHorizontal = false;
  int m_nRange = 100;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  CContainerUI* m_pOwner = nullptr;
  POINT m_ptLastMouse;
  int m_nLastScrollPos = 0;
  int m_nLastScrollOffset = 0;
  int m_nScrollRepeatDelay = 0;
  int m_nRepeatDirection = 0;  // -1/1 line, -2/2 page
  bool m_bTimerRunning = false;
  DWORD m_dwThumbColor = 0xFF4D7373;
  DWORD m_dwThumbHotColor = 0xFF6B9999;

  bool m_bShowButton1 = true;
  RECT m_rcButton1;
  UINT m_uButton1State = 0;
  CDuiString m_sButton1NormalImage, m_sButton1HotImage, m_sButton1PushedImage, m_sButton1DisabledImage;

  bool m_bShowButton2 = true;
  RECT m_rcButton2;
  UINT m_uButton2State = 0;
  CDuiString m_sButton2NormalImage, m_sButton2HotImage, m_sButton2PushedImage, m_sButton2DisabledImage;

  RECT m_rcThumb;
  UINT m_uThumbState = 0;
  CDuiString m_sThumbNormalImage, m_sThumbHotImage, m_sThumbPushedImage, m_sThumbDisabledImage;
  CDuiString m_sRailNormalImage, m_sRailHotImage, m_sRailPushedImage, m_sRailDisabledImage;

  CDuiString m_sBkNormalImage, m_sBkHotImage, m_sBkPushedImage, m_sBkDisabledImage;
  CDuiString m_sImageModify;
};

}  // namespace DuiLib

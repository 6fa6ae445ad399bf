// Progress bars and sliders.
//
// A slider follows a press on its rail or a drag of its thumb and sends "valuechanged" when the
// button is released (and on each wheel step); while dragging it sends "movevaluechanged" when
// asked to (sendmove). SetValue sends nothing.
#pragma once

#include "platform/duilib/label.h"

namespace DuiLib {

class UILIB_API CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true);
  bool IsStretchForeImage() const { return m_bStretchForeImage; }
  void SetStretchForeImage(bool bStretchForeImage = true);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int nMin);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int nMax);
  int GetValue() const { return m_nValue; }
  void SetValue(int nValue);
  LPCTSTR GetForeImage() const { return m_sForeImage; }
  void SetForeImage(LPCTSTR pStrImage);
  DWORD GetForeColor() const { return m_dwForeColor; }
  void SetForeColor(DWORD dwColor);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

 protected:
  // The part of the item the value covers.
  RECT ValueRect() const;

  bool m_bHorizontal = true;
  bool m_bStretchForeImage = true;
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nValue = 0;
  DWORD m_dwForeColor = 0;
  CDuiString m_sForeImageModify;
};

class UILIB_API CSliderUI : public CProgressUI {
 public:
  CSliderUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetEnabled(bool bEnable = true) override;
  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step);
  void SetThumbSize(SIZE szXY);
  SIZE GetThumbSize() const { return m_szThumb; }
  RECT GetThumbRect() const;
  LPCTSTR GetThumbImage() const { return m_sThumbImage; }
  void SetThumbImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbHotImage() const { return m_sThumbHotImage; }
  void SetThumbHotImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbPushedImage() const { return m_sThumbPushedImage; }
  void SetThumbPushedImage(LPCTSTR pStrImage);
  void SetCanSendMove(bool bCanSend) { m_bSendMove = bCanSend; }
  bool GetCanSendMove() const { return m_bSendMove; }
  UINT GetThumbState() const { return m_uButtonState; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  int ValueFromPoint(POINT pt) const;
  // No colour or image of its own: a thin rail, drawn by the kit.
  bool DefaultLook() const { return m_dwBackColor == 0 && m_sBkImage.IsEmpty() && m_sForeImage.IsEmpty(); }
  RECT RailRect() const;

  SIZE m_szThumb;
  UINT m_uButtonState = 0;
  int m_nStep = 1;
  bool m_bSendMove = false;
  CDuiString m_sThumbImage;
  CDuiString m_sThumbHotImage;
  CDuiString m_sThumbPushedImage;
  CDuiString m_sImageModify;
};

}  // namespace DuiLib

// An animated GIF. The frames are decoded once (gdk-pixbuf) and shown in turn on a timer of the
// window, each for its own delay; the control is drawn stretched to its rectangle.
#pragma once

#include <memory>

#include "platform/duilib/control.h"

namespace DuiLib {

class GifFrames;

class UILIB_API CGifAnimUI : public CControlUI {
 public:
  CGifAnimUI();
  ~CGifAnimUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void DoInit() override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  void SetBkImage(LPCTSTR pStrImage);
  LPCTSTR GetBkImage() const { return m_sBkImage; }
  void SetAutoPlay(bool bIsAuto = true) { m_bIsAutoPlay = bIsAuto; }
  bool IsAutoPlay() const { return m_bIsAutoPlay; }
  void SetAutoSize(bool bIsAuto = true) { m_bIsAutoSize = bIsAuto; }
  bool IsAutoSize() const { return m_bIsAutoSize; }
  void PlayGif();
  void PauseGif();
  void StopGif();

  bool IsPlaying() const { return m_bIsPlaying; }
  // How many times the picture moved on to a next frame since the animation (re)started.
  int GetFramesShown() const { return m_nFramePosition; }
  SIZE GetImageSize() const;

 protected:
  enum { kFrameTimer = 30 };
  bool LoadFrames();
  void ScheduleNext();

  std::unique_ptr<GifFrames> m_frames;
  bool m_bLoaded = false;
  int m_nFramePosition = 0;
  bool m_bIsAutoPlay = true;
  bool m_bIsAutoSize = false;
  bool m_bIsPlaying = false;
};

}  // namespace DuiLib

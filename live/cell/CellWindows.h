// The two small windows of a live cell: the tool button in its bottom-right corner, which opens
// the cell's menu, and the name overlay over its top-left corner, which shows the camera's name
// and whether its sound is on.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

class CSmartPlayerWndEx;

// A 29 x 20 button at the bottom right of its cell; a click opens the cell's menu.
class CSmartToolWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kWidth = 29;
  static constexpr int kHeight = 20;

  // The cell's rectangle (in the cell's parent) and the cell.
  CSmartToolWnd(const RECT& rect, CSmartPlayerWndEx* owner) : m_rect(rect), m_owner(owner) {}

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PlayerToolWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PlayerToolWnd.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  RECT m_rect;
  CSmartPlayerWndEx* m_owner;
};

// The camera's name and the sound state, floating over the top-left corner of its cell. It is a
// window of its own over the cell's, so it shows only while its cell shows: hidden while the
// cell, its wall or the main window is hidden or minimised, or lies under a window that covers
// the screen (another camera's full screen), and back when the cell shows again, if the cell
// had it shown.
class CPlayerWindow : public DuiLib::WindowImplBase {
 public:
  // How often the name bar looks whether its cell shows.
  static constexpr UINT kCellCheckMs = 200;
  static constexpr UINT_PTR kTimerCellCheck = 100080;

  CPlayerWindow() = default;

  // The window whose showing the name bar follows (its owner when none is given).
  void SetCell(HWND cell) { m_cell = cell; }
  // What the cell asks for: the name bar shows now only if the cell shows too, and later when
  // the cell comes to show.
  void ShowWindow(bool show = true, bool takeFocus = true);
  bool Wanted() const { return m_wanted; }
  // The name, shown (with the same tooltip) once the label exists.
  void SetName(std::wstring name);
  const std::wstring& GetName() const { return m_name; }
  // Over the cell at (left, top, right, bottom) of `parent`'s client area; without a parent the
  // overlay hides.
  void SetPosition(HWND parent, int left, int top, int right, int bottom);
  // The sound label's picture.
  void SetSoundImage(const wchar_t* image);
  DuiLib::CLabelUI* SoundLabel() const { return m_pSound; }
  const RECT& ScreenRect() const { return m_screenRect; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CPlayerWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PlayerWindowName.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The cell (the window the name bar was made over) shows on the screen.
  bool CellShows() const;
  void FollowCell();

  std::wstring m_name;
  DuiLib::CLabelUI* m_pName = nullptr;
  // The cell asked for the name bar; it shows when the cell shows too.
  bool m_wanted = false;
  HWND m_cell = nullptr;
  RECT m_screenRect{0, 0, 0, 0};
  DuiLib::CLabelUI* m_pSound = nullptr;
};

// The live menu ("Menu_Monitor.xml") at the pointer, owned by the window of `pm`, opening to the
// left or upwards near the work area's edges: without the full-screen entry of index
// `fullScreenEntry` (3 enters full screen, 4 leaves it) and the sound entry that does not
// apply. The keyboard focus goes to the main window first.
void ShowLiveMenu(DuiLib::CPaintManagerUI* pm, int fullScreenEntry, bool soundOn);

// The sound label's pictures.
constexpr const wchar_t* kSoundOnImage = L"哨望屏/打开声音_4.png";
constexpr const wchar_t* kSoundOffImage = L"哨望屏/关闭声音_4.png";

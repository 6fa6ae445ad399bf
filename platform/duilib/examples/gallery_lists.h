// The gallery's second page (skin/gallery_lists.xml): a list of 5,000 cameras with a header, a
// camera tree, a combo box, the date box, a menu and the two lists of a time picker.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/duilib/UIlib.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gallery {

class ListsPage {
 public:
  // Fills the page's list, tree, combo box and time lists.
  void Init(DuiLib::CPaintManagerUI& pm);
  // Handles the page's notifications; false for the others.
  bool Notify(DuiLib::TNotifyUI& msg);
  // Handles the menu's command; false for other messages.
  bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Opens the combo box's drop list (the screenshot of the page shows it).
  void OpenDropList();
  // Checks pixels of the page (0xRRGGBB rows of the window) and prints each check.
  bool Check(const std::vector<uint32_t>& px, int width);

 private:
  void SetStatus(const DuiLib::CDuiString& text);
  void ShowMenu(POINT screen, DWORD alignment);
  DuiLib::CPaintManagerUI* pm_ = nullptr;
};

// Paints the visible pop-up windows owned by top (drop lists, menus, calendars) over its
// composed picture, where they are on the screen.
void PaintOwnedPopups(cairo_surface_t* img, HWND top);

}  // namespace gallery

/*
 * Fills the lists page with made-up cameras, answers its controls' notifications, and checks the
 * drawn result. Init stores the paint manager in pm_, which the other methods use to look controls
 * up by name, so it has to run first. Notify and HandleMessage turn user actions into short texts
 * that SetStatus writes to a label, and ShowMenu serves both the menu button and the camera list's
 * context menu. For a screenshot, OpenDropList comes first, then PaintOwnedPopups adds the
 * separate drop window to the window's picture, and Check reads the resulting pixels. Check relies
 * on the selections and row kinds that Init sets up.
 */
#include "platform/duilib/examples/gallery_lists.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/display/compositor.h"

using namespace DuiLib;

namespace gallery {

namespace {

constexpr int kRows = 5000;

const wchar_t* const kAreas[] = {L"教学楼", L"实验楼", L"办公楼", L"食堂"};
const wchar_t* const kPlaces[] = {L"东侧走廊", L"西侧走廊", L"楼梯口", L"教室前门", L"教室后门", L"大厅", L"电梯间", L"出入口"};

// The cast is unchecked, so T must match the control's real class in the skin. A name that isn't
// found gives null.
template <typename T = CControlUI>
T* Find(CPaintManagerUI* pm, const wchar_t* name) {
  return static_cast<T*>(pm->FindControl(name));
}

CLabelUI* Cell(const CDuiString& text) {
  auto* label = new CLabelUI;
  label->SetText(text);
  label->ApplyAttributeList(_T("font=\"3\" textcolor=\"#FFE6F0F0\" textpadding=\"8,0,4,0\" endellipsis=\"true\""));
  return label;
}

// The three remainders run at different speeds, so a name repeats after 40 rows. Index 6 gives
// 办公楼, floor 2 and 电梯间.
CDuiString CameraName(int i) {
  CDuiString s;
  s.Format(_T("%s %d 层 %s"), kAreas[i % 4], i % 5 + 1, kPlaces[i % 8]);
  return s;
}

// The last part runs from 2 to 251, and the third goes up once per 250 rows, so addresses stay
// distinct. Index 260 gives 10.20.1.12.
CDuiString CameraIp(int i) {
  CDuiString s;
  s.Format(_T("10.%d.%d.%d"), 20 + i / 60000, i / 250 % 240, i % 250 + 2);
  return s;
}

// A tree node as the camera trees make them: height 35, an icon before the text.
CTreeNodeUI* Node(const CDuiString& text, int level, const wchar_t* icon) {
  auto* node = new CTreeNodeUI;
  node->SetFixedHeight(32);
  node->SetItemText(text);
  // Indents the icon by 16 pixels per level: level 2 gives x = 50 and dest 50,8,66,24. The
  // vertical range 8 to 24 centres it in the node's 32 pixels.
  int x = level * 16 + 18;
  CDuiString image;
  image.Format(_T("file='gallery/%s' dest='%d,8,%d,24'"), icon, x, x + 16);
  node->SetBkImage(image);
  node->SetAttribute(_T("itemattr"), level == 0 ? _T("font=\"1\" textpadding=\"24,0,30,0\"")
                                                : _T("font=\"3\" textpadding=\"24,0,30,0\""));
  return node;
}

// Whether a colour of the window's pixels is near another.
bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  // Compares blue, green and red separately and ignores the top byte. A difference equal to the
  // tolerance still counts as near.
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace

void ListsPage::Init(CPaintManagerUI& pm) {
  pm_ = &pm;
  auto* list = Find<CListUI>(pm_, L"lst_cameras");
  // The first rows hold controls, one cell per column; the others are text rows.
  for (int i = 0; i < kRows; ++i) {
    CDuiString number;
    number.Format(_T("%d"), i + 1);
    if (i < 3) {
      auto* row = new CListContainerElementUI;
      row->SetFixedHeight(30);
      row->Add(Cell(number));
      row->Add(Cell(CameraName(i)));
      row->Add(Cell(CameraIp(i)));
      auto* cell = new CHorizontalLayoutUI;
      cell->SetInset(RECT{8, 4, 0, 4});
      auto* preview = new CButtonUI;
      CDuiString name;
      name.Format(_T("btn_preview_%d"), i + 1);
      preview->SetName(name);
      preview->SetText(_T("预览"));
      preview->SetFixedWidth(52);
      preview->ApplyAttributeList(_T("font=\"3\" textcolor=\"#FF3DC4C4\" normalimage=\"file='gallery/btn_ghost.png' corner='6,6,6,6'\" ")
                                  _T("hotimage=\"file='gallery/btn_ghost_hot.png' corner='6,6,6,6'\""));
      cell->Add(preview);
      row->Add(cell);
      list->Add(row);
      continue;
    }
    auto* row = new CListTextElementUI;
    row->SetFixedHeight(30);
    // The row joins the list before its texts are set, because a DuiLib text row finds its columns
    // through the list that owns it.
    list->Add(row);
    row->SetText(0, number);
    row->SetText(1, CameraName(i));
    row->SetText(2, CameraIp(i));
    // Marks rows 4, 11, 18 and so on, counted from 1, as offline.
    row->SetText(3, i % 7 == 3 ? _T("离线") : _T("在线"));
  }
  CDuiString rows;
  rows.Format(_T("共 %d 行"), kRows);
  Find(pm_, L"lbl_rows")->SetText(rows);
  // Check expects this second row to have the selection colour, so the two must change together.
  list->SelectItem(1);

  auto* tree = Find<CTreeViewUI>(pm_, L"tree_cameras");
  // Runs on across floors and areas, so the box names cam_1, cam_2 and so on stay unique in the
  // window.
  int camera = 0;
  CTreeNodeUI* selected = nullptr;
  for (int a = 0; a < 4; ++a) {
    CTreeNodeUI* area = Node(kAreas[a], 0, L"tree_area.png");
    area->SetBkColor(0xFF1E3C3C);
    area->SetToolTip(kAreas[a]);
    tree->Add(area);
    for (int f = 1; f <= 4; ++f) {
      CDuiString text;
      text.Format(_T("第%d层"), f);
      CTreeNodeUI* floor = Node(text, 1, L"tree_floor.png");
      area->AddChildNode(floor);
      // A floor gets 4 to 7 cameras; area 0, floor 1 gets 5. The four floors of an area add up to
      // 22, which makes 88 in the tree. With at most 7 in a row out of 8 places, no place repeats
      // on a floor.
      for (int c = 0; c < 4 + (a + f) % 4; ++c, ++camera) {
        CTreeNodeUI* node = Node(CDuiString(kPlaces[(c + f) % 8]), 2, L"tree_camera.png");
        floor->AddChildNode(node);
        // A box floating over the node's right end marks the camera as playing.
        auto* box = new CCheckBoxUI;
        CDuiString name;
        name.Format(_T("cam_%d"), camera + 1);
        box->SetName(name);
        box->ApplyAttributeList(_T("float=\"true\" pos=\"-30,6,-10,26\" tooltip=\"播放\" ")
                                _T("normalimage=\"file='gallery/check.png' dest='2,2,18,18'\" ")
                                _T("selectedimage=\"file='gallery/check_sel.png' dest='2,2,18,18'\""));
        if (camera == 1) box->Selected(true, false);
        // The box sits in the node's inner horizontal layout, so the node is its grandparent. The
        // click handler in Notify climbs the same two steps to get the node's text.
        node->GetTreeNodeHoriz()->Add(box);
        if (camera == 2) selected = node;
      }
    }
  }
  // Collapses the whole tree first, then opens the first area and its first floor. Items are
  // numbered in one flat sequence, so index 1 is the floor just below area 0. The selected camera
  // lies on that floor and is therefore visible.
  tree->SetItemExpand(false, nullptr);
  tree->SetItemExpand(true, static_cast<CTreeNodeUI*>(tree->GetItemAt(0)));
  tree->SetItemExpand(true, static_cast<CTreeNodeUI*>(tree->GetItemAt(1)));
  if (selected) tree->SelectItem(tree->GetItemIndex(selected));

  auto* combo = Find<CComboUI>(pm_, L"cmb_area");
  for (const wchar_t* text : {L"全部区域", kAreas[0], kAreas[1], kAreas[2], kAreas[3]}) {
    auto* item = new CListLabelElementUI;
    item->SetText(text);
    item->SetToolTip(text);
    combo->Add(item);
  }
  combo->SelectItem(0);

  for (const wchar_t* name : {L"listHour", L"listMinute"}) {
    auto* times = Find<CListUI>(pm_, name);
    // An item's index equals the hour or minute it shows, which lets Notify print GetCurSel
    // directly as a time.
    int count = std::wcscmp(name, L"listHour") == 0 ? 24 : 60;
    for (int i = 0; i < count; ++i) {
      auto* item = new CListLabelElementUI;
      CDuiString text;
      text.Format(_T("%02d"), i);
      item->SetText(text);
      item->SetFixedHeight(26);
      times->Add(item);
    }
    // The count tells the lists apart here: the hours start at 08 and the minutes at 30.
    times->SelectItem(count == 24 ? 8 : 30);
  }
}

void ListsPage::SetStatus(const CDuiString& text) {
  // A skin without this label just shows no status.
  if (CControlUI* s = Find(pm_, L"lbl_status2")) s->SetText(text);
}

void ListsPage::ShowMenu(POINT screen, DWORD alignment) {
  CMenuWnd* menu = CMenuWnd::CreateMenu(_T("gallery_menu.xml"), screen, pm_, alignment);
  if (!menu) return;
  // The sound is on: the entry that would switch it on goes before the menu is used.
  menu->GetMenuUI()->RemoveAt(1);
}

bool ListsPage::Notify(TNotifyUI& msg) {
  // Nothing can be looked up before Init has run, so earlier notifications are left to others.
  if (!pm_ || !msg.pSender) return false;
  CDuiString name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && (name == _T("pg_basic") || name == _T("pg_lists"))) {
    Find<CTabLayoutUI>(pm_, L"pages")->SelectItem(name == _T("pg_lists") ? 1 : 0);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
    if (name == _T("lst_cameras")) {
      CDuiString text;
      text.Format(_T("选中第 %d 行"), static_cast<int>(msg.wParam) + 1);
      SetStatus(text);
    } else if (name == _T("cmb_area")) {
      SetStatus(_T("区域：") + static_cast<CComboUI*>(msg.pSender)->GetText());
    } else if (name == _T("listHour") || name == _T("listMinute")) {
      CDuiString time;
      // Reads both lists whichever one changed, so the label shows the full time: indexes 8 and 30
      // give 08:30.
      time.Format(_T("%02d:%02d"), Find<CListUI>(pm_, L"listHour")->GetCurSel(),
                  Find<CListUI>(pm_, L"listMinute")->GetCurSel());
      Find(pm_, L"lbl_time")->SetText(time);
    } else if (name == _T("tree_cameras")) {
      // The tree is itself a list, so the index in wParam counts nodes of every level in one
      // sequence.
      CControlUI* node = static_cast<CListUI*>(msg.pSender)->GetItemAt(static_cast<int>(msg.wParam));
      if (node) SetStatus(_T("树：") + node->GetText());
    } else {
      return false;
    }
    return true;
  }
  // A list item's parent is the list's inner body, and the list is one step above. The first
  // parent is tested for null before the second step is taken.
  if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && msg.pSender->GetParent() &&
      (msg.pSender->GetParent()->GetParent() == Find(pm_, L"listHour") ||
       msg.pSender->GetParent()->GetParent() == Find(pm_, L"listMinute"))) {
    SetStatus(_T("时间：") + Find(pm_, L"lbl_time")->GetText());
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE) {
    // GetInterface gives null for a sender that isn't a list item. The owner test then keeps out
    // items of the tree, the combo box and the time lists.
    auto* row = static_cast<IListItemUI*>(msg.pSender->GetInterface(DUI_CTR_LISTITEM));
    if (!row || row->GetOwner() != Find<CListUI>(pm_, L"lst_cameras")) return false;
    CDuiString text;
    text.Format(_T("打开第 %d 行"), row->GetIndex() + 1);
    SetStatus(text);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == _T("btn_menu")) {
      // GetPos is in client coordinates while ShowMenu takes screen ones, so the button's lower
      // left corner is converted first.
      RECT rc = msg.pSender->GetPos();
      POINT pt{rc.left, rc.bottom};
      ::ClientToScreen(pm_->GetPaintWindow(), &pt);
      ShowMenu(pt, eMenuAlignment_Left | eMenuAlignment_Top);
    } else if (name.Left(12) == _T("btn_preview_")) {
      // The prefix is 12 characters long, so what follows is the row number Init put there:
      // btn_preview_2 gives 2.
      SetStatus(_T("预览：第 ") + name.Mid(12) + _T(" 行"));
    } else if (name.Left(4) == _T("cam_")) {
      // The click comes before the box flips.
      bool playing = !static_cast<CCheckBoxUI*>(msg.pSender)->GetCheck();
      SetStatus(CDuiString(playing ? _T("播放：") : _T("停止：")) + msg.pSender->GetParent()->GetParent()->GetText());
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_MENU && name == _T("lst_cameras")) {
    // Right of and below the pointer; to the left near the right edge, upwards near the bottom.
    POINT pt;
    ::GetCursorPos(&pt);
    RECT work = win32::WorkArea();
    DWORD align = eMenuAlignment_Left | eMenuAlignment_Top;
    // Works on the flag values left 2, top 4, right 8 and bottom 16. Adding 6 turns left into
    // right (6 becomes 12), and adding 12 turns top into bottom (6 becomes 18); both together give
    // 24, right and bottom. The sums hold just because align starts as left and top.
    if (work.right - pt.x < 130) align += 6;
    if (work.bottom - pt.y < 190) align += 12;
    ShowMenu(pt, align);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == _T("dt_start")) {
    SetStatus(_T("日期：") + msg.pSender->GetText());
    return true;
  }
  return false;
}

bool ListsPage::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM) {
  if (uMsg != WM_MENUCLICK || !pm_) return false;
  // For this message wParam carries a pointer to the chosen command, so the message test must come
  // before the cast.
  const auto* cmd = reinterpret_cast<const MenuCmd*>(wParam);
  SetStatus(_T("菜单：") + cmd->szText);
  return true;
}

void ListsPage::OpenDropList() {
  if (auto* combo = Find<CComboUI>(pm_, L"cmb_area")) combo->Activate();
}

bool ListsPage::Check(const std::vector<uint32_t>& px, int width) {
  // Pixels are stored row by row without padding. There is no range check, so the rectangles
  // tested below must lie inside the picture.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * width + x]; };
  auto inked = [&](const RECT& r, uint32_t color) {
    int n = 0;
    // Counts pixels near the text colour. The wide tolerance of 60 also takes in part of the
    // blended edges of glyphs.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Near(at(x, y), color, 60);
    return n;
  };
  int failures = 0;
  auto expect = [&](bool ok, const char* what) {
    std::printf("check: %-40s %s\n", what, ok ? "ok" : "WRONG");
    failures += ok ? 0 : 1;
  };
  auto* list = Find<CListUI>(pm_, L"lst_cameras");
  RECT header = list->GetHeader()->GetPos();
  // Row 0 is an unselected even row, row 1 the one Init selects, and row 3 the first text row,
  // which is also odd. The list must still be scrolled to its top.
  RECT row0 = list->GetItemAt(0)->GetPos(), row1 = list->GetItemAt(1)->GetPos(), row3 = list->GetItemAt(3)->GetPos();
  expect(Near(at(header.left + 30, header.top + 3), 0x0F2222, 8), "list header");
  expect(Near(at(row1.left + 3, row1.top + 3), 0x2A6B6B, 8), "selected row");
  expect(Near(at(row0.left + 3, row0.top + 3), 0x1A3434, 8), "even row background");
  expect(Near(at(row3.left + 3, row3.top + 3), 0x112323, 8), "odd row shows the list");
  expect(inked(row3, 0xE6F0F0) > 40, "row text drawn in columns");
  auto* tree = Find<CTreeViewUI>(pm_, L"tree_cameras");
  RECT area = tree->GetItemAt(0)->GetPos();
  expect(Near(at(area.right - 12, area.top + 3), 0x1E3C3C, 8), "tree node background");
  expect(inked(area, 0xE6F0F0) > 30, "tree node text drawn");
  auto* combo = Find<CComboUI>(pm_, L"cmb_area");
  expect(inked(combo->GetPos(), 0xEFFFFF) > 20, "combo box text drawn");
  expect(inked(Find(pm_, L"dt_start")->GetPos(), 0xE6F0F0) > 20, "date text drawn");
  HWND drop = combo->GetDropWindow();
  // The drop list is a window of its own with screen coordinates. Subtracting the main window's
  // corner maps it into the picture: a list at 300,250 over a window at 100,50 is read at 200,200.
  RECT wr, dr;
  ::GetWindowRect(pm_->GetPaintWindow(), &wr);
  if (drop && ::GetWindowRect(drop, &dr)) {
    ::OffsetRect(&dr, -wr.left, -wr.top);
    expect(Near(at(dr.left + 6, dr.bottom - 4), 0x233D3D, 8), "drop list background");
    expect(Near(at(dr.left, (dr.top + dr.bottom) / 2), 0x3F6F6F, 8), "drop list border");
    // Compares a window offset with a client position, which agree when the client area starts at
    // the window's top edge.
    expect(dr.top == combo->GetPos().bottom, "drop list under the box");
  } else {
    expect(false, "drop list open");
  }
  return failures == 0;
}

void PaintOwnedPopups(cairo_surface_t* img, HWND top) {
  // Carries the owner in and the matches out through the callback's single LPARAM.
  struct Search {
    HWND top;
    std::vector<HWND> found;
  } search{top, {}};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Takes direct pop-ups of top; a window owned by another pop-up isn't collected.
        if (h != s->top && ::IsWindowVisible(h) && ::GetWindow(h, GW_OWNER) == s->top) s->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  RECT tr;
  ::GetWindowRect(top, &tr);
  cairo_t* cr = cairo_create(img);
  // Bottom-most first, so the top-most ends on top.
  for (auto it = search.found.rbegin(); it != search.found.rend(); ++it) {
    cairo_surface_t* popup = display::ComposeSurface(*it, true);
    if (!popup) continue;
    RECT r;
    ::GetWindowRect(*it, &r);
    cairo_set_source_surface(cr, popup, r.left - tr.left, r.top - tr.top);
    cairo_paint(cr);
    // The context keeps its own reference to its current source, so this one can be released right
    // after painting.
    cairo_surface_destroy(popup);
  }
  cairo_destroy(cr);
}

}  // namespace gallery

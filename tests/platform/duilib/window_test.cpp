// Windows built from skins: modal runs and their codes, the caption, a skin that cannot load,
// and the thread rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/duilib/chooser.h"
#include "platform/win32/text.h"
#include "platform/win32/timer.h"
#include "testing/support/TempDir.h"
#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;

// The 32 in the caption matches the height of the first row, so the title and closebtn both lie in
// the drag band, while the ok button's row starts right below it, at y = 32. The tests that
// hit-test or drag this window count on these sizes.
const wchar_t* kDialog = LR"(<Window size="300,200" caption="0,0,0,32">
  <VerticalLayout bkcolor="#FF1E3A3A">
    <HorizontalLayout height="32">
      <Label name="title" text="标题"/>
      <Button name="closebtn" width="32" text="X"/>
    </HorizontalLayout>
    <Button name="ok" text="确定" height="30"/>
    <Control/>
  </VerticalLayout>
</Window>)";

// Runs fn inside the window's modal loop, once the loop is running.
void During(HWND h, std::function<void()> fn) { win32::PostTask(h, std::move(fn)); }

// Each act runs as a task inside ShowModal, which blocks until something closes the window and
// then returns the code of that close. The cases differ only in who closes it: a button, the
// notify handler, another thread or the system menu.
TEST_F(KitTest, ModalRunEndsWithTheCodeOfClose) {
  struct Case {
    const char* what;
    std::function<void(SkinWindow&, HWND)> act;
    UINT code;
  } cases[] = {
      {"closebtn cancels", [](SkinWindow& w, HWND h) { Click(h, w.Find(L"closebtn")); }, IDCANCEL},
      {"Close(IDOK) from a click",
       [](SkinWindow& w, HWND h) {
         // The handler holds w by reference. That holds up because w outlives ShowModal, and the
         // handler is replaced by nothing else in the same case.
         w.onNotify = [&w](TNotifyUI& m) {
           if (m.sType == L"click" && m.pSender->GetName() == L"ok") w.Close(IDOK);
         };
         Click(h, w.Find(L"ok"));
       },
       IDOK},
      {"Escape first, then closebtn",
       [](SkinWindow& w, HWND h) {
         // Escape is expected to leave this dialog open, so the code that ends the run has to come
         // from the click after it.
         display::test::PressKey(VK_ESCAPE);
         EXPECT_TRUE(IsWindow(h));
         Click(h, w.Find(L"closebtn"));
       },
       IDCANCEL},
      {"Close(7) from another thread",
       [](SkinWindow& w, HWND) { std::thread([&w] { w.Close(7); }).join(); }, 7},
      {"system close", [](SkinWindow& w, HWND) { w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, 0},
  };
  for (Case& c : cases) {
    // A new window for each case, since the one before is gone once its modal run has ended.
    SkinWindow w(kDialog);
    HWND h = w.Open();
    ASSERT_NE(h, nullptr);
    // Posted before ShowModal is called, as nothing after that call runs until the window closes.
    // The references to c, w and h stay valid for the same reason.
    During(h, [&] { c.act(w, h); });
    EXPECT_EQ(w.ShowModal(), c.code) << c.what;
    EXPECT_FALSE(IsWindow(h)) << c.what;
  }
}

// A form in a modal dialog: Enter presses its default button wherever the focus is but in a
// multi-line edit, Escape its cancel button, else its close button, so the dialog answers with
// its own buttons' codes.
TEST_F(KitTest, DialogKeysPressTheDefaultAndTheCancelButton) {
  // The cancel button stands before the OK button, and the close button before both, so Enter
  // giving code 1 cannot come from simply pressing the first button found. The names also differ
  // in case, and the handler below compares them exactly.
  const wchar_t* kForm = LR"(<Window size="300,220">
    <VerticalLayout>
      <HorizontalLayout height="32"><Button name="btn_close" width="32" text="X"/></HorizontalLayout>
      <Edit name="name" height="30"/>
      <RichEdit name="note" height="50" multiline="true"/>
      <HorizontalLayout height="30"><Button name="btn_Cancel" text="取消"/><Button name="Btn_OK" text="确定"/></HorizontalLayout>
    </VerticalLayout>
  </Window>)";
  // Neither an OK nor a cancel button here, so Escape has only Btn_CloseDialog left to press,
  // which the handler turns into code 3.
  const wchar_t* kNoCancel = LR"(<Window size="300,120">
    <VerticalLayout><Button name="Btn_CloseDialog" height="30" text="X"/><Edit name="name" height="30"/></VerticalLayout>
  </Window>)";
  struct Case {
    const char* what;
    const wchar_t* skin;
    const wchar_t* focus;  // none: where the first drawing put it
    // Pressed in order, with the dialog expected to be open before each one. For Return then
    // Escape in the note, an Enter that pressed OK would fail that check at the second key and end
    // with 1 instead of 2.
    std::vector<UINT> keys;
    UINT code;
  } cases[] = {
      {"Enter in an edit", kForm, L"name", {VK_RETURN}, 1},
      {"Enter where the focus landed", kForm, nullptr, {VK_RETURN}, 1},
      {"Enter in a multi-line edit, then Escape", kForm, L"note", {VK_RETURN, VK_ESCAPE}, 2},
      {"Escape", kForm, L"name", {VK_ESCAPE}, 2},
      {"Escape without a cancel button", kNoCancel, L"name", {VK_ESCAPE}, 3},
  };
  // Declared outside the loop so that it outlives each dialog it owns.
  SkinWindow owner(kDialog);
  ASSERT_NE(owner.Open(), nullptr);
  for (const Case& c : cases) {
    SkinWindow w(c.skin);
    HWND h = w.Open(120, 120, owner.GetHWND());
    ASSERT_NE(h, nullptr) << c.what;
    // Codes 1, 2 and 3 stand for OK, cancel and any other button clicked. They differ from the 9
    // used when no key closed the dialog, so a wrong result tells which button was pressed.
    w.onNotify = [&w](TNotifyUI& m) {
      if (m.sType != L"click") return;
      const std::wstring name = m.pSender->GetName().str();
      w.Close(name == L"Btn_OK" ? 1 : name == L"btn_Cancel" ? 2 : 3);
    };
    During(h, [&w, h, &c] {
      // The first drawing sets the focus, so it must be over before the case moves the focus, or
      // before the case without a focus name relies on where it landed.
      display::test::PumpUntilIdle();
      if (c.focus) w.Find(c.focus)->SetFocus();
      for (UINT key : c.keys) {
        EXPECT_TRUE(IsWindow(h)) << c.what;
        display::test::PressKey(key);
        display::test::PumpUntilIdle();
      }
      // A key that pressed nothing leaves the dialog open: it ends without a code then.
      if (IsWindow(h)) w.Close(9);
    });
    EXPECT_EQ(w.ShowModal(), c.code) << c.what;
  }
}

// No task is posted here, so nothing could end a loop that started after all: a Close that was
// forgotten would leave the test hanging in ShowModal rather than failing.
TEST_F(KitTest, CloseBeforeTheModalRunEndsItAtOnce) {
  SkinWindow w(kDialog);
  w.Open();
  w.Close(IDOK);
  EXPECT_EQ(w.ShowModal(), static_cast<UINT>(IDOK));
}

TEST_F(KitTest, CaptionDragsTheWindowButNotThroughItsButtons) {
  SkinWindow w(kDialog);
  // Opened away from the screen's origin, so that mixing up window and screen coordinates would
  // show.
  HWND h = w.Open(100, 100);
  RECT before, after;
  GetWindowRect(h, &before);
  POINT title = CenterOf(w.Find(L"title"));
  // The hit test takes screen coordinates, while CenterOf gives a point within the window, hence
  // the window's corner is added. The title fills 300 - 32 = 268 pixels of the row, so its centre
  // (134, 16) becomes (234, 116) on the screen.
  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(before.left + title.x, before.top + title.y)), HTCAPTION);
  MouseDown(h, title);
  // The button is still down from MouseDown, which makes this move a drag. Both offsets differ, so
  // swapped axes would be noticed below.
  win32::input::MouseMove(POINT{before.left + title.x + 40, before.top + title.y + 25});
  display::test::PumpUntilIdle();
  // Released at the spot the drag reached, so the release itself adds no movement.
  win32::input::MouseButton(POINT{before.left + title.x + 40, before.top + title.y + 25}, win32::input::Button::Left,
                            false);
  display::test::PumpUntilIdle();
  GetWindowRect(h, &after);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 25);
  // The close button in the band is a button, and a click there closes instead.
  POINT close = CenterOf(w.Find(L"closebtn"));
  // Measured from the rectangle after the drag, since the window no longer stands where it was
  // opened.
  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(after.left + close.x, after.top + close.y)), HTCLIENT);
  // y = 60 is below the 32 pixel band but within the ok button's row, which spans 32 to 62.
  POINT below{title.x, 60};
  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(after.left + below.x, after.top + below.y)), HTCLIENT);
}

TEST_F(KitTest, SkinThatCannotLoadCallsTheHandlerInsteadOfExiting) {
  std::vector<std::wstring> failed;
  // The handler is static and so outlives this test's window. It refers to the local vector, which
  // is why it is taken out again before the vector goes away.
  WindowImplBase::SetSkinLoadFailureHandler([&](const CDuiString& skin) { failed.push_back(skin.str()); });
  SkinWindow w(L"missing/none.xml");
  EXPECT_EQ(w.Create(nullptr, L"x", WS_POPUP | WS_VISIBLE, 0), nullptr);
  WindowImplBase::SetSkinLoadFailureHandler(nullptr);
  // Comparing the whole list checks the path and also that the handler ran exactly once.
  EXPECT_EQ(failed, (std::vector<std::wstring>{L"missing/none.xml"}));
}

TEST_F(KitTest, RoundCornersShapeTheWindow) {
  SkinWindow w(LR"(<Window size="100,80" roundcorner="20,20"><Control bkcolor="#FFFFFFFF"/></Window>)");
  HWND h = w.Open();
  // GetWindowRgn copies into a region that already exists, so an empty one is made first. The copy
  // belongs to the test, which deletes it below.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(h, rgn), RGN_ERROR);
  // The corner pixel is cut off by the rounding, while the middle of the 100 by 80 window stays
  // inside.
  EXPECT_FALSE(PtInRegion(rgn, 0, 0));
  EXPECT_TRUE(PtInRegion(rgn, 50, 40));
  DeleteObject(rgn);
  EXPECT_EQ(display::test::PixelAt(h, 50, 40), 0xFFFFFFFFu);
}

TEST_F(KitTest, ControlsOfAWindowAreTouchedOnItsThreadOnly) {
  SkinWindow w(kDialog);
  w.Open();
  std::vector<std::string> faults;
  // The handler must be in place before the worker starts. Joining the worker before the list is
  // read makes its entries visible here without a lock.
  win32::SetThreadViolationHandler([&](const std::string& m) { faults.push_back(m); });
  std::thread([&] { w.Find(L"title")->SetText(L"from a worker"); }).join();
  win32::SetThreadViolationHandler(nullptr);
  // Stops the test here if nothing was reported, as the next line reads the first entry. That
  // entry must name SetText, so the worker's Find call may not be reported ahead of it.
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("SetText"), std::string::npos);
}

TEST_F(KitTest, TimersOfControlsRunOnTheClock) {
  SkinWindow w(kDialog);
  w.Open();
  CControlUI* title = w.Find(L"title");
  w.m_PaintManager.SetTimer(title, 5, 1000);
  // With a period of 1000 ms, the timer is due at 1000 and 2000 within these 2500 ms, and next at
  // 3000, which gives the two notes counted below.
  display::test::AdvanceClock(2500);
  int timers = 0;
  for (auto& n : w.notes)
    if (n.type == L"timer") {
      ++timers;
      EXPECT_EQ(n.wParam, 5u);
    }
  EXPECT_EQ(timers, 2);
  w.m_PaintManager.KillTimer(title, 5);
  // Takes the clock from 2500 to 4500, past 3000 and 4000, when a live timer would have fired
  // twice more. The notes pile up over the whole test, so the total must still be 2.
  display::test::AdvanceClock(2000);
  int after = 0;
  for (auto& n : w.notes) after += n.type == L"timer";
  EXPECT_EQ(after, 2);
}

}  // namespace

namespace {

// A button with a tooltip beside a plain control.
constexpr const wchar_t* kTipSkin = LR"(<Window size="300,100"><HorizontalLayout>
    <Button name="tip" width="100" text="?" tooltip="从录像主机的通道添加摄像头"/><Control name="plain"/>
  </HorizontalLayout></Window>)";

TEST_F(KitTest, TooltipShowsAfterThePointerRests) {
  SkinWindow w(kTipSkin);
  HWND h = w.Open();
  MouseMoveTo(h, CenterOf(w.Find(L"tip")));
  HWND tip = w.m_PaintManager.GetTooltipWindow();
  // Right after the move the tooltip window may not exist yet or may exist hidden; both count as
  // not shown.
  EXPECT_TRUE(tip == nullptr || !IsWindowVisible(tip));
  display::test::AdvanceClock(500);
  // Asked for again, because the window may have been created only while the clock moved.
  tip = w.m_PaintManager.GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT tr, wr;
  GetWindowRect(tip, &tr);
  GetWindowRect(h, &wr);
  EXPECT_GT(tr.top, wr.top + CenterOf(w.Find(L"tip")).y);  // below the pointer
  // Leaving for a control without a tooltip must hide the window at once, without moving the
  // clock.
  MouseMoveTo(h, CenterOf(w.Find(L"plain")));
  EXPECT_FALSE(IsWindowVisible(tip));
}

// A click that opens a modal dialog disables its window: the tooltip shown goes, and the pointer
// resting on over the button brings none over the dialog.
TEST_F(KitTest, NoTooltipShowsOverTheModalDialogAClickOpened) {
  SkinWindow w(kTipSkin);
  HWND h = w.Open();
  MouseMoveTo(h, CenterOf(w.Find(L"tip")));
  display::test::AdvanceClock(500);
  HWND tip = w.m_PaintManager.GetTooltipWindow();
  ASSERT_TRUE(tip && IsWindowVisible(tip));
  // Disabling the window is what a modal dialog does to its owner, so no real dialog is needed.
  EnableWindow(h, FALSE);
  EXPECT_FALSE(IsWindowVisible(tip));
  // The hover the pointer asked for before arrives while the dialog is up.
  PostMessageW(h, WM_MOUSEHOVER, 0, MAKELPARAM(CenterOf(w.Find(L"tip")).x, CenterOf(w.Find(L"tip")).y));
  display::test::PumpUntilIdle();
  EXPECT_FALSE(IsWindowVisible(tip));
  EnableWindow(h, TRUE);
}

// The tooltip of a box whose drop list or calendar is open would cover that list: while it is
// open the pointer resting on the box shows none.
TEST_F(KitTest, NoTooltipOverAnOpenListOrCalendar) {
  SkinWindow w(LR"(<Window size="400,100"><HorizontalLayout>
      <Combo name="hosts" width="150" height="30" tooltip="录像主机"><ListLabelElement text="一"/><ListLabelElement text="二"/></Combo>
      <DateTime name="day" width="150" height="30" tooltip="日期"/>
    </HorizontalLayout></Window>)");
  HWND h = w.Open();
  for (const wchar_t* name : {L"hosts", L"day"}) {
    CControlUI* box = w.Find(name);
    Click(h, box);
    // The two controls have separate IsDropped methods, so the name picks the class. Wrapping it
    // in a wstring compares the text, not the pointers.
    ASSERT_TRUE(name == std::wstring(L"hosts") ? w.Find<CComboUI>(name)->IsDropped()
                                              : w.Find<CDateTimeUI>(name)->IsDropped())
        << name;
    POINT rest = CenterOf(box);
    // Beside the centre but still well inside the 150 by 30 box, so the pointer really moves over
    // the same control.
    rest.x += 3;
    MouseMoveTo(h, rest);
    display::test::AdvanceClock(500);
    HWND tip = w.m_PaintManager.GetTooltipWindow();
    EXPECT_TRUE(tip == nullptr || !IsWindowVisible(tip)) << name;
    // Sent before the next box is clicked, so that this box's open list does not carry over into
    // the next case.
    display::test::PressKey(VK_ESCAPE);
    display::test::PumpUntilIdle();
  }
}

}  // namespace

namespace {

// Acts on the skinned box once it is up (from inside its modal run).
void OnBox(HWND anyWindow, std::function<void(HWND box, CPaintManagerUI* pm)> fn) {
  // The task runs after this function has returned, so the window and fn are captured by value.
  // Each retry copies them again.
  win32::PostTask(anyWindow, [anyWindow, fn] {
    HWND box = FindWindowW(L"SkinMessageBox", nullptr);
    if (!box) {
      OnBox(anyWindow, fn);  // not up yet: look again after the next messages
      return;
    }
    // Lets the box finish its pending messages, drawing included, before its controls are looked
    // up and clicked.
    display::test::PumpUntilIdle();
    fn(box, CPaintManagerUI::FromWindow(box));
  });
}

TEST_F(KitTest, MessageBoxesAreSkinWindows) {
  SkinWindow w(kDialog);
  HWND h = w.Open();
  // Switches MessageBoxW over for the whole process, not just for w, so it is switched back at the
  // end of the test.
  UseSkinnedMessageBoxes(true);
  struct Case {
    const char* what;
    UINT type;
    std::function<void(HWND, CPaintManagerUI*)> act;
    int answer;
  } cases[] = {
      {"Escape cancels", MB_OKCANCEL | MB_ICONQUESTION, [](HWND, CPaintManagerUI*) { display::test::PressKey(VK_ESCAPE); },
       IDCANCEL},
      {"Return presses the default button", MB_YESNO | MB_DEFBUTTON2,
       [](HWND, CPaintManagerUI*) { display::test::PressKey(VK_RETURN); }, IDNO},
      {"Yes/No needs a button",
       MB_YESNO | MB_ICONWARNING,
       [](HWND box, CPaintManagerUI* pm) {
         // Neither Escape nor the close button may answer a Yes/No box, so it must still be there
         // afterwards. The click that ends it goes to answer_6, the name being built from the
         // button's code: IDYES is 6.
         display::test::PressKey(VK_ESCAPE);
         Click(pm->GetPaintWindow(), pm->FindControl(L"closebtn"));
         EXPECT_TRUE(IsWindow(box));
         Click(box, pm->FindControl(L"answer_6"));
       },
       IDYES},
  };
  for (Case& c : cases) {
    // Posted first, because MessageBoxW returns only after the box has been answered.
    OnBox(h, c.act);
    EXPECT_EQ(MessageBoxW(h, L"确定要删除所选的摄像头吗？", L"提示", c.type), c.answer) << c.what;
    // A box left over would be found by the next case's OnBox and acted on in place of the new
    // one.
    EXPECT_EQ(FindWindowW(L"SkinMessageBox", nullptr), nullptr);
  }
  // A worker's box is shown by the window's thread; the worker waits for the answer.
  int answer = -1;
  OnBox(h, [](HWND box, CPaintManagerUI* pm) { Click(box, pm->FindControl(L"answer_1")); });
  std::thread worker([&] { answer = MessageBoxW(nullptr, L"回放失败！", L"", MB_OK); });
  // This thread has to keep handling messages, since the worker's box runs on it. Joining the
  // worker first would leave both threads waiting for each other.
  EXPECT_TRUE(display::test::PumpUntil([&] { return answer != -1; }));
  worker.join();
  EXPECT_EQ(answer, IDOK);
  UseSkinnedMessageBoxes(false);
}

// Acts on the chooser once it is up (from inside its modal run).
void OnChooser(HWND anyWindow, std::function<void(HWND box, CPaintManagerUI* pm)> fn) {
  // The same polling as OnBox: the task posts itself again until a chooser window exists, so it
  // may be started before the chooser is opened.
  win32::PostTask(anyWindow, [anyWindow, fn] {
    HWND box = FindWindowW(L"SkinChooser", nullptr);
    if (!box) {
      OnChooser(anyWindow, fn);
      return;
    }
    display::test::PumpUntilIdle();
    fn(box, CPaintManagerUI::FromWindow(box));
  });
}

// The texts of the chooser's entries, in order.
std::vector<std::wstring> Entries(CPaintManagerUI* pm) {
  std::vector<std::wstring> out;
  auto* list = static_cast<CContainerUI*>(pm->FindControl(L"entries"));
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetItemAt(i)->GetText().str());
  return out;
}

void ClickEntry(HWND box, CPaintManagerUI* pm, const std::wstring& text) {
  auto* list = static_cast<CContainerUI*>(pm->FindControl(L"entries"));
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->GetItemAt(i)->GetText().str() == text) {
      Click(box, list->GetItemAt(i));
      display::test::PumpUntilIdle();
      // Leaves the loop right after the click, as opening a folder refills the list and the index
      // would no longer fit it.
      return;
    }
  }
  // Marks the test as failed but does not stop it, so the caller's next steps still run and can
  // end the modal chooser.
  ADD_FAILURE() << "no entry " << win32::WideToUtf8(text);
}

void TypePath(HWND box, CPaintManagerUI* pm, const std::wstring& path) {
  Click(box, pm->FindControl(L"path"));
  // Selects the old path so that the typed one replaces it. Control is released before typing, or
  // the characters would arrive as shortcuts.
  display::test::KeyDown(VK_CONTROL);
  display::test::PressKey('A');
  display::test::KeyUp(VK_CONTROL);
  display::test::TypeText(path);
  display::test::PressKey(VK_RETURN);
  display::test::PumpUntilIdle();
}

TEST_F(KitTest, ChoosersAreSkinWindows) {
  testing_support::TempDir dir;
  const std::wstring root = dir.wpath();
  std::filesystem::create_directories(dir.file("照片/班级"));
  std::filesystem::create_directories(dir.file(".hidden"));
  // The upper-case JPG checks that the filter ignores case, the txt file that it leaves others
  // out, and d.jpg in the root is the file later typed by its bare name.
  for (const char* name : {"照片/a.JPG", "照片/b.png", "照片/c.txt", "d.jpg"}) std::ofstream(dir.file(name)) << "x";
  SkinWindow w(kDialog);
  HWND h = w.Open();
  UseSkinnedChoosers(true);

  win32::ChooserRequest folder;
  folder.initialFolder = root;
  win32::ChooserRequest photo;
  photo.kind = win32::ChooserRequest::Kind::OpenFile;
  photo.title = L"选择员工照片";
  photo.initialFolder = root;
  photo.filters = {{L"员工照片", L"*.jpg;*.png"}};
  struct Case {
    const char* what;
    // Cases share the two requests through pointers, and the loop fills in the owner before each
    // run.
    win32::ChooserRequest* request;
    std::function<void(HWND, CPaintManagerUI*)> act;
    bool chosen;
    std::wstring path;
  } cases[] = {
      {"a folder opened by a click, then up and down again", &folder,
       [&](HWND box, CPaintManagerUI* pm) {
         EXPECT_EQ(Entries(pm), (std::vector<std::wstring>{L"照片/"}));  // no hidden folder, no file
         ClickEntry(box, pm, L"照片/");
         EXPECT_EQ(pm->FindControl(L"path")->GetText().str(), root + L"/照片");
         Click(box, pm->FindControl(L"up"));
         ClickEntry(box, pm, L"照片/");
         ClickEntry(box, pm, L"班级/");
         Click(box, pm->FindControl(L"ok"));
       },
       true, root + L"/照片/班级"},
      {"a typed folder", &folder,
       [&](HWND box, CPaintManagerUI* pm) {
         // Typed with a slash at the end, yet the shown path and the answer are expected without
         // it.
         TypePath(box, pm, root + L"/照片/");
         TypePath(box, pm, root + L"/nowhere");  // nothing there: the shown folder stays
         EXPECT_EQ(pm->FindControl(L"path")->GetText().str(), root + L"/照片");
         Click(box, pm->FindControl(L"ok"));
       },
       true, root + L"/照片"},
      {"Escape cancels", &folder, [](HWND, CPaintManagerUI*) { display::test::PressKey(VK_ESCAPE); }, false, L""},
      {"the filter's files, a marked one chosen", &photo,
       [&](HWND box, CPaintManagerUI* pm) {
         EXPECT_EQ(pm->FindControl(L"caption")->GetText().str(), L"选择员工照片");
         ClickEntry(box, pm, L"照片/");
         // Folders are listed even under a file filter, and ahead of the files, so that one can
         // still go down into them.
         EXPECT_EQ(Entries(pm), (std::vector<std::wstring>{L"班级/", L"a.JPG", L"b.png"}));
         Click(box, pm->FindControl(L"ok"));  // nothing marked yet: the chooser stays
         EXPECT_TRUE(IsWindow(box));
         ClickEntry(box, pm, L"b.png");
         Click(box, pm->FindControl(L"ok"));
       },
       true, root + L"/照片/b.png"},
      {"a typed file", &photo, [&](HWND box, CPaintManagerUI* pm) { TypePath(box, pm, L"d.jpg"); }, true,
       root + L"/d.jpg"},
      {"the close button cancels", &photo,
       [](HWND box, CPaintManagerUI* pm) { Click(box, pm->FindControl(L"closebtn")); }, false, L""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.request->owner = h;
    OnChooser(h, c.act);
    const win32::ChooserAnswer answer = ShowSkinnedChooser(*c.request);
    EXPECT_EQ(answer.chosen, c.chosen);
    // A cancelled chooser must give no path at all, not one empty path.
    EXPECT_EQ(answer.paths, c.chosen ? std::vector<std::wstring>{c.path} : std::vector<std::wstring>{});
    EXPECT_EQ(FindWindowW(L"SkinChooser", nullptr), nullptr);
  }
  // The system's calls go through the kit's window.
  OnChooser(h, [](HWND box, CPaintManagerUI* pm) { Click(box, pm->FindControl(L"ok")); });
  BROWSEINFOW info;
  info.hwndOwner = h;
  LPITEMIDLIST item = SHBrowseForFolderW(&info);
  ASSERT_NE(item, nullptr);
  wchar_t path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(item, path));
  // The item list returned by SHBrowseForFolderW belongs to the caller, so it is freed once its
  // path has been read.
  ILFree(item);
  UseSkinnedChoosers(false);
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);  // cancelled without the kit
}

}  // namespace

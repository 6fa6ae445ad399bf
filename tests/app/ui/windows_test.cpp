// The shared small windows on their own: message box, toast, loading window.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "app/frame/Program.h"
#include "ui/windows/FrameHandlers.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "platform/display/test_api.h"
#include "platform/win32/input.h"
#include "platform/win32/choosers.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "tests/app/ui/UiDriver.h"

namespace {

using namespace DuiLib;

class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    apptest::LinkSkins(world);
    CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(world.programDir() + "/skin").c_str());
    helper = display::test::CreateWindowForTest(L"helper", RECT{0, 0, 10, 10});
  }

  apptest::World world;
  display::test::Session display;
  HWND helper = nullptr;
};

// Runs fn inside the next modal run (it is posted before the run starts).
void InModal(HWND helper, std::function<void(HWND box, CPaintManagerUI& pm)> fn) {
  win32::PostTask(helper, [fn] {
    HWND box = FindWindowW(nullptr, apptest::kMessageBoxTitle);
    ASSERT_NE(box, nullptr);
    fn(box, *CPaintManagerUI::FromWindow(box));
  });
}

RECT PaddingOf(CPaintManagerUI& pm) { return static_cast<CLabelUI*>(pm.FindControl(L"content"))->GetTextPadding(); }

TEST_F(WindowsTest, MessageBoxCaptionsAndAnswers) {
  // "提示": the skin's own caption, no warning sign; a short text sits lower.
  InModal(helper, [](HWND box, CPaintManagerUI& pm) {
    EXPECT_EQ(pm.FindControl(L"lb_caption")->GetText().str(), L"提示");
    EXPECT_FALSE(pm.FindControl(L"vl_warnning")->IsVisible());
    EXPECT_EQ(PaddingOf(pm).top, 16);
    EXPECT_TRUE(GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    pm.SendNotify(pm.FindControl(L"btn_ok"), DUI_MSGTYPE_CLICK);
  });
  CMessageBox ok(0);
  EXPECT_EQ(ok.Show(static_cast<HWND>(nullptr), L"已保存", L"提示"), 1);

  // "警告": shown in the caption with the warning sign; a long text starts higher. The system
  // menu's Close answers 0.
  InModal(helper, [](HWND box, CPaintManagerUI& pm) {
    EXPECT_EQ(pm.FindControl(L"lb_caption")->GetText().str(), L"警告");
    EXPECT_TRUE(pm.FindControl(L"vl_warnning")->IsVisible());
    EXPECT_EQ(PaddingOf(pm).top, 6);
    SendMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  CMessageBox warning(0);
  EXPECT_EQ(warning.Show(static_cast<HWND>(nullptr), L"该计划中包含您不具有编辑权限的摄像头，请联系超级管理员或学校管理员进行编辑!",
                         L"警告"),
            0);

  // A minimised owner comes back first; the close button answers 0.
  ShowWindow(helper, SW_MINIMIZE);
  InModal(helper, [this](HWND, CPaintManagerUI& pm) {
    EXPECT_FALSE(IsIconic(helper));
    pm.SendNotify(pm.FindControl(L"btn_close"), DUI_MSGTYPE_CLICK);
  });
  CMessageBox owned(1);
  EXPECT_EQ(owned.Show(helper, L"确定删除吗？", L"提示"), 0);
}

// Enter answers the highlighted 确定 wherever the focus landed when the box was drawn (on its
// close button), Escape answers 取消; the keys come the way a display gives them.
TEST_F(WindowsTest, MessageBoxKeysAnswerOkAndCancel) {
  const struct {
    UINT key;
    int answer;
  } cases[] = {{VK_RETURN, 1}, {VK_ESCAPE, 0}};
  for (const auto& c : cases) {
    CControlUI* focused = nullptr;
    InModal(helper, [&focused, key = c.key](HWND box, CPaintManagerUI& pm) {
      display::test::PumpUntilIdle();
      focused = pm.GetFocus();
      display::test::PressKey(key);
      // A key that answers nothing would leave the box open: 确定 ends it then, which neither
      // case expects of its key alone.
      win32::PostTask(box, [&pm] { pm.SendNotify(pm.FindControl(L"btn_ok"), DUI_MSGTYPE_CLICK); });
    });
    CMessageBox box(0);
    EXPECT_EQ(box.Show(helper, L"您确定要关闭程序吗？", L"提示"), c.answer) << c.key;
    ASSERT_NE(focused, nullptr);
  }
}

TEST_F(WindowsTest, CaptionBandDragsExceptOverButtons) {
  InModal(helper, [](HWND box, CPaintManagerUI& pm) {
    pm.UpdateLayout();
    auto hit = [&](POINT client) {
      ClientToScreen(box, &client);
      bool handled = false;
      return app::OnNcHitTest(pm, box, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y), handled);
    };
    const RECT close = pm.FindControl(L"btn_close")->GetPos();
    const RECT caption = pm.FindControl(L"lb_caption")->GetPos();
    EXPECT_EQ(hit(POINT{(close.left + close.right) / 2, (close.top + close.bottom) / 2}), HTCLIENT);
    EXPECT_EQ(hit(POINT{caption.left + 20, (caption.top + caption.bottom) / 2}), HTCAPTION);
    EXPECT_EQ(hit(POINT{caption.left + 20, 100}), HTCLIENT);  // below the band
    pm.SendNotify(pm.FindControl(L"btn_ok"), DUI_MSGTYPE_CLICK);
  });
  CMessageBox box(0);
  box.Show(static_cast<HWND>(nullptr), L"x", L"提示");
}

TEST_F(WindowsTest, ToastReplacesItsTextAndStaysWhileHovered) {
  PhotoFeedBackWindow toast;
  ASSERT_TRUE(toast.Create(GetDesktopWindow(), L"MyFeedBackWnd", 0x90880000, 0));
  toast.ShowWindow(false, false);
  FeedbackWindow = &toast;
  ShowFeedbackToast(L"摄像头正在加载", 3);
  display::test::AdvanceClock(2000);
  ShowFeedbackToast(L"摄像头正在加载，请加载完成后再进行退出...", 3);
  auto& pm = toast.m_PaintManager;
  EXPECT_EQ(pm.FindControl(L"lab_message")->GetText().str(), L"摄像头正在加载，请加载完成后再进行退出...");
  display::test::AdvanceClock(2000);  // 2 s into the second note's 3 s
  EXPECT_TRUE(IsWindowVisible(toast.GetHWND()));
  // The pointer on it keeps it up, a second at a time.
  display::test::MoveMouse(toast.GetHWND(), display::test::CenterOf(toast.GetHWND()));
  display::test::AdvanceClock(3000);
  EXPECT_TRUE(IsWindowVisible(toast.GetHWND()));
  win32::input::MouseMove(POINT{1900, 1000});
  display::test::PumpUntilIdle();
  display::test::AdvanceClock(1000);
  EXPECT_FALSE(IsWindowVisible(toast.GetHWND()));
  EXPECT_EQ(pm.FindControl(L"lab_message"), nullptr);
  FeedbackWindow = nullptr;
}

TEST_F(WindowsTest, ToastLeavesTheKeyboardWithTheWindowTheUserWorksIn) {
  PhotoFeedBackWindow toast;
  ASSERT_TRUE(toast.Create(GetDesktopWindow(), L"MyFeedBackWnd", 0x90880000, 0));
  toast.ShowWindow(false, false);
  FeedbackWindow = &toast;
  const HWND edit = display::test::CreateWindowForTest(L"edit", RECT{0, 0, 8, 8}, helper);
  SetActiveWindow(helper);
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  // A first note, a second while it shows, and a click on it.
  ShowFeedbackToast(L"已创建下载任务，请打开下载列表查看详情!", 3);
  EXPECT_TRUE(IsWindowVisible(toast.GetHWND()));
  ShowFeedbackToast(L"拍照成功", 3);
  display::test::Click(toast.GetHWND());
  display::test::PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(toast.GetHWND()));
  EXPECT_EQ(GetActiveWindow(), helper);
  EXPECT_EQ(GetFocus(), edit);
  FeedbackWindow = nullptr;
}

TEST_F(WindowsTest, LoadingWindowTimesOutWithTwoOrNever) {
  CLoadingGifNobackgroundWndUI timed(3000, 0, "资源加载中,请稍等...");
  ASSERT_TRUE(timed.Create(helper, L"LoadGift", 0x96C80000, 0x110));
  EXPECT_EQ(timed.m_PaintManager.FindControl(L"lab_context")->GetText().str(), L"资源加载中,请稍等...");
  win32::PostTask(helper, [] { display::test::AdvanceClock(3000); });
  EXPECT_EQ(timed.ShowModal(), 2u);

  CLoadingGifNobackgroundWndUI endless(0, 0, "");
  ASSERT_TRUE(endless.Create(helper, L"LoadGift", 0x96C80000, 0x110));
  const HWND window = endless.GetHWND();
  win32::PostTask(helper, [window] {
    display::test::AdvanceClock(20000);
    EXPECT_TRUE(IsWindow(window));
    // A worker ends it from its own thread.
    std::thread([window] { PostMessageW(window, WM_CLOSE, 5, 0); }).join();
  });
  EXPECT_EQ(endless.ShowModal(), 5u);
}

// Once the window titled `title` runs modally, clicks its `button`; `shown` says whether it was
// there (a window answered at once never is).
void AnswerWhenShown(HWND helper, const wchar_t* title, const wchar_t* button, bool* shown) {
  win32::PostTask(helper, [=] {
    HWND window = FindWindowW(nullptr, title);
    *shown = window != nullptr;
    if (window) {
      CPaintManagerUI& pm = *CPaintManagerUI::FromWindow(window);
      pm.SendNotify(pm.FindControl(button), DUI_MSGTYPE_CLICK);
    }
  });
}

TEST_F(WindowsTest, SystemBoxesAndChoosersWaitForTheUserOnlyOnADesktop) {
  // The recorded-video player's plain box ("回放失败！" is its caption, the text empty), and the
  // folder chooser of the base settings' save folders.
  const struct {
    const char* backend;
    bool drawn;
  } cases[] = {{"headless", false}, {"sdl", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backend);
    app::UseDesktopDialogs(c.backend);
    win32::TakeRecordedMessageBoxes();
    bool shown = false;
    AnswerWhenShown(helper, L"回放失败！", L"answer_1", &shown);
    EXPECT_EQ(MessageBoxW(helper, L"", L"回放失败！", MB_OK), IDOK);
    if (!c.drawn) display::test::PumpUntilIdle();  // the box answered at once; the look comes after
    EXPECT_EQ(shown, c.drawn);
    EXPECT_EQ(win32::TakeRecordedMessageBoxes().size(), c.drawn ? 0u : 1u);

    AnswerWhenShown(helper, L"从下面选文件夹目录:", L"ok", &shown);
    BROWSEINFOW info;
    info.lpszTitle = L"从下面选文件夹目录:";
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    if (!c.drawn) display::test::PumpUntilIdle();
    EXPECT_EQ(shown, c.drawn);
    EXPECT_EQ(item != nullptr, c.drawn);
    ILFree(item);
  }
}

}  // namespace

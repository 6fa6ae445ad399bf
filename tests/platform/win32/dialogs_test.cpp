#include <gtest/gtest.h>

#include "platform/win32/choosers.h"
#include "platform/win32/msgbox.h"

namespace {

// Installs a scripted chooser for one test and keeps the requests it saw.
struct ScriptedChooser {
  std::vector<win32::ChooserRequest> requests;
  win32::ChooserAnswer answer;
  ScriptedChooser() {
    win32::SetChooserHandler([this](const win32::ChooserRequest& r) {
      requests.push_back(r);
      return answer;
    });
  }
  ~ScriptedChooser() { win32::SetChooserHandler(nullptr); }
};

OPENFILENAMEW PhotoDialog(wchar_t* buf, DWORD size) {
  OPENFILENAMEW ofn;
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrTitle = L"选择员工照片";
  ofn.lpstrFilter = L"员工照片\0*.jpg\0*.png\0\0";
  ofn.lpstrFile = buf;
  ofn.nMaxFile = size;
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  return ofn;
}

}  // namespace

TEST(Choosers, WithoutAHandlerEveryChooserIsCancelled) {
  BROWSEINFOW bi;
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  wchar_t buf[64] = L"x";
  OPENFILENAMEW ofn = PhotoDialog(buf, 64);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(Choosers, FolderBrowserGivesThePathOrAnItemWithoutOne) {
  ScriptedChooser chooser;
  wchar_t display[MAX_PATH];
  BROWSEINFOW bi;
  bi.pszDisplayName = display;
  bi.lpszTitle = L"从下面选文件夹目录:";
  bi.ulFlags = BIF_RETURNFSANCESTORS;

  chooser.answer = {true, {L"/home/u/图片"}};
  LPITEMIDLIST item = SHBrowseForFolderW(&bi);
  ASSERT_NE(item, nullptr);
  wchar_t path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(item, path));
  EXPECT_EQ(std::wstring(path), L"/home/u/图片");
  EXPECT_EQ(std::wstring(display), L"图片");
  ILFree(item);
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, win32::ChooserRequest::Kind::Folder);
  EXPECT_EQ(chooser.requests[0].title, L"从下面选文件夹目录:");
  EXPECT_EQ(chooser.requests[0].flags, BIF_RETURNFSANCESTORS);

  chooser.answer = {true, {L""}};
  item = SHBrowseForFolderW(&bi);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(SHGetPathFromIDListW(item, path));
  EXPECT_EQ(std::wstring(path), L"");
  ILFree(item);

  chooser.answer = {};
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
}

TEST(Choosers, OpenFileFillsTheBufferAsTheCommonDialogDoes) {
  ScriptedChooser chooser;
  wchar_t buf[64];

  chooser.answer = {true, {L"/p/a.jpg"}};
  OPENFILENAMEW one = PhotoDialog(buf, 64);
  ASSERT_TRUE(GetOpenFileNameW(&one));
  EXPECT_EQ(std::wstring(buf), L"/p/a.jpg");
  EXPECT_EQ(one.nFileOffset, 3);
  EXPECT_EQ(one.nFileExtension, 5);
  // The filter list ends on a description: it has no pattern of its own.
  const auto& filters = chooser.requests[0].filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0], std::make_pair(std::wstring(L"员工照片"), std::wstring(L"*.jpg")));
  EXPECT_EQ(filters[1], std::make_pair(std::wstring(L"*.png"), std::wstring()));
  EXPECT_TRUE(chooser.requests[0].multiple);

  chooser.answer = {true, {L"/p/a.jpg", L"/p/b.png"}};
  OPENFILENAMEW many = PhotoDialog(buf, 64);
  ASSERT_TRUE(GetOpenFileNameW(&many));
  EXPECT_EQ(std::wstring(buf, 16), std::wstring(L"/p\0a.jpg\0b.png\0\0", 16));
  EXPECT_EQ(many.nFileOffset, 3);

  OPENFILENAMEW small = PhotoDialog(buf, 8);
  EXPECT_FALSE(GetOpenFileNameW(&small));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(buf[0], static_cast<wchar_t>(16));

  chooser.answer = {true, {L"/p/a.jpg", L"/q/b.png"}};
  OPENFILENAMEW apart = PhotoDialog(buf, 64);
  EXPECT_FALSE(GetOpenFileNameW(&apart));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);

  OPENFILENAMEW wrongSize = PhotoDialog(buf, 64);
  wrongSize.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&wrongSize));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST(MessageBox, HeadlessBoxesAreRecordedAndAnsweredFromTheScriptThenByDefault) {
  win32::TakeRecordedMessageBoxes();
  win32::ScriptMessageBoxAnswers({IDCANCEL});
  EXPECT_EQ(MessageBoxW(nullptr, L"您确定要关闭程序吗？", L"提示", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"again", L"提示", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"播放失败！请重试！", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"q", L"", MB_YESNO | MB_DEFBUTTON2), IDNO);
  const auto boxes = win32::TakeRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, L"您确定要关闭程序吗？");
  EXPECT_EQ(boxes[0].caption, L"提示");
  EXPECT_EQ(boxes[2].caption, L"错误");
  EXPECT_EQ(boxes[3].type, MB_YESNO | MB_DEFBUTTON2);
  EXPECT_TRUE(win32::TakeRecordedMessageBoxes().empty());
}

TEST(MessageBox, AnInstalledHandlerShowsTheBoxAndGivesTheAnswer) {
  std::vector<std::wstring> shown;
  win32::SetMessageBoxHandler([&](const win32::MessageBoxCall& c) {
    shown.push_back(c.text);
    return IDYES;
  });
  EXPECT_EQ(MessageBoxW(nullptr, L"shown", L"t", MB_YESNO), IDYES);
  win32::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(shown, std::vector<std::wstring>{L"shown"});
  EXPECT_TRUE(win32::TakeRecordedMessageBoxes().empty());
}

TEST(MessageBox, DefaultButtons) {
  const struct {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first is the default
  };
  for (const auto& c : cases) EXPECT_EQ(win32::DefaultMessageBoxAnswer(c.type), c.answer) << c.type;
}

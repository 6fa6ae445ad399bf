// Text entry through injected keys, text and input-method composition.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
namespace t = display::test;

const wchar_t* kForm = LR"(<Window size="400,300">
  <VerticalLayout inset="10,10,10,10" childpadding="8">
    <Edit name="name" height="30" bkcolor="#FF102020" textcolor="#FFFFFFFF"/>
    <Edit name="pin" height="30" password="true" maxchar="6" numberonly="true"/>
    <Edit name="ro" height="30" readonly="true" text="只读"/>
    <RichEdit name="memo" height="80" vscrollbar="true"/>
    <RichEdit name="line" height="30" wantreturn="false"/>
    <Control/>
  </VerticalLayout>
</Window>)";

int Count(const SkinWindow& w, const wchar_t* type, const wchar_t* sender) {
  int n = 0;
  for (auto& x : w.notes) n += x.type == type && x.sender == sender;
  return n;
}

TEST_F(KitTest, ChineseTextThroughTheInputMethod) {
  SkinWindow w(kForm);
  HWND h = w.Open();
  auto* edit = w.Find<CEditUI>(L"name");
  Click(h, edit);
  ASSERT_EQ(w.m_PaintManager.GetFocus(), edit);
  t::Compose(L"zhong", 5);
  EXPECT_EQ(edit->GetCompositionText(), L"zhong");
  EXPECT_EQ(edit->GetText(), L"");
  t::Compose(L"中文", 2);
  t::TypeText(L"中文");  // committed
  EXPECT_EQ(edit->GetText(), L"中文");
  EXPECT_EQ(edit->GetCompositionText(), L"");
  t::TypeText(L"abc");
  EXPECT_EQ(edit->GetText(), L"中文abc");
  EXPECT_EQ(Count(w, L"textchanged", L"name"), 5);
  t::PressKey(VK_RETURN);
  EXPECT_EQ(Count(w, L"return", L"name"), 1);
  // Setting the text from code tells nobody.
  edit->SetText(L"新");
  EXPECT_EQ(Count(w, L"textchanged", L"name"), 5);
}

TEST_F(KitTest, KeysMoveTheCaretSelectAndEdit) {
  SkinWindow w(kForm);
  HWND h = w.Open();
  auto* edit = w.Find<CEditUI>(L"name");
  Click(h, edit);
  t::TypeText(L"hello world");
  t::PressKey(VK_LEFT);
  t::PressKey(VK_BACK);  // removes the "l" of "world"
  EXPECT_EQ(edit->GetText(), L"hello word");
  t::KeyDown(VK_SHIFT);
  t::PressKey(VK_HOME);
  t::KeyUp(VK_SHIFT);
  long a = 0, b = 0;
  edit->GetSel(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 9);
  t::TypeText(L"X");  // replaces the selection
  EXPECT_EQ(edit->GetText(), L"Xd");
  // Select all, copy, paste at the end.
  t::KeyDown(VK_CONTROL);
  t::PressKey('A');
  t::PressKey('C');
  t::KeyUp(VK_CONTROL);
  t::PressKey(VK_END);
  t::KeyDown(VK_CONTROL);
  t::PressKey('V');
  t::KeyUp(VK_CONTROL);
  EXPECT_EQ(edit->GetText(), L"XdXd");
  t::PressKey(VK_HOME);
  t::PressKey(VK_DELETE);
  EXPECT_EQ(edit->GetText(), L"dXd");
  // A click puts the caret where it lands: far right is the end.
  POINT right{edit->GetPos().right - 3, CenterOf(edit).y};
  t::Click(h, right);
  EXPECT_EQ(edit->GetCaretPos(), 3);
  POINT left{edit->GetPos().left + 2, CenterOf(edit).y};
  t::Click(h, left);
  EXPECT_EQ(edit->GetCaretPos(), 0);
}

TEST_F(KitTest, EditRulesLimitWhatIsTyped) {
  SkinWindow w(kForm);
  HWND h = w.Open();
  auto* pin = w.Find<CEditUI>(L"pin");
  Click(h, pin);
  t::TypeText(L"12a3b45678");
  // Digits only, at most six; the text is kept, the screen shows the password character.
  EXPECT_EQ(pin->GetText(), L"123456");
  auto* ro = w.Find<CEditUI>(L"ro");
  Click(h, ro);
  t::TypeText(L"x");
  t::PressKey(VK_BACK);
  EXPECT_EQ(ro->GetText(), L"只读");
  EXPECT_EQ(Count(w, L"textchanged", L"ro"), 0);
  // Tab moves on to the next control that takes keys.
  t::PressKey(VK_TAB);
  EXPECT_EQ(w.m_PaintManager.GetFocus(), w.Find(L"memo"));
}

TEST_F(KitTest, RichEditLinesAndReturn) {
  SkinWindow w(kForm);
  HWND h = w.Open();
  auto* memo = w.Find<CRichEditUI>(L"memo");
  Click(h, memo);
  t::TypeText(L"第一行");
  t::PressKey(VK_RETURN);
  t::TypeText(L"second");
  EXPECT_EQ(memo->GetText(), L"第一行\nsecond");
  EXPECT_EQ(Count(w, L"return", L"memo"), 0);
  t::PressKey(VK_UP);
  EXPECT_LE(memo->GetCaretPos(), 3);
  t::PressKey(VK_END);
  EXPECT_EQ(memo->GetCaretPos(), 3);
  // Enough lines scroll the text so the caret stays in view.
  t::PressKey(VK_DOWN);
  t::PressKey(VK_END);
  for (int i = 0; i < 8; ++i) {
    t::PressKey(VK_RETURN);
    t::TypeText(L"x");
  }
  EXPECT_GT(memo->GetScrollPos().cy, 0);
  EXPECT_EQ(memo->GetLineCount(), 10);

  auto* line = w.Find<CRichEditUI>(L"line");
  Click(h, line);
  t::TypeText(L"查找");
  t::PressKey(VK_RETURN);
  EXPECT_EQ(line->GetText(), L"查找");
  EXPECT_EQ(Count(w, L"return", L"line"), 1);
}

}  // namespace

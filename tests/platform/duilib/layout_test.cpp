// Skins into control trees, and where the layouts put the controls.
#include <gtest/gtest.h>

#include "testing/support/TempDir.h"
#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

RECT Rc(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

TEST_F(KitTest, VerticalAndHorizontalLayoutsPlaceTheirChildren) {
  SkinWindow w(LR"(<Window size="400,300">
    <VerticalLayout inset="10,10,10,10" childpadding="5">
      <Control name="fixed" height="50" padding="0,0,20,0"/>
      <Control name="stretch"/>
      <Label name="label" text="标签"/>
      <HorizontalLayout name="row" height="40" childpadding="4">
        <Control name="w60" width="60"/>
        <Control name="fill"/>
        <Control name="narrow" width="30" height="20"/>
      </HorizontalLayout>
      <Control name="capped" maxheight="10"/>
    </VerticalLayout>
  </Window>)");
  w.Open();
  int labelH = w.m_PaintManager.GetDefaultFontInfo()->iHeight + 4;
  EXPECT_EQ(w.Find(L"fixed")->GetPos(), Rc(10, 10, 370, 60));
  // The label takes a line of its font; the stretching controls share what is left.
  EXPECT_EQ(w.Find(L"label")->GetHeight(), labelH);
  int left = 280 - 50 - labelH - 40 - 4 * 5;
  // "capped" stretches but stops at its maximum; "stretch" gets the even share it was given.
  EXPECT_EQ(w.Find(L"capped")->GetHeight(), 10);
  EXPECT_EQ(w.Find(L"stretch")->GetHeight(), left / 2);
  EXPECT_EQ(w.Find(L"row")->GetPos().right, 390);
  EXPECT_EQ(w.Find(L"w60")->GetPos().right - w.Find(L"w60")->GetPos().left, 60);
  EXPECT_EQ(w.Find(L"fill")->GetPos().left, 10 + 60 + 4);
  EXPECT_EQ(w.Find(L"fill")->GetPos().right, 390 - 30 - 4);
  EXPECT_EQ(w.Find(L"narrow")->GetHeight(), 20);
  EXPECT_EQ(w.Find(L"narrow")->GetPos().top, w.Find(L"row")->GetPos().top);
}

TEST_F(KitTest, FloatControlsUseTheirPosFromEitherEdge) {
  SkinWindow w(LR"(<Window size="300,200">
    <VerticalLayout>
      <Button name="tl" float="true" pos="10,20,60,40"/>
      <Button name="br" float="true" pos="-50,-30,-10,-10"/>
    </VerticalLayout>
  </Window>)");
  w.Open();
  EXPECT_EQ(w.Find(L"tl")->GetPos(), Rc(10, 20, 60, 40));
  EXPECT_EQ(w.Find(L"br")->GetPos(), Rc(250, 170, 290, 190));
}

TEST_F(KitTest, TileLayoutFillsRowsOfCells) {
  SkinWindow w(LR"(<Window size="320,300">
    <TileLayout name="tiles" columns="3" childpadding="10">
      <Control name="t0" height="40"/><Control name="t1"/><Control name="t2"/>
      <Control name="t3" height="25"/>
    </TileLayout>
  </Window>)");
  w.Open();
  // Three cells of (320 - 2*10) / 3 = 100 across; a row is as tall as its tallest child.
  EXPECT_EQ(w.Find(L"t1")->GetPos(), Rc(110, 0, 210, 40));
  EXPECT_EQ(w.Find(L"t3")->GetPos(), Rc(0, 50, 100, 75));
  static_cast<CTileLayoutUI*>(w.Find(L"tiles"))->SetColumns(4);
  w.m_PaintManager.UpdateLayout();
  EXPECT_EQ(w.Find(L"t3")->GetPos().top, 0);
}

TEST_F(KitTest, TabsSwitchByOptions) {
  SkinWindow w(LR"(<Window size="300,200">
    <VerticalLayout>
      <HorizontalLayout height="30">
        <Option name="tab0" group="tabs" selected="true" text="一"/>
        <Option name="tab1" group="tabs" text="二"/>
      </HorizontalLayout>
      <TabLayout name="pages" selectedid="0">
        <Button name="page0" text="page 0"/>
        <Button name="page1" text="page 1"/>
      </TabLayout>
    </VerticalLayout>
  </Window>)");
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"selectchanged")
      w.Find<CTabLayoutUI>(L"pages")->SelectItem(m.pSender->GetName() == L"tab1" ? 1 : 0);
  };
  HWND h = w.Open();
  auto* pages = w.Find<CTabLayoutUI>(L"pages");
  EXPECT_TRUE(w.Find(L"page0")->IsVisible());
  EXPECT_FALSE(w.Find(L"page1")->IsVisible());
  Click(h, w.Find(L"tab1"));
  EXPECT_EQ(pages->GetCurSel(), 1);
  EXPECT_FALSE(w.Find(L"page0")->IsVisible());
  ASSERT_TRUE(w.Find(L"page1")->IsVisible());
  const auto& tabNote = w.notes.back();
  EXPECT_EQ(tabNote.type, L"BtnUp");
  bool sawTabSelect = false;
  for (auto& n : w.notes)
    if (n.type == L"tabselect") {
      sawTabSelect = true;
      EXPECT_EQ(n.wParam, 1u);
      EXPECT_EQ(n.lParam, 0);
    }
  EXPECT_TRUE(sawTabSelect);
  // The page now shown takes the clicks where the other one was.
  w.notes.clear();
  Click(h, w.Find(L"page1"));
  EXPECT_EQ(w.Types(L"page1"), (Types{L"BtnDown", L"click", L"BtnUp"}));
}

// A control class registered with the factory, as other parts of the kit register theirs.
class Badge : public CLabelUI {
 public:
  LPCTSTR GetClass() const override { return _T("BadgeUI"); }
};

TEST_F(KitTest, BuilderResourcesIncludesAndClassSources) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("skin/parts/row.xml"),
                             R"(<HorizontalLayout height="20"><Button name="inc" text="内"/></HorizontalLayout>)");
  testing_support::WriteFile(dir.file("skin/main.xml"), R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,240" caption="0,0,0,30" roundcorner="6,6" mininfo="200,100">
  <Font id="3" name="WenQuanYi Micro Hei" size="20" bold="true"/>
  <Default name="Button" value="textcolor=&quot;#FFFFFFFF&quot; height=&quot;28&quot;"/>
  <VerticalLayout>
    <Button name="def"/>
    <Button name="own" height="35" font="3"/>
    <Include source="parts/row.xml" count="2"/>
    <Badge name="badge"/>
    <Mystery name="skipped"><Button name="inside"/></Mystery>
    <Custom name="custom"/>
  </VerticalLayout>
</Window>)");
  CControlFactory::RegisterControl(L"Badge", [] { return new Badge; });
  CPaintManagerUI::SetResourcePath(CDuiString(dir.wpath() + L"/skin"));
  SkinWindow w(L"main.xml");
  w.onCreateControl = [](LPCTSTR cls) -> CControlUI* {
    return std::wstring(cls) == L"Custom" ? new CContainerUI : nullptr;
  };
  HWND h = w.Open();
  ASSERT_NE(h, nullptr);
  RECT wr;
  GetWindowRect(h, &wr);
  EXPECT_EQ(wr.right - wr.left, 320);
  EXPECT_EQ(w.m_PaintManager.GetCaptionRect().bottom, 30);
  EXPECT_EQ(w.m_PaintManager.GetRoundCorner().cx, 6);
  EXPECT_EQ(w.Find<CButtonUI>(L"def")->GetTextColor(), 0xFFFFFFFFu);
  EXPECT_EQ(w.Find(L"def")->GetHeight(), 28);
  EXPECT_EQ(w.Find(L"own")->GetHeight(), 35);
  EXPECT_EQ(w.m_PaintManager.GetFontInfo(3)->iSize, 20);
  EXPECT_TRUE(w.m_PaintManager.GetFontInfo(3)->bBold);
  // Both included rows exist; the name finds the first.
  auto* firstInc = w.Find(L"inc");
  ASSERT_NE(firstInc, nullptr);
  EXPECT_EQ(w.m_PaintManager.FindSubControlsByClass(w.m_PaintManager.GetRoot(), L"ButtonUI")->GetSize(), 4);
  ASSERT_NE(w.Find(L"badge"), nullptr);
  EXPECT_STREQ(w.Find(L"badge")->GetClass(), L"BadgeUI");
  EXPECT_EQ(w.Find(L"skipped"), nullptr);
  EXPECT_EQ(w.Find(L"inside"), nullptr);
  EXPECT_STREQ(w.Find(L"custom")->GetClass(), L"ContainerUI");
  CPaintManagerUI::SetResourcePath(L"");
}

TEST_F(KitTest, BuilderReportsUnreadableSkins) {
  struct Case {
    const wchar_t* xml;
    bool built;
  } cases[] = {
      {L"<Window><VerticalLayout></Window>", false},  // not well formed
      {L"<Window size=\"10,10\"></Window>", false},    // no control
      {L"<Window><Nothing/></Window>", false},          // nothing the kit knows
      {L"<Label text=\"bare\"/>", true},                // a control without <Window>
  };
  for (const Case& c : cases) {
    CDialogBuilder b;
    CControlUI* root = b.Create(c.xml);
    EXPECT_EQ(root != nullptr, c.built) << std::string(c.xml, c.xml + wcslen(c.xml));
    delete root;
  }
  CDialogBuilder b;
  EXPECT_EQ(b.Create(L"<Window><VerticalLayout></Window>"), nullptr);
  EXPECT_FALSE(b.GetLastErrorMessage().IsEmpty());
  EXPECT_EQ(b.Create(L"no-such-skin.xml"), nullptr);
  EXPECT_FALSE(b.GetLastErrorMessage().IsEmpty());
}

TEST_F(KitTest, SkinsThatIncludeThemselvesStop) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("self.xml"),
                             R"(<VerticalLayout><Button/><Include source="self.xml" count="2"/></VerticalLayout>)");
  CPaintManagerUI::SetResourcePath(CDuiString(dir.wpath()));
  CDialogBuilder b;
  CControlUI* root = b.Create(L"self.xml");
  CPaintManagerUI::SetResourcePath(L"");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(b.GetLastErrorMessage().IsEmpty());
  delete root;
}

TEST_F(KitTest, AttributesByTable) {
  auto* label = new CLabelUI;
  label->ApplyAttributeList(
      LR"(name="l" text="文字" align="right" endellipsis="true" textpadding="1,2,3,4" textcolor="#096BCBC" )"
      LR"(userdata="42" tooltip='提示' visible="false" padding="5,6,7,8")");
  EXPECT_EQ(label->GetName(), L"l");
  EXPECT_EQ(label->GetText(), L"文字");
  EXPECT_TRUE(label->GetTextStyle() & DT_RIGHT);
  EXPECT_TRUE(label->GetTextStyle() & DT_END_ELLIPSIS);
  EXPECT_TRUE(label->GetTextStyle() & DT_SINGLELINE);
  EXPECT_EQ(label->GetTextPadding(), Rc(1, 2, 3, 4));
  EXPECT_EQ(label->GetTextColor(), 0x0096BCBCu);
  EXPECT_EQ(label->GetUserData(), L"42");
  EXPECT_EQ(label->GetToolTip(), L"提示");
  EXPECT_FALSE(label->IsVisible());
  EXPECT_EQ(label->GetPadding(), Rc(5, 6, 7, 8));
  label->SetAttribute(L"algin", L"center");  // unknown names are ignored
  EXPECT_TRUE(label->GetTextStyle() & DT_RIGHT);
  delete label;

  struct ColorCase {
    const wchar_t* text;
    DWORD value;
  } colors[] = {{L"#FFFFFFFF", 0xFFFFFFFF}, {L"#FFFFFF", 0x00FFFFFF}, {L"#096BCBC", 0x0096BCBC},
                {L"0x96BCBC", 0x0096BCBC}, {L"0xffffffff", 0xFFFFFFFF}, {L"#FF233D3D", 0xFF233D3D}};
  for (const auto& c : colors) EXPECT_EQ(CRenderEngine::ParseColor(c.text), c.value) << c.value;
  DWORD none = 7;
  EXPECT_FALSE(CRenderEngine::ParseColor(L"#zz", &none));
  EXPECT_EQ(none, 7u);
}

}  // namespace

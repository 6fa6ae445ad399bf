// The rows of the settings page's tables: cells per header column, the cell helpers, the
// refused insert and the queued "dbclick".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "ui/forms/ListRows.h"

namespace {

using namespace DuiLib;

// Opens a real window holding two lists, one with five header columns and one with no header, and
// runs the row and cell helpers against them. The helpers give the controls they put in cells a
// name, and the tests find them again by that name through the paint manager. The window records
// its notifications, which lets the last test judge their order and senders. Tests pump the
// message queue before they read positions or judge clicks.
class TableWindow : public WindowImplBase {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> told;  // (type, sender name)

  CListUI* List(const wchar_t* name) { return static_cast<CListUI*>(m_PaintManager.FindControl(name)); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"TableWindow"; }
  CDuiString GetSkinFile() override {
    return L"<Window size=\"800,400\"><VerticalLayout>"
           L"<List name=\"five\" height=\"300\"><ListHeader height=\"30\">"
           L"<ListHeaderItem width=\"100\"/><ListHeaderItem width=\"100\"/><ListHeaderItem width=\"100\"/>"
           L"<ListHeaderItem width=\"100\"/><ListHeaderItem width=\"100\"/></ListHeader></List>"
           L"<List name=\"bare\"/>"
           L"</VerticalLayout></Window>";
  }
  // Records without calling the base class. A null sender and an unnamed one both end up as an
  // empty name.
  void Notify(TNotifyUI& msg) override {
    told.emplace_back(msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : L"");
  }
};

class ListRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.Create(nullptr, L"table", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 400);
    display::test::PumpUntilIdle();
  }
  // Declared before the window, so the session exists before the window is built and outlives it
  // on teardown.
  display::test::Session display;
  TableWindow table;
};

CContainerUI* RowAt(CListUI* list, int i) { return static_cast<CContainerUI*>(list->GetItemAt(i)); }

TEST_F(ListRowsTest, RowsHaveACellPerHeaderColumnAndRefuseIndicesPastTheEnd) {
  CListUI* five = table.List(L"five");
  CListUI* bare = table.List(L"bare");
  EXPECT_EQ(ListAddRow(five, 0), 0);
  EXPECT_EQ(ListAddRow(five, 1), 1);
  // Two rows exist, so index 2 would append; 3 would leave a gap and gets -1, with the count still
  // 2.
  EXPECT_EQ(ListAddRow(five, 3), -1);
  EXPECT_EQ(five->GetCount(), 2);
  EXPECT_EQ(RowAt(five, 0)->GetCount(), 5);
  EXPECT_EQ(RowAt(five, 0)->GetFixedHeight(), 60);

  EXPECT_EQ(ListAddRow(bare, 0), 0);
  EXPECT_EQ(RowAt(bare, 0)->GetCount(), 0);
  // Row 0 exists here but has no cells, so even column 0 is out of range.
  ListSetCellText(bare, 0, 1, L"x", L"nothing", L"#FFFFFF");
  ListSetIdCell(bare, 0, L"7", L"nothing");
  ListSetCellText(five, 5, 1, L"x", L"nothing", L"#FFFFFF");  // no such row
  ListSetCellText(five, 0, 5, L"x", L"nothing", L"#FFFFFF");  // no such column
  // All four calls above used this one name, so a single lookup shows that none of them left a
  // control behind.
  EXPECT_EQ(table.m_PaintManager.FindControl(L"nothing"), nullptr);
}

TEST_F(ListRowsTest, CellsCarryTheirLabelsAndButtons) {
  CListUI* five = table.List(L"five");
  ASSERT_EQ(ListAddRow(five, 0), 0);
  ListSetIdCell(five, 0, L"101", L"list-id");
  ListSetCellText(five, 0, 1, L"一食堂后厨", L"list-name", L"0x96BCBC");
  // Column 4 is the last of five. 22 and 24 are the width and height; the string starts with the
  // left and top offsets, 10 and 22.
  ListSetCellButton(five, 0, 4, 22, 24, L"10,22,0,0", L"btn_edit", L"hot.png", L"normal.png", L"编辑", L"101");
  display::test::PumpUntilIdle();

  auto* id = static_cast<CLabelUI*>(table.m_PaintManager.FindControl(L"list-id"));
  auto* name = static_cast<CLabelUI*>(table.m_PaintManager.FindControl(L"list-name"));
  auto* button = static_cast<CButtonUI*>(table.m_PaintManager.FindControl(L"btn_edit"));
  ASSERT_TRUE(id && name && button);
  EXPECT_EQ(id->GetParent(), RowAt(five, 0)->GetItemAt(0));
  // The identifier cell sets no tooltip, while a text cell repeats its text there.
  EXPECT_EQ(id->GetToolTip().str(), L"");
  EXPECT_EQ(name->GetText().str(), L"一食堂后厨");
  EXPECT_EQ(name->GetToolTip().str(), L"一食堂后厨");
  EXPECT_EQ(name->GetParent(), RowAt(five, 0)->GetItemAt(1));
  EXPECT_EQ(static_cast<CContainerUI*>(RowAt(five, 0)->GetItemAt(1))->GetInset().top, 1);
  // The helper takes no pushed image: the hot one serves for both states.
  EXPECT_EQ(std::wstring(button->GetPushedImage()), std::wstring(button->GetHotImage()));
  EXPECT_EQ(std::wstring(button->GetHotImage()), L"hot.png");
  EXPECT_EQ(button->GetUserData().str(), L"101");
  // Given its size first, the button keeps it at the position inside its cell.
  const RECT cell = RowAt(five, 0)->GetItemAt(4)->GetPos();
  const RECT pos = button->GetPos();
  EXPECT_EQ(pos.left - cell.left, 10);
  EXPECT_EQ(pos.top - cell.top, 22);
  EXPECT_EQ(pos.right - pos.left, 22);
  EXPECT_EQ(pos.bottom - pos.top, 24);
}

TEST_F(ListRowsTest, ADoubleClickIsToldLastFromTheControlClicked) {
  CListUI* five = table.List(L"five");
  ASSERT_EQ(ListAddRow(five, 0), 0);
  ListSetCellText(five, 0, 2, L"摄像头", L"list-name", L"#FFFFFF");
  display::test::PumpUntilIdle();
  const RECT r = table.m_PaintManager.FindControl(L"list-name")->GetPos();
  // Drops what creation and layout reported, leaving the click's own notifications.
  table.told.clear();
  display::test::DoubleClick(table.GetHWND(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  display::test::PumpUntilIdle();
  ASSERT_FALSE(table.told.empty());
  EXPECT_EQ(table.told.back(), std::make_pair(std::wstring(L"dbclick"), std::wstring(L"list-name")));
  int dbclicks = 0;
  for (const auto& t : table.told) dbclicks += t.first == L"dbclick";
  EXPECT_EQ(dbclicks, 1);
  // Since "dbclick" is the last entry, this one must have come earlier; its sender is recorded
  // with an empty name, unlike the label's.
  EXPECT_NE(std::find(table.told.begin(), table.told.end(), std::make_pair(std::wstring(L"itemdbclick"), std::wstring())),
            table.told.end());
}

}  // namespace

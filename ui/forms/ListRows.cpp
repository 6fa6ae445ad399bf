/*
 * Builds table rows and puts labels and buttons into their cells, addressed by row and column.
 * ListAddRow makes the cells from the header's column count, so the header must be complete before
 * a row is added, and the row must exist before its cells are filled. The cell helpers all go
 * through Cell and do nothing when it finds no cell. They append to a cell and never clear it, so
 * filling the same cell twice leaves two controls in it.
 */
#include "ui/forms/ListRows.h"

using namespace DuiLib;

namespace {

constexpr int kRowHeight = 60;
constexpr const wchar_t* kCellInset = L"0,1,1,1";

// The cell at row and column, given its inset; nullptr when either does not exist.
CContainerUI* Cell(CListUI* list, int row, int column) {
  if (!list) return nullptr;
  auto* item = list->GetItemAt(row);
  // GetInterface answers null for a control that is not a container, so the cast is made only on a
  // real container pointer and the chain ends in nullptr otherwise.
  auto* rowControl = item ? static_cast<CContainerUI*>(item->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  auto* cellControl = rowControl ? rowControl->GetItemAt(column) : nullptr;
  auto* cell = cellControl ? static_cast<CContainerUI*>(cellControl->GetInterface(DUI_CTR_CONTAINER)) : nullptr;
  if (cell) cell->SetAttribute(L"inset", kCellInset);
  return cell;
}

void PutLabel(CListUI* list, int row, int column, const std::wstring& text, const std::wstring& name,
              const wchar_t* font, const std::wstring& color, bool tooltip) {
  CContainerUI* cell = Cell(list, row, column);
  // Tested before the label is created, so a missing cell leaves no label without an owner.
  if (!cell) return;
  auto* label = new CLabelUI;
  label->SetText(text.c_str());
  label->SetAttribute(L"endellipsis", L"true");
  label->SetAttribute(L"align", L"center");
  label->SetAttribute(L"font", font);
  label->SetAttribute(L"textcolor", color.c_str());
  label->SetName(name.c_str());
  if (tooltip) label->SetToolTip(text.c_str());
  cell->Add(label);
}

}  // namespace

// The notification is queued, so the window handles it after the base class has finished with this
// event; a handler that rebuilds the list does not destroy the row in the middle of the call.
void CListContainerElementUIEx::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_DBLCLICK && m_pManager) {
    m_pManager->SendNotify(event.pSender, L"dbclick", 0, 0, true);
  }
  CListContainerElementUI::DoEvent(event);
}

int ListAddRow(CListUI* list, int index) {
  if (!list) return -1;
  auto* row = new CListContainerElementUIEx;
  row->SetFixedHeight(kRowHeight);
  // A list without a header gets a row with no cells, and the cell helpers then find nothing to
  // fill.
  const int columns = list->GetHeader() ? list->GetHeader()->GetCount() : 0;
  for (int i = 0; i < columns; ++i) row->Add(new CHorizontalLayoutUI);
  // The list owns the row only once AddAt succeeds; a refused row still belongs to this function.
  if (!list->AddAt(row, index)) {
    delete row;  // its cells with it
    return -1;
  }
  return index;
}

void ListSetCellText(CListUI* list, int row, int column, const std::wstring& text, const std::wstring& name,
                     const std::wstring& color) {
  PutLabel(list, row, column, text, name, L"7", color, true);
}

void ListSetIdCell(CListUI* list, int row, const std::wstring& text, const std::wstring& name) {
  PutLabel(list, row, 0, text, name, L"2", L"#ffffffff", false);
}

void ListSetCellButton(CListUI* list, int row, int column, int width, int height, const std::wstring& position,
                       const std::wstring& name, const std::wstring& hotImage, const std::wstring& normalImage,
                       const std::wstring& tooltip, const std::wstring& userData) {
  CContainerUI* cell = Cell(list, row, column);
  if (!cell) return;
  auto* button = new CButtonUI;
  button->SetFixedWidth(width);
  button->SetFixedHeight(height);
  // A floating control is left out of the cell's horizontal layout, so its own position applies.
  button->SetFloat(true);
  button->SetAttribute(L"name", name.c_str());
  button->SetAttribute(L"pos", position.c_str());
  button->SetAttribute(L"hotimage", hotImage.c_str());
  button->SetAttribute(L"normalimage", normalImage.c_str());
  button->SetAttribute(L"pushedimage", hotImage.c_str());
  button->SetAttribute(L"textcolor", L"#FFFFFFFF");
  button->SetToolTip(tooltip.c_str());
  button->SetAttribute(L"font", L"10");
  button->SetUserData(userData.c_str());
  cell->Add(button);
}

// Cells beyond the header are dropped without an error: with four columns the identifier takes
// column 0, three cells take 1 to 3, and a fourth finds no column 4. The returned index does not
// show this.
int ListAddTextRow(CListUI* list, int index, const std::wstring& id, const std::wstring& idName,
                   std::initializer_list<ListCell> cells) {
  if (ListAddRow(list, index) < 0) return -1;
  ListSetIdCell(list, index, id, idName);
  int column = 1;
  for (const ListCell& cell : cells) ListSetCellText(list, index, column++, cell.text, cell.name, cell.color);
  return index;
}

// The combo must exist, as it is used unchecked. Without userData the item's user data is left
// unset.
void AddComboItem(CComboUI* combo, const std::wstring& text, const std::wstring& userData) {
  auto* item = new CListLabelElementUI;
  item->SetAttribute(L"text", text.c_str());
  item->SetToolTip(text.c_str());
  if (!userData.empty()) item->SetUserData(userData.c_str());
  item->SetAttribute(L"align", L"center");
  item->SetAttribute(L"textcolor", L"#EFFFFF");
  combo->Add(item);
}

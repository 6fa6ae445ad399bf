// The rows of the settings page's tables, and the items of its floor combos. A table's skin holds only its header; rows are made
// here, one horizontal layout (a cell) per header column, and the cell helpers put one label or
// button into a cell. A double click on a row also reaches the window as a queued "dbclick"
// notification from the control that was clicked.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/duilib/UIlib.h"

class CListContainerElementUIEx : public DuiLib::CListContainerElementUI {
 public:
  void DoEvent(DuiLib::TEventUI& event) override;
};

// Inserts a row of 60 pixels with one cell per header column at `index`; returns the index, or
// -1 (and no row is left behind) when the list refuses the index.
int ListAddRow(DuiLib::CListUI* list, int index);
// A centred label with the text as tooltip, in the cell at row and column. Nothing when the row
// or the cell does not exist. `color` is a colour text as the skins write it.
void ListSetCellText(DuiLib::CListUI* list, int row, int column, const std::wstring& text, const std::wstring& name,
                     const std::wstring& color);
// The record's identifier in column 0: a small white label without tooltip.
void ListSetIdCell(DuiLib::CListUI* list, int row, const std::wstring& text, const std::wstring& name);
// A floating button at `position` ("l,t,r,b" in the cell) whose pushed look is its hot image;
// `userData` carries the record's key to the click handler.
void ListSetCellButton(DuiLib::CListUI* list, int row, int column, int width, int height, const std::wstring& position,
                       const std::wstring& name, const std::wstring& hotImage, const std::wstring& normalImage,
                       const std::wstring& tooltip, const std::wstring& userData);

// One text cell of a row: its label's name, text and colour.
struct ListCell {
  const wchar_t* name;
  std::wstring text;
  const wchar_t* color;
};
// A row at `index` with the identifier in column 0 and the cells in the columns from 1; the
// row's index, or -1 when the list refuses it.
int ListAddTextRow(DuiLib::CListUI* list, int index, const std::wstring& id, const std::wstring& idName,
                   std::initializer_list<ListCell> cells);

// Appends a centred item to a combo box with its text as tooltip (floors, areas, recorders);
// `userData` names what the item stands for.
void AddComboItem(DuiLib::CComboUI* combo, const std::wstring& text, const std::wstring& userData = std::wstring());

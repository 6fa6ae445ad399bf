// Laid-out text for the edit controls: measuring, caret positions, hit testing and drawing with
// selection and composition marks. Internal to the kit (pango stays in the .cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/duilib/base.h"

namespace DuiLib {

class TextLayout {
 public:
  // wrapWidth > 0 wraps lines at that width; otherwise lines break only at "\n".
  TextLayout(CPaintManagerUI* pm, int font, const std::wstring& text, int wrapWidth);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  SIZE Size() const;
  // The caret's box before character `index` (x, top, 1 wide, line height), layout coordinates.
  RECT CaretRect(int index) const;
  // The character index nearest to a point in layout coordinates.
  int HitTest(int x, int y) const;
  int LineCount() const;
  int LineOf(int index) const;
  // The index on `line` nearest to x.
  int IndexAt(int line, int x) const;
  int LineStart(int line) const;
  int LineEnd(int line) const;  // before the line break
  int LineHeight() const;

  struct Marks {
    int selStart = 0, selEnd = 0;  // selection [start, end)
    DWORD selBk = 0, selText = 0;
    int underlineStart = 0, underlineEnd = 0;  // composition
  };
  // Draws at (x, y) in the DC's coordinates.
  void Draw(HDC hDC, int x, int y, DWORD color, const Marks& marks) const;

 private:
  int ByteOf(int index) const;
  int IndexOfByte(int byte) const;

  void* m_layout = nullptr;  // PangoLayout
  std::vector<int> m_byteOf;  // character index -> byte offset (one extra for the end)
};

}  // namespace DuiLib

// Small vector shapes the kit draws where a skin gives no picture: arrows, check marks,
// boxes. Internal to the kit.
#pragma once

#include "platform/duilib/base.h"

namespace DuiLib::glyph {

enum class Direction { Up, Down, Left, Right };

// A filled triangle of the given size (its base), centred in rc, pointing in one direction.
void Triangle(HDC hDC, const RECT& rc, int size, Direction dir, DWORD color);
// An open chevron ("v"), centred in rc, lines of width 1.5.
void Chevron(HDC hDC, const RECT& rc, int size, Direction dir, DWORD color);
// A tick mark filling rc.
void Tick(HDC hDC, const RECT& rc, DWORD color, double width = 2.0);
// A square of side size centred in rc: filled with fill (alpha 0: none), outlined with line.
RECT Box(HDC hDC, const RECT& rc, int size, DWORD fill, DWORD line, int radius = 2);
// A line from one point to another.
void Line(HDC hDC, double x0, double y0, double x1, double y1, DWORD color, double width = 1.0);

}  // namespace DuiLib::glyph

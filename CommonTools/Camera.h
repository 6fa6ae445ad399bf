// Camera brand names and the cells of a split-screen wall.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace CommonTools {

// Brand codes shared by the whole program.
enum CameraBrand : int { kBrandDahua = 1, kBrandHikvision = 2, kBrandShuoguang = 3, kBrandMuchuan = 4, kBrandHuawei = 5 };

// 1 "大华", 2 "海康", 3 "朔光", 4 "暮川", 5 "华为"; any other code "未知".
std::wstring BrandName(int brand);

// Cell `index` (from 1) of an n x n wall in a client area of width x height pixels, with
// margins of 20 left and right, 70 on top and gaps of 20 between columns, 14 between rows.
RECT CalcGridCellRect(int index, int width, int height, int n);
// The same numbering with one-pixel gaps and a one-pixel margin top and left (full screen).
RECT CalcGridCellRectTight(int index, int width, int height, int n);

}  // namespace CommonTools

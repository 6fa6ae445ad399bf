#include "CommonTools/Camera.h"

namespace CommonTools {

std::wstring BrandName(int brand) {
  switch (brand) {
    case kBrandDahua: return L"大华";
    case kBrandHikvision: return L"海康";
    case kBrandShuoguang: return L"朔光";
    case kBrandMuchuan: return L"暮川";
    case kBrandHuawei: return L"华为";
    default: return L"未知";
  }
}

namespace {

// Column and row (both from 1) of a cell; the row and column are 16-bit values.
void CellPosition(int index, int n, int* column, int* row) {
  const int rem = index % n;
  *column = static_cast<short>(rem == 0 ? n : rem);
  *row = static_cast<short>(index / n + (rem != 0 ? 1 : 0));
}

}  // namespace

RECT CalcGridCellRect(int index, int width, int height, int n) {
  RECT r;
  if (n <= 0) return r;
  const int w = (width - 20 * n - 20) / n;
  const int h = (height - 14 * n - 66) / n;
  int c = 0, row = 0;
  CellPosition(index, n, &c, &row);
  r.left = (c - 1) * (w + 20) + 20;
  r.top = (row - 1) * (h + 14) + 70;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

RECT CalcGridCellRectTight(int index, int width, int height, int n) {
  RECT r;
  if (n <= 0) return r;
  const int w = (width - 2 * n + 2) / n;
  const int h = (height - 2 * n + 2) / n;
  int c = 0, row = 0;
  CellPosition(index, n, &c, &row);
  r.left = (c - 1) * (w + 1) + 1;
  r.top = (row - 1) * (h + 1) + 1;
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

}  // namespace CommonTools

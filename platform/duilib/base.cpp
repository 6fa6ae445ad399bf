#include "platform/duilib/base.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace DuiLib {

// ---- CDuiString ------------------------------------------------------------------------------

CDuiString::CDuiString(LPCTSTR lpsz, int nLen) { Assign(lpsz, nLen); }

TCHAR CDuiString::GetAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetLength()) return 0;
  return m_s[static_cast<size_t>(nIndex)];
}

void CDuiString::Assign(LPCTSTR pstr, int nLength) {
  if (!pstr) {
    m_s.clear();
    return;
  }
  if (nLength < 0) {
    m_s.assign(pstr);
  } else {
    // Never reads past a terminator inside the first nLength characters.
    size_t n = 0;
    while (n < static_cast<size_t>(nLength) && pstr[n]) ++n;
    m_s.assign(pstr, n);
  }
}

void CDuiString::SetAt(int nIndex, TCHAR ch) {
  if (nIndex >= 0 && nIndex < GetLength()) m_s[static_cast<size_t>(nIndex)] = ch;
}

const CDuiString& CDuiString::operator=(LPCTSTR pstr) {
  Assign(pstr);
  return *this;
}

const CDuiString& CDuiString::operator=(const TCHAR ch) {
  m_s.assign(1, ch);
  return *this;
}

CDuiString CDuiString::operator+(const CDuiString& src) const { return CDuiString(m_s + src.m_s); }

CDuiString CDuiString::operator+(LPCTSTR pstr) const {
  CDuiString r(*this);
  r.Append(pstr);
  return r;
}

const CDuiString& CDuiString::operator+=(const CDuiString& src) {
  m_s += src.m_s;
  return *this;
}

const CDuiString& CDuiString::operator+=(LPCTSTR pstr) {
  Append(pstr);
  return *this;
}

const CDuiString& CDuiString::operator+=(const TCHAR ch) {
  m_s += ch;
  return *this;
}

int CDuiString::Compare(LPCTSTR pstr) const { return std::wcscmp(m_s.c_str(), pstr ? pstr : L""); }

int CDuiString::CompareNoCase(LPCTSTR pstr) const {
  return ::wcscasecmp(m_s.c_str(), pstr ? pstr : L"");
}

void CDuiString::MakeUpper() {
  for (auto& c : m_s) c = static_cast<wchar_t>(std::towupper(c));
}

void CDuiString::MakeLower() {
  for (auto& c : m_s) c = static_cast<wchar_t>(std::towlower(c));
}

CDuiString CDuiString::Left(int nLength) const {
  if (nLength < 0) nLength = 0;
  return CDuiString(m_s.substr(0, static_cast<size_t>(nLength)));
}

CDuiString CDuiString::Mid(int iPos, int nLength) const {
  if (iPos < 0) iPos = 0;
  if (iPos >= GetLength()) return CDuiString();
  if (nLength < 0) return CDuiString(m_s.substr(static_cast<size_t>(iPos)));
  return CDuiString(m_s.substr(static_cast<size_t>(iPos), static_cast<size_t>(nLength)));
}

CDuiString CDuiString::Right(int nLength) const {
  int n = GetLength();
  if (nLength < 0) nLength = 0;
  if (nLength > n) nLength = n;
  return CDuiString(m_s.substr(static_cast<size_t>(n - nLength)));
}

int CDuiString::Find(TCHAR ch, int iPos) const {
  if (iPos < 0 || iPos > GetLength()) return -1;
  size_t p = m_s.find(ch, static_cast<size_t>(iPos));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Find(LPCTSTR pstr, int iPos) const {
  if (!pstr || iPos < 0 || iPos > GetLength()) return -1;
  size_t p = m_s.find(pstr, static_cast<size_t>(iPos));
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::ReverseFind(TCHAR ch) const {
  size_t p = m_s.rfind(ch);
  return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CDuiString::Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo) {
  if (!pstrFrom || !*pstrFrom) return 0;
  std::wstring from(pstrFrom), to(pstrTo ? pstrTo : L"");
  int count = 0;
  size_t pos = 0;
  while ((pos = m_s.find(from, pos)) != std::wstring::npos) {
    m_s.replace(pos, from.size(), to);
    pos += to.size();
    ++count;
  }
  return count;
}

void CDuiString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && std::iswspace(m_s[i])) ++i;
  m_s.erase(0, i);
}

void CDuiString::TrimRight() {
  while (!m_s.empty() && std::iswspace(m_s.back())) m_s.pop_back();
}

void CDuiString::Trim() {
  TrimRight();
  TrimLeft();
}

std::wstring TranslateWideFormat(LPCTSTR format) {
  std::wstring out;
  if (!format) return out;
  for (const wchar_t* p = format; *p;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    // Flags, width, precision.
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
    // Length modifiers; Windows' I64 and I32.
    bool longMod = false, narrowMod = false;
    for (;;) {
      if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        out += L"ll";
        p += 3;
      } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3;
      } else if (*p == L'I') {
        out += L'z';
        ++p;
      } else if (*p == L'l' || *p == L'w') {
        longMod = true;
        out += L'l';
        ++p;
      } else if (*p == L'h') {
        narrowMod = true;
        ++p;
      } else if (*p == L'L' || *p == L'q' || *p == L'j' || *p == L'z' || *p == L't') {
        out += *p++;
      } else {
        break;
      }
    }
    wchar_t c = *p;
    if (!c) break;
    ++p;
    if (c == L's' || c == L'c') {
      // Wide by default; "h" asks for a narrow argument.
      if (!longMod && !narrowMod) out += L'l';
      out += c;
    } else if (c == L'S' || c == L'C') {
      out += static_cast<wchar_t>(c == L'S' ? L's' : L'c');
    } else {
      if (narrowMod) out += L'h';
      out += c;
    }
  }
  return out;
}

int CDuiString::FormatV(LPCTSTR pstrFormat, va_list args) {
  std::wstring fmt = TranslateWideFormat(pstrFormat);
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(buf.data(), buf.size(), fmt.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      m_s.assign(buf.data(), static_cast<size_t>(n));
      return n;
    }
    // vswprintf reports a short buffer and an encoding error alike; stop at a sane size.
    if (buf.size() >= (1u << 20)) {
      m_s.clear();
      return -1;
    }
    buf.resize(buf.size() * 4);
  }
}

int CDuiString::Format(LPCTSTR pstrFormat, ...) {
  va_list args;
  va_start(args, pstrFormat);
  int n = FormatV(pstrFormat, args);
  va_end(args);
  return n;
}

int CDuiString::SmallFormat(LPCTSTR pstrFormat, ...) {
  va_list args;
  va_start(args, pstrFormat);
  int n = FormatV(pstrFormat, args);
  va_end(args);
  return n;
}

// ---- CDuiRect --------------------------------------------------------------------------------

void CDuiRect::Join(const RECT& rc) {
  if (rc.left < left) left = rc.left;
  if (rc.top < top) top = rc.top;
  if (rc.right > right) right = rc.right;
  if (rc.bottom > bottom) bottom = rc.bottom;
}

void CDuiRect::ResetOffset() { ::OffsetRect(this, -left, -top); }

void CDuiRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

void CDuiRect::Offset(int cx, int cy) { ::OffsetRect(this, cx, cy); }

void CDuiRect::Inflate(int cx, int cy) { ::InflateRect(this, cx, cy); }

void CDuiRect::Deflate(int cx, int cy) { ::InflateRect(this, -cx, -cy); }

void CDuiRect::Union(CDuiRect& rc) { ::UnionRect(this, this, &rc); }

// ---- CStdPtrArray ----------------------------------------------------------------------------

CStdPtrArray::CStdPtrArray(int iPreallocSize) {
  if (iPreallocSize > 0) m_items.reserve(static_cast<size_t>(iPreallocSize));
}

int CStdPtrArray::Find(LPVOID p) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i] == p) return static_cast<int>(i);
  return -1;
}

bool CStdPtrArray::Add(LPVOID pData) {
  m_items.push_back(pData);
  return true;
}

bool CStdPtrArray::SetAt(int iIndex, LPVOID pData) {
  if (iIndex < 0 || iIndex >= GetSize()) return false;
  m_items[static_cast<size_t>(iIndex)] = pData;
  return true;
}

bool CStdPtrArray::InsertAt(int iIndex, LPVOID pData) {
  if (iIndex == GetSize()) return Add(pData);
  if (iIndex < 0 || iIndex > GetSize()) return false;
  m_items.insert(m_items.begin() + iIndex, pData);
  return true;
}

bool CStdPtrArray::Remove(int iIndex) {
  if (iIndex < 0 || iIndex >= GetSize()) return false;
  m_items.erase(m_items.begin() + iIndex);
  return true;
}

LPVOID CStdPtrArray::GetAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetSize()) return nullptr;
  return m_items[static_cast<size_t>(iIndex)];
}

}  // namespace DuiLib

#include "platform/sdk/excel/workbook.h"

#include <tinyxml2.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/com/variant.h"
#include "platform/sdk/excel/limits.h"
#include "platform/sdk/excel/zip.h"
#include "platform/win32/text.h"

namespace excel {
namespace {

using tinyxml2::XMLElement;

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Element and attribute names compare without their namespace prefix.
std::string_view Local(const char* name) {
  std::string_view n(name ? name : "");
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

XMLElement* Child(XMLElement* parent, std::string_view name) {
  for (XMLElement* e = parent ? parent->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    if (Local(e->Name()) == name) return e;
  }
  return nullptr;
}

const char* Attribute(const XMLElement* e, std::string_view name, bool prefixed = false) {
  for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    const std::string_view full(a->Name());
    if (Local(a->Name()) == name && (full.find(':') != std::string_view::npos) == prefixed) return a->Value();
  }
  return nullptr;
}

bool Parse(tinyxml2::XMLDocument* doc, std::string_view xml, const char* what, std::string* error) {
  if (doc->Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    return Fail(error, std::string(what) + ": XML error: " + (doc->ErrorStr() ? doc->ErrorStr() : "unknown"));
  }
  if (doc->RootElement() == nullptr) return Fail(error, std::string(what) + ": no root element");
  return true;
}

// All text below an element, in document order (rich-text runs joined; phonetic runs, which
// repeat the reading of the text, left out).
void CollectText(const XMLElement* e, std::string* out) {
  for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling()) {
    if (const tinyxml2::XMLText* t = n->ToText()) {
      out->append(t->Value());
    } else if (const XMLElement* c = n->ToElement()) {
      if (Local(c->Name()) != "rPh" && Local(c->Name()) != "phoneticPr") CollectText(c, out);
    }
  }
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Workbook texts escape characters XML cannot carry as "_xHHHH_" (UTF-16 code units).
std::wstring DecodeEscapes(const std::wstring& s) {
  if (s.find(L"_x") == std::wstring::npos) return s;
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == L'_' && i + 6 < s.size() && s[i + 1] == L'x' && s[i + 6] == L'_') {
      int v = 0;
      bool hex = true;
      for (size_t k = 2; k < 6; ++k) {
        const int h = HexValue(s[i + k]);
        if (h < 0) hex = false;
        v = v * 16 + h;
      }
      if (hex) {
        if (v >= 0xDC00 && v <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
          out.back() = static_cast<wchar_t>(0x10000 + ((out.back() - 0xD800) << 10) + (v - 0xDC00));
        } else {
          out.push_back(static_cast<wchar_t>(v));
        }
        i += 7;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

std::wstring TextOf(const XMLElement* e) {
  std::string utf8;
  CollectText(e, &utf8);
  return DecodeEscapes(win32::Utf8ToWide(utf8));
}

bool ParseNumber(std::string_view s, double* out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseUint(std::string_view s, uint32_t* out) {
  uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// "2021-09-01", "2021-09-01T12:00", "2021-09-01T12:00:30.5Z" -> serial number.
bool ParseIsoDate(std::string_view s, double* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int used = 0;
  std::string text(s);
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3 || used != 10) return false;
  std::string_view rest = s.substr(10);
  if (!rest.empty()) {
    int used2 = 0;
    std::string t(rest);
    if (std::sscanf(t.c_str(), "T%2d:%2d%n", &h, &mi, &used2) != 2 || used2 != 6) return false;
    rest.remove_prefix(6);
    if (!rest.empty() && rest.front() == ':') {
      size_t n = 1;
      while (n < rest.size() && ((rest[n] >= '0' && rest[n] <= '9') || rest[n] == '.')) ++n;
      if (!ParseNumber(rest.substr(1, n - 1), &sec) || sec >= 60) return false;
      rest.remove_prefix(n);
    }
    if (rest == "Z") rest.remove_prefix(1);
    if (!rest.empty()) return false;
  }
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = 0;
  DATE serial = 0;
  if (y < 100 || h > 23 || mi > 59 || !SystemTimeToVariantTime(&st, &serial) || serial < 0) return false;
  *out = serial + sec / 86400.0;
  return true;
}

int32_t ErrorCode(std::string_view text) {
  static const struct {
    const char* text;
    int32_t code;
  } kErrors[] = {{"#NULL!", 2000}, {"#DIV/0!", 2007}, {"#VALUE!", 2015}, {"#REF!", 2023},
                 {"#NAME?", 2029}, {"#NUM!", 2036},   {"#N/A", 2042},    {"#GETTING_DATA", 2043}};
  for (const auto& e : kErrors) {
    if (text == e.text) return e.code;
  }
  return 2015;
}

std::string DirectoryOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// Resolves a relationship target against the folder of its source part.
std::string ResolvePart(const std::string& baseDir, std::string_view target) {
  std::vector<std::string> segments;
  std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                              : (baseDir.empty() ? "" : baseDir + "/") + std::string(target);
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::string RelationshipsPartOf(const std::string& part) {
  const std::string dir = DirectoryOf(part);
  const std::string file = part.substr(dir.empty() ? 0 : dir.size() + 1);
  return (dir.empty() ? "" : dir + "/") + "_rels/" + file + ".rels";
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

const Relationship* FindByType(const std::vector<Relationship>& rels, std::string_view typeTail) {
  for (const auto& r : rels) {
    if (EndsWith(r.type, typeTail)) return &r;
  }
  return nullptr;
}

}  // namespace

const CellValue* Sheet::At(uint32_t row, uint32_t column) const {
  auto it = cells.find(uint64_t{row} << 16 | column);
  return it == cells.end() ? nullptr : &it->second;
}

bool ParseCellReference(std::string_view ref, uint32_t* row, uint32_t* column) {
  size_t i = 0;
  uint32_t col = 0;
  while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<uint32_t>(ref[i++] - 'A' + 1);
  if (i == 0 || i == ref.size() || ref[i] < '1' || ref[i] > '9') return false;
  uint32_t r = 0;
  if (!ParseUint(ref.substr(i), &r)) return false;
  if (col > limits::kMaxColumns || r > limits::kMaxRows) return false;
  *row = r;
  *column = col;
  return true;
}

bool ParseRelationships(std::string_view xml, const std::string& sourcePart, std::vector<Relationship>* out,
                        std::string* error) {
  tinyxml2::XMLDocument doc;
  if (!Parse(&doc, xml, "relationships", error)) return false;
  const std::string base = DirectoryOf(sourcePart);
  for (XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (Local(e->Name()) != "Relationship") continue;
    const char* mode = Attribute(e, "TargetMode");
    if (mode && std::strcmp(mode, "External") == 0) continue;
    const char* id = Attribute(e, "Id");
    const char* type = Attribute(e, "Type");
    const char* target = Attribute(e, "Target");
    if (!id || !type || !target) continue;
    out->push_back({id, type, ResolvePart(base, target)});
  }
  return true;
}

bool ParseWorkbookXml(std::string_view xml, std::vector<SheetEntry>* out, std::string* error) {
  tinyxml2::XMLDocument doc;
  if (!Parse(&doc, xml, "workbook", error)) return false;
  XMLElement* sheets = Child(doc.RootElement(), "sheets");
  if (sheets == nullptr) return Fail(error, "workbook: no sheets");
  for (XMLElement* e = sheets->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (Local(e->Name()) != "sheet") continue;
    if (out->size() >= limits::kMaxSheets) return Fail(error, "workbook: too many sheets");
    const char* name = Attribute(e, "name");
    const char* rel = Attribute(e, "id", true);
    if (!name || !rel) return Fail(error, "workbook: a sheet without name or relationship");
    out->push_back({win32::Utf8ToWide(name), rel});
  }
  if (out->empty()) return Fail(error, "workbook: no sheets");
  return true;
}

bool ParseSharedStrings(std::string_view xml, std::vector<std::wstring>* out, std::string* error) {
  tinyxml2::XMLDocument doc;
  if (!Parse(&doc, xml, "shared strings", error)) return false;
  for (XMLElement* si = doc.RootElement()->FirstChildElement(); si; si = si->NextSiblingElement()) {
    if (Local(si->Name()) == "si") out->push_back(TextOf(si));
  }
  return true;
}

bool ParseWorksheet(std::string_view xml, const std::vector<std::wstring>& sharedStrings, Sheet* out,
                    std::string* error) {
  tinyxml2::XMLDocument doc;
  if (!Parse(&doc, xml, "worksheet", error)) return false;
  XMLElement* data = Child(doc.RootElement(), "sheetData");
  bool any = false;
  uint32_t row = 0;
  for (XMLElement* r = data ? data->FirstChildElement() : nullptr; r; r = r->NextSiblingElement()) {
    if (Local(r->Name()) != "row") continue;
    const char* rowRef = Attribute(r, "r");
    if (rowRef) {
      if (!ParseUint(rowRef, &row)) return Fail(error, "worksheet: bad row number");
    } else {
      ++row;
    }
    if (row < 1 || row > limits::kMaxRows) return Fail(error, "worksheet: row outside the sheet");
    uint32_t column = 0;
    for (XMLElement* c = r->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (Local(c->Name()) != "c") continue;
      uint32_t cellRow = row;
      if (const char* ref = Attribute(c, "r")) {
        if (!ParseCellReference(ref, &cellRow, &column)) {
          return Fail(error, std::string("worksheet: bad cell reference \"") + ref + "\"");
        }
      } else {
        ++column;
      }
      if (column < 1 || column > limits::kMaxColumns) return Fail(error, "worksheet: column outside the sheet");

      CellValue v;
      const char* type = Attribute(c, "t");
      const std::string_view t = type ? type : "n";
      XMLElement* ve = Child(c, "v");
      std::string raw;
      if (ve) CollectText(ve, &raw);
      if (t == "inlineStr") {
        if (XMLElement* is = Child(c, "is")) {
          v.kind = CellValue::Kind::kText;
          v.text = TextOf(is);
        }
      } else if (ve == nullptr) {
        // A cell element without a value: formatted but empty.
      } else if (t == "s") {
        uint32_t index = 0;
        if (!ParseUint(raw, &index) || index >= sharedStrings.size()) {
          return Fail(error, "worksheet: shared string index out of range");
        }
        v.kind = CellValue::Kind::kText;
        v.text = sharedStrings[index];
      } else if (t == "str") {
        v.kind = CellValue::Kind::kText;
        v.text = DecodeEscapes(win32::Utf8ToWide(raw));
      } else if (t == "b") {
        if (raw != "0" && raw != "1") return Fail(error, "worksheet: bad boolean value");
        v.kind = CellValue::Kind::kBool;
        v.boolean = raw == "1";
      } else if (t == "e") {
        v.kind = CellValue::Kind::kError;
        v.error = ErrorCode(raw);
      } else if (t == "d") {
        if (!ParseIsoDate(raw, &v.number)) return Fail(error, "worksheet: bad date value \"" + raw + "\"");
        v.kind = CellValue::Kind::kNumber;
      } else if (t == "n") {
        if (!ParseNumber(raw, &v.number)) return Fail(error, "worksheet: bad number \"" + raw + "\"");
        v.kind = CellValue::Kind::kNumber;
      } else {
        return Fail(error, "worksheet: unknown cell type \"" + std::string(t) + "\"");
      }
      if (!any) {
        out->firstRow = out->lastRow = cellRow;
        out->firstColumn = out->lastColumn = column;
        any = true;
      } else {
        out->firstRow = std::min(out->firstRow, cellRow);
        out->lastRow = std::max(out->lastRow, cellRow);
        out->firstColumn = std::min(out->firstColumn, column);
        out->lastColumn = std::max(out->lastColumn, column);
      }
      out->cells[uint64_t{cellRow} << 16 | column] = std::move(v);
    }
  }
  return true;
}

bool LoadWorkbook(std::string bytes, Workbook* out, std::string* error) {
  ZipArchive zip;
  if (!zip.Open(std::move(bytes), error)) return false;
  std::string xml;

  std::string workbookPart = "xl/workbook.xml";
  if (zip.Has("_rels/.rels")) {
    std::vector<Relationship> rels;
    if (!zip.Read("_rels/.rels", &xml, error) || !ParseRelationships(xml, "", &rels, error)) return false;
    if (const Relationship* doc = FindByType(rels, "/officeDocument")) workbookPart = doc->target;
  }
  if (!zip.Has(workbookPart)) return Fail(error, "not a workbook (no workbook part)");
  std::vector<SheetEntry> entries;
  if (!zip.Read(workbookPart, &xml, error) || !ParseWorkbookXml(xml, &entries, error)) return false;

  std::vector<Relationship> rels;
  const std::string relsPart = RelationshipsPartOf(workbookPart);
  if (!zip.Read(relsPart, &xml, error) || !ParseRelationships(xml, workbookPart, &rels, error)) return false;

  std::vector<std::wstring> shared;
  const Relationship* sst = FindByType(rels, "/sharedStrings");
  if (sst && zip.Has(sst->target)) {
    if (!zip.Read(sst->target, &xml, error) || !ParseSharedStrings(xml, &shared, error)) return false;
  }

  Workbook wb;
  for (const SheetEntry& e : entries) {
    auto sheet = std::make_shared<Sheet>();
    sheet->name = e.name;
    const Relationship* rel = nullptr;
    for (const auto& r : rels) {
      if (r.id == e.relId) rel = &r;
    }
    if (rel == nullptr) return Fail(error, "workbook: sheet \"" + win32::WideToUtf8(e.name) + "\" has no part");
    // Chart and dialog sheets are sheets without cells.
    if (EndsWith(rel->type, "/worksheet")) {
      if (!zip.Read(rel->target, &xml, error)) return false;
      if (!ParseWorksheet(xml, shared, sheet.get(), error)) {
        *error = "sheet \"" + win32::WideToUtf8(e.name) + "\": " + *error;
        return false;
      }
    }
    wb.sheets.push_back(std::move(sheet));
  }
  *out = std::move(wb);
  return true;
}

bool LoadWorkbookFile(const std::string& path, Workbook* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Fail(error, "cannot open \"" + path + "\": " + std::strerror(errno));
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (bytes.size() + n > limits::kMaxFileBytes) {
      std::fclose(f);
      return Fail(error, "\"" + path + "\" is larger than a workbook may be");
    }
    bytes.append(buf, n);
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return Fail(error, "cannot read \"" + path + "\"");
  if (!LoadWorkbook(std::move(bytes), out, error)) {
    *error = "\"" + path + "\" is not a readable workbook: " + *error;
    return false;
  }
  return true;
}

}  // namespace excel

#include "platform/duilib/builder.h"

#include <tinyxml2.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/duilib/button.h"
#include "platform/duilib/container.h"
#include "platform/duilib/edit.h"
#include "platform/duilib/gifanim.h"
#include "platform/duilib/label.h"
#include "platform/duilib/progress.h"
#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"
#include "platform/win32/text.h"

namespace DuiLib {

namespace {

constexpr size_t kMaxSkinBytes = 16 * 1024 * 1024;
constexpr int kMaxIncludeCount = 1000;
// What one Create may do in all, includes of includes counted: skins that include themselves
// end here instead of growing without bound.
constexpr int kMaxIncludes = 4096;
constexpr int64_t kMaxTotalBytes = 64LL * 1024 * 1024;

std::wstring Lower(const std::wstring& s) { return win32::AsciiLower(s); }

struct Factory {
  std::mutex mu;
  std::map<std::wstring, CControlFactory::Creator> creators;
};

Factory& ControlCreators() {
  static auto* f = new Factory;
  return *f;
}

std::wstring W(const char* utf8) { return utf8 ? win32::Utf8ToWide(utf8) : std::wstring(); }

bool IsTrue(const char* v) { return v && std::string(v) == "true"; }

}  // namespace

void CControlFactory::RegisterControl(LPCTSTR pstrElement, Creator creator) {
  if (!pstrElement) return;
  std::lock_guard<std::mutex> lock(ControlCreators().mu);
  ControlCreators().creators[Lower(pstrElement)] = std::move(creator);
}

CControlUI* CControlFactory::CreateControl(LPCTSTR pstrElement) {
  if (!pstrElement) return nullptr;
  Creator c;
  {
    std::lock_guard<std::mutex> lock(ControlCreators().mu);
    auto it = ControlCreators().creators.find(Lower(pstrElement));
    if (it == ControlCreators().creators.end()) return nullptr;
    c = it->second;
  }
  return c ? c() : nullptr;
}

struct CDialogBuilder::Impl {
  struct Budget {
    int controls = kMaxControls;
    int includes = kMaxIncludes;
    int64_t bytes = kMaxTotalBytes;
  };
  tinyxml2::XMLDocument doc;
  bool loaded = false;
  Budget ownBudget;
  Budget* budget = &ownBudget;  // shared with the builders of included skins

  CControlUI* Parse(CDialogBuilder& self, tinyxml2::XMLNode* parentNode, CControlUI* pParent,
                    CPaintManagerUI* pManager, int depth);
};

CDialogBuilder::CDialogBuilder() : m_impl(std::make_unique<Impl>()) {}

CDialogBuilder::~CDialogBuilder() = default;

CControlUI* CDialogBuilder::CreateBuiltinControl(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  std::wstring c = Lower(pstrClass);
  if (c == L"control") return new CControlUI;
  if (c == L"container") return new CContainerUI;
  if (c == L"verticallayout") return new CVerticalLayoutUI;
  if (c == L"horizontallayout") return new CHorizontalLayoutUI;
  if (c == L"tilelayout") return new CTileLayoutUI;
  if (c == L"tablayout") return new CTabLayoutUI;
  if (c == L"scrollbar") return new CScrollBarUI;
  if (c == L"label") return new CLabelUI;
  if (c == L"text") return new CTextUI;
  if (c == L"button") return new CButtonUI;
  if (c == L"option") return new COptionUI;
  if (c == L"checkbox") return new CCheckBoxUI;
  if (c == L"edit") return new CEditUI;
  if (c == L"richedit") return new CRichEditUI;
  if (c == L"progress") return new CProgressUI;
  if (c == L"slider") return new CSliderUI;
  if (c == L"gifanim") return new CGifAnimUI;
  return nullptr;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  m_sError.Empty();
  m_sErrorLocation.Empty();
  m_impl->loaded = false;
  std::string text;
  if (xml.m_lpstr && xml.m_lpstr[0] == L'<') {
    text = win32::WideToUtf8(xml.m_lpstr);
  } else {
    CDuiString name;
    if (xml.m_lpstr) {
      name = xml.m_lpstr;
    } else {
      name.Format(_T("%u.xml"), xml.m_id);
    }
    CDuiString path = CPaintManagerUI::ResolveResourceFile(name);
    m_sErrorLocation = path;
    std::string file = win32::WideToUtf8(path.str());
    // Only plain files: a pipe or a device would never end.
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      m_sError = CDuiString(L"cannot open skin file");
      return nullptr;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxSkinBytes || st.st_size > m_impl->budget->bytes) {
      m_sError = CDuiString(L"skin file too large");
      return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      m_sError = CDuiString(L"cannot open skin file");
      return nullptr;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > kMaxSkinBytes || size > m_impl->budget->bytes) {
      m_sError = CDuiString(L"skin file too large");
      return nullptr;
    }
    m_impl->budget->bytes -= size;
    in.seekg(0, std::ios::beg);
    text.resize(static_cast<size_t>(size));
    if (size > 0) in.read(text.data(), size);
  }
  if (m_impl->doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
    m_sError = CDuiString(W(m_impl->doc.ErrorStr()));
    return nullptr;
  }
  m_impl->loaded = true;
  return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  m_pCallback = pCallback;
  if (!m_impl->loaded) {
    if (m_sError.IsEmpty()) m_sError = CDuiString(L"no skin loaded");
    return nullptr;
  }
  tinyxml2::XMLElement* root = m_impl->doc.RootElement();
  if (!root) {
    m_sError = CDuiString(L"empty skin");
    return nullptr;
  }
  if (win32::AsciiLower(W(root->Name())) == L"window") {
    if (pManager) {
      for (tinyxml2::XMLElement* n = root->FirstChildElement(); n; n = n->NextSiblingElement()) {
        std::wstring tag = Lower(W(n->Name()));
        if (tag == L"image") {
          const char* name = n->Attribute("name");
          if (!name) continue;
          DWORD mask = 0;
          if (const char* m = n->Attribute("mask")) CRenderEngine::ParseColor(W(m).c_str(), &mask);
          std::wstring restype = W(n->Attribute("restype"));
          pManager->AddImage(W(name).c_str(), restype.empty() ? nullptr : restype.c_str(), mask);
        } else if (tag == L"font") {
          int id = n->IntAttribute("id", -1);
          std::wstring face = W(n->Attribute("name"));
          int size = n->IntAttribute("size", 12);
          size = size < 1 ? 1 : (size > 512 ? 512 : size);
          bool bold = IsTrue(n->Attribute("bold"));
          bool underline = IsTrue(n->Attribute("underline"));
          bool italic = IsTrue(n->Attribute("italic"));
          if (id >= 0 && id < 100000) {
            pManager->AddFont(id, face.c_str(), size, bold, underline, italic);
          } else {
            pManager->AddFont(face.c_str(), size, bold, underline, italic);
          }
          if (IsTrue(n->Attribute("default"))) pManager->SetDefaultFont(face.c_str(), size, bold, underline, italic);
        } else if (tag == L"default") {
          const char* name = n->Attribute("name");
          const char* value = n->Attribute("value");
          if (name && value) pManager->AddDefaultAttributeList(W(name).c_str(), W(value).c_str());
        }
      }
      for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        std::string name = a->Name();
        std::wstring value = W(a->Value());
        if (name == "size") {
          SIZE s = ParseSizeValue(value.c_str());
          pManager->SetInitSize(s.cx, s.cy);
        } else if (name == "sizebox") {
          RECT r = ParseRectValue(value.c_str());
          pManager->SetSizeBox(r);
        } else if (name == "caption") {
          RECT r = ParseRectValue(value.c_str());
          pManager->SetCaptionRect(r);
        } else if (name == "roundcorner") {
          SIZE s = ParseSizeValue(value.c_str());
          pManager->SetRoundCorner(s.cx, s.cy);
        } else if (name == "mininfo") {
          SIZE s = ParseSizeValue(value.c_str());
          pManager->SetMinInfo(s.cx, s.cy);
        } else if (name == "maxinfo") {
          SIZE s = ParseSizeValue(value.c_str());
          pManager->SetMaxInfo(s.cx, s.cy);
        } else if (name == "showdirty") {
          pManager->SetShowUpdateRect(value == L"true");
        } else if (name == "alpha") {
          pManager->SetTransparent(ParseIntValue(value.c_str()));
        } else if (name == "bktrans") {
          pManager->SetBackgroundTransparent(value == L"true");
        } else if (name == "disabledfontcolor") {
          pManager->SetDefaultDisabledColor(CRenderEngine::ParseColor(value.c_str()));
        } else if (name == "defaultfontcolor") {
          pManager->SetDefaultFontColor(CRenderEngine::ParseColor(value.c_str()));
        } else if (name == "linkfontcolor") {
          pManager->SetDefaultLinkFontColor(CRenderEngine::ParseColor(value.c_str()));
        } else if (name == "linkhoverfontcolor") {
          pManager->SetDefaultLinkHoverFontColor(CRenderEngine::ParseColor(value.c_str()));
        } else if (name == "selectedcolor") {
          pManager->SetDefaultSelectedBkColor(CRenderEngine::ParseColor(value.c_str()));
        }
      }
    }
    return m_impl->Parse(*this, root, pParent, pManager, 0);
  }
  // A skin without <Window>: the root element is itself a control.
  return m_impl->Parse(*this, &m_impl->doc, pParent, pManager, 0);
}

CControlUI* CDialogBuilder::Impl::Parse(CDialogBuilder& self, tinyxml2::XMLNode* parentNode, CControlUI* pParent,
                                        CPaintManagerUI* pManager, int depth) {
  if (depth > kMaxDepth) {
    self.m_sError = CDuiString(L"skin nests too deep");
    return nullptr;
  }
  IContainerUI* container =
      pParent ? static_cast<IContainerUI*>(pParent->GetInterface(DUI_CTR_ICONTAINER)) : nullptr;
  CControlUI* first = nullptr;
  for (tinyxml2::XMLElement* node = parentNode->FirstChildElement(); node; node = node->NextSiblingElement()) {
    std::wstring cls = W(node->Name());
    std::wstring lower = Lower(cls);
    if (lower == L"image" || lower == L"font" || lower == L"default" || lower == L"window") continue;
    if (lower == L"include") {
      const char* source = node->Attribute("source");
      if (!source) continue;
      int count = node->IntAttribute("count", 1);
      count = count < 0 ? 0 : (count > kMaxIncludeCount ? kMaxIncludeCount : count);
      if (self.m_depth + 1 > kMaxDepth || depth + 1 > kMaxDepth) {
        self.m_sError = CDuiString(L"skin includes nest too deep");
        continue;
      }
      for (int i = 0; i < count && budget->controls > 0; ++i) {
        if (--budget->includes < 0) {
          self.m_sError = CDuiString(L"skin includes too many skins");
          break;
        }
        CDialogBuilder sub;
        sub.m_depth = self.m_depth + 1;
        sub.m_impl->budget = budget;
        // The included skin's controls go straight into this parent.
        CControlUI* c = sub.Create(W(source).c_str(), nullptr, self.m_pCallback, pManager, pParent);
        if (!sub.m_sError.IsEmpty()) self.m_sError = sub.m_sError;
        if (c && !first) first = c;
        if (c && !pParent) {
          // Without a parent only the first control is kept.
          if (c != first) delete c;
        }
      }
      continue;
    }
    if (budget->controls <= 0) {
      self.m_sError = CDuiString(L"skin holds too many controls");
      break;
    }
    CControlUI* control = CreateBuiltinControl(cls.c_str());
    if (!control) control = CControlFactory::CreateControl(cls.c_str());
    if (!control && self.m_pCallback) control = self.m_pCallback->CreateControl(cls.c_str());
    if (!control) continue;
    --budget->controls;
    // Children first, so attributes that refer to them (a tab's selectedid) find them.
    if (!node->NoChildren() && control->GetInterface(DUI_CTR_ICONTAINER)) {
      Parse(self, node, control, pManager, depth + 1);
    }
    if (pManager) {
      if (LPCTSTR defaults = pManager->GetDefaultAttributeList(cls.c_str())) control->ApplyAttributeList(defaults);
    }
    for (const tinyxml2::XMLAttribute* a = node->FirstAttribute(); a; a = a->Next()) {
      control->SetAttribute(W(a->Name()).c_str(), W(a->Value()).c_str());
    }
    if (pParent) {
      if (!container || !container->Add(control)) {
        delete control;
        continue;
      }
    } else if (first) {
      // A skin has one root control; more at the top level are not kept.
      delete control;
      continue;
    }
    if (!first) first = control;
  }
  return first;
}

}  // namespace DuiLib

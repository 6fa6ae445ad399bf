// Builds control trees from XML skins (tinyxml2).
//
// A skin is a <Window> element with the window's attributes (size, caption, roundcorner,
// sizebox, mininfo, maxinfo, alpha, bktrans, the default colours), its <Font>, <Image> and
// <Default> resources, and one root control. Elements name control classes ("Button",
// "VerticalLayout", ...); <Include source="file.xml" count="n"/> builds another skin's
// controls in place. A class the kit does not know is asked of the class factory (classes
// registered by other parts of the kit or the program), then of the builder callback; unknown
// elements are skipped. Controls get the window's default attributes for their class first,
// then their own.
#pragma once

#include <functional>
#include <memory>

#include "platform/duilib/control.h"

namespace DuiLib {

class UILIB_API IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Control classes by element name, for classes defined outside the builder. Register once per
// process (a static initialiser of the class's source file is the usual place).
class UILIB_API CControlFactory {
 public:
  using Creator = std::function<CControlUI*()>;
  static void RegisterControl(LPCTSTR pstrElement, Creator creator);
  // nullptr when no class is registered under that name (names compare without case).
  static CControlUI* CreateControl(LPCTSTR pstrElement);
};

class UILIB_API CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();
  CDialogBuilder(const CDialogBuilder&) = delete;
  CDialogBuilder& operator=(const CDialogBuilder&) = delete;

  // xml: a file name under the resource path, an absolute path, or XML text (starting with
  // "<"). Returns the root control (not attached: AttachDialog or Add it), or nullptr when
  // the skin cannot be read or holds no control; GetLastErrorMessage says why.
  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // Builds again from the skin already read.
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);

  // Builds a control of a class the builder knows (nullptr otherwise).
  static CControlUI* CreateBuiltinControl(LPCTSTR pstrClass);

  CDuiString GetLastErrorMessage() const { return m_sError; }
  CDuiString GetLastErrorLocation() const { return m_sErrorLocation; }

  // Deepest nesting of controls and includes accepted from a skin.
  static constexpr int kMaxDepth = 64;
  // Most controls one Create builds (includes with counts multiply).
  static constexpr int kMaxControls = 200000;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  CDuiString m_sError;
  CDuiString m_sErrorLocation;
  IDialogBuilderCallback* m_pCallback = nullptr;
  int m_depth = 0;
};

}  // namespace DuiLib

// The look the kit's own system windows share (the plain message box, the choosers): fonts, the
// frame and the caption bar with its "caption" label and close button. Internal to the kit.
#pragma once

#include <string>

#include "platform/win32/window.h"

namespace DuiLib {

// The window a system window runs modally over: the top window of `owner` when the owner is a
// window of the calling thread, else none (a modal run cannot disable another thread's window).
inline HWND SystemDialogOwner(HWND owner) {
  return owner && ::IsWindow(owner) && ::GetWindowThreadProcessId(owner, nullptr) == win32::CurrentThreadId()
             ? ::GetAncestor(owner, GA_ROOT)
             : nullptr;
}

// The whole skin: `window` is extra attributes of the Window element (e.g. its size), `body` the
// controls below the caption bar.
inline std::wstring SystemDialogSkin(const std::wstring& window, const std::wstring& body) {
  return L"<Window " + window + LR"( caption="0,0,0,36" roundcorner="6,6" defaultfontcolor="#FFE6F0F0">
  <Font id="0" name="WenQuanYi Micro Hei" size="13" default="true"/>
  <Font id="1" name="WenQuanYi Micro Hei" size="13" bold="true"/>
  <Font id="2" name="WenQuanYi Micro Hei" size="18" bold="true"/>
  <Default name="VScrollBar" value="width=&quot;8&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot;"/>
  <VerticalLayout bkcolor="#FF1C3636" bordersize="1" bordercolor="#FF2D5252">
    <HorizontalLayout height="36" bkcolor="#FF0F2222" inset="14,0,1,0">
      <Label name="caption" font="1" endellipsis="true"/>
      <Button name="closebtn" width="36" text="×" font="2" textcolor="#FF8FB3B3" hottextcolor="#FFFFFFFF" hotbkcolor="#FFC0392B"/>
    </HorizontalLayout>
)" + body + LR"(
  </VerticalLayout>
</Window>)";
}

}  // namespace DuiLib

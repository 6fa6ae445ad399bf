/*
 * Moves the data of recording hosts between dialog controls and plain records, and connects a
 * recorder while a loading window runs. For one of the platform's own servers, TickServerType and
 * FillServerCameraBoxes put the type bits and cameras into boxes, and ReadServerForm collects them
 * again through TickedServerType and TickedCameraIds. For a recorder, FillPositionCombo must have
 * offered a position before ReadRecorderForm can succeed, and the form it fills is what
 * ConnectUnderLoadingWindow hands to the worker. The functions keep no state between calls: the
 * controls hold it, with each camera's ID in the user data of its box or tile.
 */
#include "hosts/windows/ServerForms.h"

#include <cstdint>
#include <set>
#include <utility>

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "ui/forms/LoadingWork.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/SettingsRules.h"

using namespace DuiLib;

namespace serverform {

namespace {

// A recorder's login and channel walk may take long; the loading window gives up on it then.
constexpr int kConnectTimeoutMs = 30000;
constexpr int kConnectLoadingSize = 50;
// The two live types share bit 0x01, so neither can be recognised by testing for any common bit;
// see AllSet.
constexpr int kTypeLive480 = 0x05;
constexpr int kTypeLive1080 = 0x09;
constexpr int kTypeRecord = 0x42;
// Same order as the bits array in TickedServerType and the box indexes in TickServerType: 480p,
// 1080p, recording. Reordering one means reordering all three.
constexpr const wchar_t* kTypeBoxes[] = {L"cb_servertype_live480", L"cb_servertype_live1080", L"cb_servertype_record"};

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::WStringToString(text); }

// GetInterface gives null for a control of another class, so a wrong control in the layout is
// treated like a missing one instead of being cast blindly.
COptionUI* Box(CControlUI* control) {
  return control ? static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

// Demands every bit, not just one: 0x09 & 0x05 is 0x01, which is nonzero, yet a 1080p type must
// not count as 480p.
bool AllSet(int type, int bits) { return (type & bits) == bits; }

}  // namespace

int TickedServerType(CPaintManagerUI& pm) {
  const int bits[] = {kTypeLive480, kTypeLive1080, kTypeRecord};
  int type = 0;
  for (int i = 0; i < 3; ++i) {
    COptionUI* box = Box(pm.FindControl(kTypeBoxes[i]));
    // One missing box voids the whole answer, even if others are ticked, so a partial layout can't
    // yield a partial type.
    if (!box) return 0;
    // The bits are merged: 480p with recording gives 0x05 | 0x42 = 0x47, and both live boxes give
    // 0x05 | 0x09 = 0x0D.
    if (box->IsSelected()) type |= bits[i];
  }
  return type;
}

void TickServerType(CPaintManagerUI& pm, int type) {
  // All three boxes are looked up before the first is ticked, so a missing one leaves the form
  // untouched. Boxes are only ever ticked here; one that is already ticked stays so.
  COptionUI* boxes[3];
  for (int i = 0; i < 3; ++i) {
    boxes[i] = Box(pm.FindControl(kTypeBoxes[i]));
    if (!boxes[i]) return;
  }
  // Must come first: 0x0D also passes each single test below, and the else-if chain would then
  // tick just one live box.
  if (AllSet(type, kTypeLive480 | kTypeLive1080)) {
    boxes[0]->Selected(true);
    boxes[1]->Selected(true);
  } else if (AllSet(type, kTypeLive480)) {
    boxes[0]->Selected(true);
  } else if (AllSet(type, kTypeLive1080)) {
    boxes[1]->Selected(true);
  }
  if (AllSet(type, kTypeRecord)) boxes[2]->Selected(true);
}

void FillServerCameraBoxes(CTileLayoutUI* tile, const std::list<AreaCameras>& areas,
                           const std::list<AreaCamera>& ticked) {
  if (!tile) return;
  tile->RemoveAll();
  tile->SetColumns(4);
  for (const AreaCameras& area : areas) {
    for (const AreaCamera& camera : area.Cameras) {
      // The tile takes over each box on Add, and RemoveAll above destroys those of an earlier
      // fill, so no pointer to a box may be kept across calls.
      auto* box = new CCheckBoxUI;
      box->ApplyAttributeList(
          L"padding=\"0,12,0,0\" textpadding=\"25,4,0,0\" "
          L"textcolor=\"#FFFFFF\" font=\"5\" align=\"left\" "
          L"endellipsis=\"true\" height=\"30\"");
      box->SetAttribute(L"selectedimage", L"file='系统设置/弹出框/已打钩.png' dest='0,6,22,28'");
      box->SetAttribute(L"hotimage", L"file='系统设置/弹出框/未打钩经过.png' dest='0,6,22,28'");
      box->SetAttribute(L"normalimage", L"file='系统设置/弹出框/未打钩.png' dest='0,6,22,28'");
      box->SetToolTip(Wide(camera.Name).c_str());
      // TickedCameraIds reads the ID back from here; the visible text is only the name and need
      // not be unique.
      box->SetUserData(Wide(camera.ID).c_str());
      for (const AreaCamera& t : ticked) {
        if (t.ID == camera.ID) box->Selected(true);
      }
      box->SetText(Wide(camera.Name).c_str());
      tile->Add(box);
    }
  }
}

std::list<std::string> TickedCameraIds(CContainerUI* tile) {
  std::list<std::string> ids;
  // A null tile ends the loop at once and gives an empty list; children that are not option boxes
  // are passed over.
  for (int i = 0; tile && i < tile->GetCount(); ++i) {
    COptionUI* box = Box(tile->GetItemAt(i));
    if (box && box->IsSelected()) ids.push_back(Narrow(box->GetUserData().str()));
  }
  return ids;
}

std::string CameraIdsText(const std::list<AreaCamera>& cameras) {
  std::string text;
  for (const AreaCamera& camera : cameras) {
    if (!text.empty()) text += "|";
    text += camera.ID;
  }
  return text;
}

bool ReadServerForm(CPaintManagerUI& pm, const ServerEdits& edits, VideoServer& server, std::wstring& fault) {
  fault.clear();
  CControlUI* name = pm.FindControl(edits.name);
  CControlUI* address = pm.FindControl(edits.address);
  CControlUI* port = pm.FindControl(edits.port);
  CControlUI* remark = pm.FindControl(edits.remark);
  if (!name || !address || !port || !remark) return false;
  // The three texts and the faults below run in parallel, so the first empty text picks the
  // message: with both address and port empty, the address is reported.
  const std::wstring texts[] = {settings::TrimInput(name->GetText().str()),
                                settings::TrimInput(address->GetText().str()),
                                settings::TrimInput(port->GetText().str())};
  const wchar_t* const faults[] = {L"请输入服务器名称", edits.addressFault, L"请输入服务器端口号!"};
  for (int i = 0; i < 3; ++i) {
    if (texts[i].empty()) {
      fault = faults[i];
      return false;
    }
  }
  // Up to here the record is untouched. A missing type is found only after these fields are
  // written, so the caller may rely on the record only when the result is true.
  server.Name = Narrow(texts[0]);
  server.IP = Narrow(texts[1]);
  server.Port = settings::DecimalValue(texts[2]);
  server.Remark = Narrow(settings::TrimInput(remark->GetText().str()));
  server.Type = TickedServerType(pm);
  if (server.Type == 0) {
    fault = L"请选择服务器类型";
    return false;
  }
  // The old list is replaced, not added to. If "ctn_LinkNum" is missing, TickedCameraIds gets null
  // and the server ends up with no cameras, which is not a fault.
  server.CameraList.clear();
  for (const std::string& id : TickedCameraIds(static_cast<CContainerUI*>(pm.FindControl(L"ctn_LinkNum")))) {
    AreaCamera camera;
    camera.ID = id;
    server.CameraList.push_back(camera);
  }
  return true;
}

int CounterLength(const std::wstring& text) {
  int n = 0;
  // Where wchar_t has 16 bits each unit counts 1, and a surrogate pair adds up to 2 by itself. The
  // 2 serves a 32-bit wchar_t, so U+1F600 counts 2 either way.
  for (wchar_t c : text) n += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
  return n;
}

bool ReadRecorderForm(CPaintManagerUI& pm, const RecorderEdits& names, hosts::RecorderForm& form,
                      std::wstring& fault) {
  fault.clear();
  // Account stands before port here, unlike in RecorderEdits. This order must match that of the
  // values array below, or texts land in the wrong fields of the form.
  const wchar_t* const editNames[] = {names.name,     names.address,  names.account,
                                      names.port,     names.password, names.remark};
  CControlUI* edits[6];
  for (int i = 0; i < 6; ++i) {
    edits[i] = pm.FindControl(editNames[i]);
    if (!edits[i]) return false;
  }
  auto* brand = static_cast<CComboUI*>(pm.FindControl(L"Comb_Server_Brand"));
  auto* position = static_cast<CComboUI*>(pm.FindControl(L"Comb_Server_pos"));
  if (!brand || !position) return false;
  std::string* values[] = {&form.name, &form.address, &form.account, &form.port, &form.password, &form.remark};
  for (int i = 0; i < 6; ++i) *values[i] = Narrow(edits[i]->GetText().str());
  form.position = Narrow(position->GetText().str());
  form.brand = brand->GetCurSel();
  // The order decides which message comes first. The remark is not listed and may stay empty; the
  // form is already filled when a check fails.
  const std::pair<const std::string*, const wchar_t*> checks[] = {
      {&form.name, L"请为服务器命名！"},        {&form.address, L"请填写服务器IP！"},
      {&form.account, L"请填写服务器登录名！"}, {&form.port, L"请填写服务器端口号！"},
      {&form.password, L"请填写服务器密码！"},  {&form.position, L"位置为空，请先新建区域！"}};
  for (const auto& check : checks) {
    if (check.first->empty()) {
      fault = check.second;
      return false;
    }
  }
  return true;
}

void FillPositionCombo(CComboUI* combo, const std::list<AreaCameras>& areas, const std::string* area) {
  if (!combo) return;
  combo->RemoveAll();
  int chosen = 0;
  int index = 0;
  for (const AreaCameras& a : areas) {
    AddComboItem(combo, Wide(a.AreaName), std::to_wstring(a.AreaID));
    // No break, so a later area of the same name wins: for areas A, B, B and the name B, index 2
    // is selected.
    if (area && a.AreaName == *area) chosen = index;
    ++index;
  }
  combo->SelectItem(chosen);
}

void ShowChannelTiles(CTileLayoutUI* tile, const std::list<CameraInfo>& channels, int textLeft) {
  if (!tile) return;
  tile->RemoveAll();
  tile->SetColumns(6);
  for (const CameraInfo& channel : channels) {
    auto* button = new CButtonUI;
    button->SetFixedWidth(80);
    button->SetFixedHeight(22);
    button->SetFont(6);
    button->SetTextColor(0x96BCBC);
    button->SetNormalImage(L"file='系统设置/摄像头.png' dest='0,0,22,19'");
    button->SetHotImage(L"file='系统设置/摄像头经过.png' dest='0,0,22,19'");
    button->SetTextPadding(RECT{textLeft, 0, 0, 0});
    button->SetText(Wide(channel.CameraName).c_str());
    // All tiles carry this same name, so the user data is what tells one channel from another.
    button->SetName(L"ServerCam");
    button->SetToolTip(Wide(channel.CameraName).c_str());
    button->SetUserData(Wide(channel.CameraID).c_str());
    button->SetAttribute(L"hottextcolor", L"#0B8BF7");
    button->SetAttribute(L"endellipsis", L"true");
    button->SetAttribute(L"align", L"left");
    tile->Add(button);
  }
}

hosts::RecorderConnection ConnectUnderLoadingWindow(HWND owner, const hosts::RecorderForm& form,
                                                    const std::list<AreaCameras>& areas, hosts::RecorderUse use) {
  hosts::RecorderConnection connection;
  settings::LoadingWindow loading;
  loading.timeoutMs = kConnectTimeoutMs;
  loading.width = loading.height = kConnectLoadingSize;
  // The worker gets copies: the map of recording hosts and the dialog's lists stay on this thread.
  std::set<std::string> knownIds;
  if (use == hosts::RecorderUse::kAdd) {
    for (const OtherVideoServer& host : CopyRecorderHosts()) knownIds.insert(host.ID);
  }
  // The form and areas are copied into the closure, but the connection and knownIds are captured
  // by reference, so both must outlive the worker.
  settings::RunUnderLoadingWindow(owner, loading, [&connection, form, areas, use, &knownIds] {
    connection = hosts::ConnectRecorder(form, areas, use, knownIds);
  });
  return connection;
}

}  // namespace serverform

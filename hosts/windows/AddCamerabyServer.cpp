/*
 * Runs the dialog's two ways of adding cameras to m_area: ticked channels of a recording host, or
 * one camera typed by hand. Choosing a host clears the rows and posts a read to a worker; the
 * answer comes back to the window, may refresh m_host and rebuilds the rows. m_rows ties each
 * offered channel to its controls, whose names come from the channel's place in the host's list,
 * so ticking, sharing and adding find them again by name. Both add paths gather their input first,
 * call the platform under a loading window, and on full success post a copy of the enlarged area
 * to the settings page.
 */
#include "hosts/windows/AddCamerabyServer.h"

#include <algorithm>
#include <memory>

#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "platform/win32/message.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// Sent to the platform for each camera added from a host; the manual form supplies its own port.
constexpr int kHostAddPort = 554;

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::WStringToString(text); }

// Whether a camera of any of the platform's areas has that address.
bool AddressTaken(const std::list<AreaCameras>& areas, const std::string& ip) {
  for (const AreaCameras& area : areas) {
    for (const AreaCamera& camera : area.Cameras) {
      // Exact text match over every area, not just the dialog's own: a camera elsewhere takes its
      // address too.
      if (camera.IP == ip) return true;
    }
  }
  return false;
}

int StartModule() { return boost::serialization::singleton<global_singleton>::get_const_instance().StartModule; }

const wchar_t* const kEditLook =
    L"multiline=\"false\" autohscroll=\"true\" textcolor=\"#ffffffff\" font=\"4\" align=\"left\" width=\"200\" "
    L"textpadding=\"10,9,0,0\" wanttab=\"false\" wantreturn=\"false\" wantctrlreturn=\"false\"";
const wchar_t* const kEditImage = L"file='系统设置/弹出框/输入框原始.png' corner='10,10,10,10'";

CLabelUI* RowLabel(const wchar_t* attributes) {
  auto* label = new CLabelUI;
  label->ApplyAttributeList(attributes);
  // Set after the attribute list, so it wins over a width given there.
  label->SetFixedWidth(45);
  return label;
}

// imageKey names the attribute that gets the shared frame picture, since the account edit uses
// bkimage and the password edit normalimage. The new control belongs to nobody until the caller
// adds it to a row.
CEditUI* RowEdit(const std::wstring& name, const wchar_t* padding, const wchar_t* imageKey, const wchar_t* maxchar,
                 const wchar_t* text) {
  auto* edit = new CEditUI;
  edit->SetName(name.c_str());
  edit->ApplyAttributeList(kEditLook);
  edit->SetAttribute(L"padding", padding);
  edit->SetAttribute(imageKey, kEditImage);
  edit->SetAttribute(L"maxchar", maxchar);
  edit->SetText(text);
  return edit;
}

void PostToSettingsPage(const AreaCameras& area) {
  const HWND page = CurrentMainWindowPages().Settings;
  // A null or destroyed handle ends here: the camera is added all the same, only the page is not
  // told.
  if (!::IsWindow(page)) return;
  // The message is handled after the caller's area has gone out of scope, so it must carry a heap
  // copy.
  auto copy = std::make_unique<AreaCameras>(area);
  // Ownership passes to the page only when the post succeeds. On failure the unique_ptr still
  // holds the copy and frees it; releasing before the post would leak it.
  if (::PostMessageW(page, WM_CAMERA_ADDED, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
}

settings::LoadingWindow AddingWindow() {
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kCameraChangeTimeoutMs;
  window.width = window.height = settings::tunables::kSmallLoadingSize;
  return window;
}

}  // namespace

// Index 3 gives "channel3", "channel3Account" and "channel3Pwd". The code that builds rows and the
// code that reads them both go through these three functions, so a change of pattern stays in
// step.
std::wstring CAddCamerabyServer::ChannelBoxName(size_t index) { return L"channel" + std::to_wstring(index); }
std::wstring CAddCamerabyServer::ChannelAccountName(size_t index) { return ChannelBoxName(index) + L"Account"; }
std::wstring CAddCamerabyServer::ChannelPasswordName(size_t index) { return ChannelBoxName(index) + L"Pwd"; }

int CAddCamerabyServer::Prompt(const wchar_t* text) {
  CMessageBox box;
  return box.Show(m_hWnd, text, L"提示");
}

// Looks up the controls once; a name absent from the skin leaves its pointer null, which is why
// the other methods test before use. The host combo comes last, because filling it can start a
// read that clears m_pChannels.
void CAddCamerabyServer::InitWindow() {
  auto find = [this](const wchar_t* name) { return m_PaintManager.FindControl(name); };
  // The desktop lists the window under the caption it shows, whatever recorder it offers.
  if (CControlUI* title = find(L"lab_title")) ::SetWindowTextW(m_hWnd, title->GetText());
  m_pHosts = static_cast<CComboUI*>(find(L"Comb_VideoServer"));
  m_pFloorByServer = static_cast<CComboUI*>(find(L"Comb_FloorByServerAdd"));
  m_pFloorByManual = static_cast<CComboUI*>(find(L"Comb_FloorByManualAdd"));
  m_pChannels = static_cast<CTileLayoutUI*>(find(L"TileLayout_HaiKangServerLinkCameras"));
  m_pByServer = static_cast<CContainerUI*>(find(L"ByServerAddVL"));
  m_pByManual = static_cast<CContainerUI*>(find(L"ByManualAddVL"));
  // The order here is the order in which CheckManualForm passes the texts to ReadCameraForm, so
  // the two must change together.
  const wchar_t* manual[] = {L"Edit_CameraName",    L"Edit_Address",   L"Edit_Port",
                             L"Edit_ManualAccount", L"Edit_ManualPwd", L"Edit_Remark"};
  for (int i = 0; i < 6; ++i) m_pManual[i] = static_cast<CEditUI*>(find(manual[i]));
  m_pBrand = static_cast<CComboUI*>(find(L"Comb_Brand"));
  FillHostCombo();
  // Choosing the combo's first host started its read already, unless the combo is empty.
  if (!m_reading) ReadHost(m_host, false);
}

// Offers each host except the platform's own servers, with its name as text and its ID as user
// data, then brings m_host in line with the entry shown.
void CAddCamerabyServer::FillHostCombo() {
  if (m_pHosts) {
    m_pHosts->RemoveAll();
    for (const auto& entry : GetRecorderHostMap()) {
      const OtherVideoServer& host = entry.second;
      if (host.iBrand == kOwnServerBrand) continue;
      AddComboItem(m_pHosts, Wide(host.Name), Wide(host.ID));
    }
    // Selecting raises the item-select event at once, so SelectHost may already have started a
    // read before the lines below run. That read works on its own copy of the host.
    m_pHosts->SelectItem(0);
  }
  // The dialog credits the host its combo shows, never the map's first entry: the platform's
  // own servers sort first and are not offered.
  CControlUI* shown = m_pHosts && m_pHosts->GetCurSel() >= 0 ? m_pHosts->GetItemAt(m_pHosts->GetCurSel()) : nullptr;
  // Found by the ID stored with the item, not by the text it shows.
  const OtherVideoServer* host = shown ? FindRecorderHost(Narrow(shown->GetUserData().str())) : nullptr;
  if (!host) {
    // With no host to show, the empty ID makes TickAllChannels and AddFromHost refuse with their
    // message.
    m_host = OtherVideoServer();
  } else if (m_host.ID != host->ID) {
    // Only a different ID replaces the record, so what m_host already holds for the same host is
    // kept.
    m_host = *host;
  }
}

// Looks the host up by the name the combo shows. It counts as known when it has a login already or
// is of one of the two brands tested here; a host of another brand with LoginID -1 does not.
void CAddCamerabyServer::SelectHost() {
  const std::string name = m_pHosts ? Narrow(m_pHosts->GetText().str()) : std::string();
  RecorderHostMap& map = GetRecorderHostMap();
  auto found = std::find_if(map.begin(), map.end(), [&name](const auto& e) { return e.second.Name == name; });
  // A host the program cannot log in leaves the dialog's host as it is.
  const bool known = found != map.end() && (found->second.LoginID != -1 || found->second.iBrand == kHikvisionBrand ||
                                            found->second.iBrand == kDahuaBrand);
  // A read starts either way. An unknown choice reads m_host again with fromMap false, so the
  // worker makes no login and OnHostRead leaves m_host alone.
  ReadHost(known ? found->second : m_host, known);
}

// Starts a read and returns before the answer is there. The host is taken by value because m_host
// and the map may change while the worker runs.
void CAddCamerabyServer::ReadHost(OtherVideoServer host, bool fromMap) {
  // Emptied at once, so that during the read no row of the former host can be ticked or added;
  // AddFromHost finds no picks and refuses.
  if (m_pChannels) m_pChannels->RemoveAll();
  m_rows.clear();
  m_reading = true;
  // Stamps this read as the latest. If host A is read as 4 and host B is chosen before A answers,
  // B gets 5, and A's answer is dropped because 4 is not 5.
  const unsigned generation = ++m_readGeneration;
  ShowChannelState(L"正在读取录像主机的通道…");
  // The login and the platform's list are read on the worker; the answer comes back as a task
  // of this window. When the window is gone by then, the task is dropped with the login it
  // carries, which is given back to the recorder.
  const HWND window = m_hWnd;
  // The worker touches no member of the dialog: `this` is only passed on to the task that runs in
  // the window. The lambda is mutable because the login is written into its own copy of the host.
  const bool posted = RecorderWindowWork().Post([this, window, generation, host, fromMap]() mutable {
    auto read = std::make_shared<HostRead>();
    read->fromMap = fromMap;
    OtherVideoServer fresh;
    // Logs in only a map host that has no login yet. Otherwise fresh stays a default record, so
    // the object in transit carries just a login made here, never one the map already owns.
    if (fromMap && host.LoginID == -1 && LogInRecorder(host)) fresh = host;
    read->login = std::make_shared<RecorderLoginInTransit>(fresh);
    read->areas = CPlatformApi().GetAllCameras();
    // Moved only after fresh has been copied from it.
    read->host = std::move(host);
    win32::PostTask(window, [this, generation, read] { OnHostRead(generation, *read); });
  });
  // Nothing will answer a refused post, so the answer is given here; otherwise m_reading would
  // stay true. The lambda held a copy, so host is still whole. With no areas read, no address
  // counts as taken and every channel gets a row.
  if (!posted) {
    HostRead none;
    none.host = std::move(host);
    none.fromMap = fromMap;
    // OnHostRead uses the login without a null test, so even this empty answer needs one.
    none.login = std::make_shared<RecorderLoginInTransit>(OtherVideoServer());
    OnHostRead(generation, none);
  }
}

void CAddCamerabyServer::OnHostRead(unsigned generation, HostRead& read) {
  // The map keeps a login the worker made even when another choice followed meanwhile.
  read.login->HandOver();
  // A superseded answer leaves m_reading set, since the newer read is still under way.
  if (generation != m_readGeneration) return;
  m_reading = false;
  if (read.fromMap) {
    // Taken from the map after HandOver, so that m_host includes a login the map has just
    // received. If the entry is gone meanwhile, m_host stays as it was.
    if (const OtherVideoServer* entry = FindRecorderHost(read.host.ID)) m_host = *entry;
  }
  BuildChannelRows(read.areas);
}

// A text shows the label that stands in for the rows; nullptr hides it.
void CAddCamerabyServer::ShowChannelState(const wchar_t* text) {
  CControlUI* none = m_PaintManager.FindControl(L"lab_noChannels");
  if (!none) return;
  none->SetText(text ? text : L"");
  none->SetVisible(text != nullptr);
}

// Rebuilds the rows from m_host, leaving out channels whose address the platform holds. Runs after
// m_host has been brought up to date, as it reads the channel list from there.
void CAddCamerabyServer::BuildChannelRows(const std::list<AreaCameras>& areas) {
  if (!m_pChannels) return;
  m_pChannels->RemoveAll();
  m_rows.clear();
  // An empty list says why it is empty.
  ShowChannelState(nullptr);
  if (m_host.ChannelList.empty()) {
    ShowChannelState(L"该录像主机没有可添加的通道");
    return;
  }
  m_pChannels->SetColumns(1);
  size_t index = 0;
  for (const CameraInfo& channel : m_host.ChannelList) {
    // Counts skipped channels too, which keeps it the place in the host's list. With three
    // channels and the middle one taken, the rows are channel0 and channel2, and m_rows has two
    // entries with index 0 and 2. Code that looks for a row's controls must use Row::index, not
    // the position in m_rows.
    const size_t at = index++;
    if (AddressTaken(areas, channel.CameraIP)) continue;
    // The row keeps its own copy of the channel, and AddFromHost sends that copy.
    m_rows.push_back({at, channel});
    auto* row = new CHorizontalLayoutUI;
    row->SetAttribute(L"height", L"45");
    row->SetAttribute(L"padding", L"20,0,0,0");

    auto* box = new CCheckBoxUI;
    box->SetName(ChannelBoxName(at).c_str());
    box->ApplyAttributeList(
        L"padding=\"0,5,0,0\" textpadding=\"25,4,0,0\" textcolor=\"#FFFFFF\" font=\"4\" align=\"left\" "
        L"endellipsis=\"true\" height=\"30\"");
    box->SetAttribute(L"selectedimage", L"file='系统设置/弹出框/已打钩.png' dest='0,6,22,28'");
    box->SetAttribute(L"hotimage", L"file='系统设置/弹出框/未打钩经过.png' dest='0,6,22,28'");
    box->SetAttribute(L"normalimage", L"file='系统设置/弹出框/未打钩.png' dest='0,6,22,28'");
    box->SetFixedWidth(140);
    box->SetToolTip(Wide(channel.CameraName).c_str());
    box->SetText(Wide(channel.CameraName).c_str());
    box->SetUserData(Wide(channel.CameraID).c_str());
    row->Add(box);

    row->Add(RowLabel(L"padding=\"5,0,0,0\" textcolor=\"#bce5e5\" font=\"4\" align=\"left\" text=\"账号:\""));
    // The account starts as a suggestion while the password starts empty. AddFromHost refuses a
    // ticked row with either one blank, so a password has to be typed or shared.
    row->Add(RowEdit(ChannelAccountName(at), L"5,0,0,0", L"bkimage", L"10", L"admin"));
    row->Add(RowLabel(L"padding=\"10,0,0,0\" textcolor=\"#bce5e5\" font=\"4\" align=\"left\" text=\"密码:\""));
    CEditUI* pwd = RowEdit(ChannelPasswordName(at), L"5,0,15,0", L"normalimage", L"15", L"");
    pwd->SetAttribute(L"password", L"true");
    row->Add(pwd);
    m_pChannels->Add(row);
  }
  // The host does have channels, but each address is already held by the platform.
  if (m_rows.empty()) ShowChannelState(L"该录像主机的通道都已添加为摄像头");
}

void CAddCamerabyServer::TickAllChannels() {
  if (m_host.ID.empty()) {
    Prompt(L"未发现录播主机！");
    return;
  }
  if (m_host.ChannelList.empty()) {
    Prompt(L"未发现摄像头！");
    return;
  }
  auto* all = static_cast<COptionUI*>(m_PaintManager.FindControl(L"ALLselect"));
  // A missing ALLselect counts as not ticked, so the rows are cleared.
  const bool state = all && all->IsSelected();
  for (const Row& row : m_rows) {
    // Only channels offered in a row are reached. The cast to COptionUI fits because CCheckBoxUI
    // derives from it.
    if (auto* box = static_cast<COptionUI*>(m_PaintManager.FindControl(ChannelBoxName(row.index).c_str()))) {
      box->Selected(state);
    }
  }
}

void CAddCamerabyServer::ShareAccount() { ShareRowText(L"Account", true); }
void CAddCamerabyServer::SharePassword() { ShareRowText(L"Pwd", false); }

// Ticking the share box copies the text of the first ticked row to all ticked rows and locks their
// edits; rows not ticked keep their own text. With rows 0, 2 and 5 and only 2 and 5 ticked, row 5
// takes the text of row 2 and row 0 is untouched.
void CAddCamerabyServer::ShareRowText(const wchar_t* boxName, bool account) {
  auto* share = static_cast<COptionUI*>(m_PaintManager.FindControl(boxName));
  if (!share) return;
  auto edit = [this, account](size_t index) {
    return static_cast<CEditUI*>(
        m_PaintManager.FindControl((account ? ChannelAccountName(index) : ChannelPasswordName(index)).c_str()));
  };
  if (!share->IsSelected()) {
    for (const Row& row : m_rows) {
      // Unlocks every row, ticked or not, since ticks may have changed after the copy. The copied
      // texts stay.
      if (CEditUI* e = edit(row.index)) e->SetEnabled(true);
    }
    return;
  }
  bool first = true;
  std::wstring text;
  for (const Row& row : m_rows) {
    auto* box = static_cast<COptionUI*>(m_PaintManager.FindControl(ChannelBoxName(row.index).c_str()));
    CEditUI* e = edit(row.index);
    if (!box || !box->IsSelected() || !e) continue;
    // Later rows are overwritten from this one. A flag is used rather than a test for empty text,
    // because the first row's text may itself be empty and is then shared as such.
    if (first) {
      text = e->GetText().str();
      first = false;
    }
    e->SetText(text.c_str());
    e->SetEnabled(false);
  }
  // first is still true when no ticked row was met. Only the account box says so; the password box
  // stays silent, as does a host without channels.
  if (first && account && !m_host.ChannelList.empty()) Prompt(L"请选择摄像头！");
}

void CAddCamerabyServer::UpdateCounter(CControlUI* sender) {
  if (!sender) return;
  const CDuiString name = sender->GetName();
  const struct {
    const wchar_t* edit;
    const wchar_t* label;
    const wchar_t* limit;
  } counters[] = {{L"Edit_CameraName", L"lb_camNameCount", L"/30"},
                  {L"Edit_Address", L"lb_camIPCount", L"/15"},
                  {L"Edit_Remark", L"lb_remarkCount", L"/30"}};
  for (const auto& c : counters) {
    if (name != c.edit) continue;
    if (CControlUI* label = m_PaintManager.FindControl(c.label)) {
      // Counts the wide characters of the text: a name of 12 gives "12/30". The limit is only
      // shown here, not enforced.
      label->SetText((std::to_wstring(sender->GetText().str().size()) + c.limit).c_str());
    }
  }
}

void CAddCamerabyServer::FillFloorCombo(int opening) {
  auto* byServer = static_cast<COptionUI*>(m_PaintManager.FindControl(L"op_ByServerAdd"));
  auto* byManual = static_cast<COptionUI*>(m_PaintManager.FindControl(L"op_ManualAdd"));
  const bool server = byServer && byServer->IsSelected();
  const bool manual = byManual && byManual->IsSelected();
  // With both options selected the mode cannot be told, so neither combo is touched.
  if (server && manual) return;
  // A click on a mode option arrives before the option is selected: the combo filled is the
  // one of the mode being opened.
  CComboUI* combo = (server && opening == 0) ? m_pFloorByManual : m_pFloorByServer;
  if (!combo) return;
  combo->RemoveAll();
  // Item 0 is floor 1, and FloorOf relies on that order. SetArea must have run before, since the
  // number of floors comes from m_area.
  for (int n = 1; n <= m_area.Floor; ++n) {
    const std::wstring text = L"第" + std::to_wstring(n) + L"层";
    auto* item = new CListLabelElementUI;
    item->SetText(text.c_str());
    item->SetToolTip(text.c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    combo->Add(item);
  }
  combo->SelectItem(0);
}

// Turns the selected position into a floor: the third item is position 2 and gives 3. A combo with
// nothing selected reports -1 and gives 0; a missing combo gives 1.
int CAddCamerabyServer::FloorOf(CComboUI* combo) const { return combo ? combo->GetCurSel() + 1 : 1; }

// Fills camera from the form. On a fault it shows the message itself and returns false, so the
// caller just stops.
bool CAddCamerabyServer::CheckManualForm(AreaCamera& camera) {
  std::wstring texts[6];
  // All six edits or none: if one is missing from the skin, the form is judged as six empty texts
  // instead of being half read.
  if (std::all_of(std::begin(m_pManual), std::end(m_pManual), [](CEditUI* e) { return e != nullptr; })) {
    for (int i = 0; i < 6; ++i) texts[i] = settings::TrimInput(m_pManual[i]->GetText().str());
  }
  const std::wstring fault = settings::ReadCameraForm(texts, true, camera);
  if (!fault.empty()) {
    Prompt(fault.c_str());
    return false;
  }
  // The brand is the combo's position plus one, so the first entry is 1. Nothing selected (-1)
  // gives 0, the same as a missing combo.
  camera.Brand = m_pBrand ? m_pBrand->GetCurSel() + 1 : 0;
  return true;
}

void CAddCamerabyServer::AddManually() {
  AreaCamera camera;
  if (!CheckManualForm(camera)) return;
  const int floor = FloorOf(m_pFloorByManual);
  const int areaId = m_area.AreaID;
  const int module = StartModule();
  int result = -1;
  bool taken = false;
  // The inputs were read into locals beforehand; the outcome comes back through taken and result.
  settings::RunUnderLoadingWindow(m_hWnd, AddingWindow(), [&] {
    // Two cameras at one address would show one picture under two names: an address the
    // platform holds already is refused before anything is added.
    taken = AddressTaken(CPlatformApi().GetAllCameras(), camera.IP);
    if (taken) return;
    result = CPlatformApi().AddCamera(areaId, camera.Name, camera.IP, camera.Port, camera.Account, camera.Pwd,
                                      camera.Brand, camera.Position, module, floor);
  });
  // Tested before result, which is still -1 when the address was taken; the other order would show
  // the general failure message instead of naming the address.
  if (taken) {
    Prompt((L"添加失败，IP地址" + Wide(camera.IP) + L"已被其他摄像头使用!").c_str());
    return;
  }
  // A positive answer is the new camera's ID; 0 and negative values are failures. The dialog stays
  // open so the form can be corrected.
  if (result <= 0) {
    CommonTools::GetLog().write(CommonTools::kLogError, "添加摄像头失败，错误码为: %s\n",
                                std::to_string(result).c_str());
    Prompt(L"新增摄像头失败，请检查IP是否重复");
    return;
  }
  TakeCameraIntoHostChannels(camera.IP, m_area, camera.Name, camera.Brand, std::to_string(result));
  camera.ID = std::to_string(result);
  camera.floor = floor;
  // A copy is extended and posted; m_area itself keeps its old camera list.
  AreaCameras area = m_area;
  area.Cameras.push_back(camera);
  SendOperationLog("添加\"" + camera.Name + "\"摄像头");
  PostToSettingsPage(area);
  Close(kAdded);
}

// Works in four steps: gather the ticked rows, check them, send them, record what was accepted.
// Returns true only when every picked camera was added, and Notify closes the dialog only then.
bool CAddCamerabyServer::AddFromHost() {
  if (m_host.ID.empty()) {
    Prompt(L"未发现录播主机！");
    return false;
  }
  // The rows are read here, on the window's thread; the worker only talks to the platform.
  std::vector<Pick> picks;
  for (const Row& row : m_rows) {
    auto* box = static_cast<COptionUI*>(m_PaintManager.FindControl(ChannelBoxName(row.index).c_str()));
    if (!box || !box->IsSelected()) continue;
    // One name with a blank refuses the whole selection, before anything has been sent.
    if (row.channel.CameraName.find(' ') != std::string::npos) {
      Prompt((L"添加失败，摄像头" + Wide(row.channel.CameraName) + L"名字中包含空格!").c_str());
      return false;
    }
    Pick pick;
    pick.channel = row.channel;
    auto* account = static_cast<CEditUI*>(m_PaintManager.FindControl(ChannelAccountName(row.index).c_str()));
    auto* pwd = static_cast<CEditUI*>(m_PaintManager.FindControl(ChannelPasswordName(row.index).c_str()));
    // A missing edit leaves the text empty, which the check after the loop turns into a refusal.
    if (account) pick.account = Narrow(account->GetText().str());
    if (pwd) pick.pwd = Narrow(pwd->GetText().str());
    picks.push_back(pick);
  }
  if (picks.empty()) {
    Prompt(L"未选择添加摄像头！");
    return false;
  }
  for (const Pick& pick : picks) {
    if (pick.account.empty() || pick.pwd.empty()) {
      Prompt(L"已选择摄像头登陆账号为空！");
      return false;
    }
  }
  const int floor = FloorOf(m_pFloorByServer);
  const int areaId = m_area.AreaID;
  const int module = StartModule();
  // Copied, like the values above, so that the work below reads no member of the dialog.
  const std::string hostName = m_host.Name;
  settings::RunUnderLoadingWindow(m_hWnd, AddingWindow(), [&] {
    for (Pick& pick : picks) {
      const CameraInfo& c = pick.channel;
      // Each pick keeps its own result, so one refusal does not stop the others, and the loop
      // further down can tell which were accepted.
      pick.result = CPlatformApi().AddCamera(areaId, c.CameraName, c.CameraIP, kHostAddPort, pick.account, pick.pwd,
                                             c.Brand, "", module, floor);
      if (pick.result > 0) {
        SendOperationLog("通过主机添加摄像头,摄像头名-" + c.CameraName + ",主机名-" + hostName);
      }
    }
  });

  // Only a camera the platform took joins the area, in the dialog's host and in the map.
  AreaCameras area = m_area;
  bool partlyFailed = false;
  for (const Pick& pick : picks) {
    const CameraInfo& c = pick.channel;
    if (pick.result <= 0) {
      CommonTools::GetLog().write(CommonTools::kLogError, "%s摄像头添加失败！\n", c.CameraName.c_str());
      partlyFailed = true;
      continue;
    }
    // The pick holds a copy of the channel, so the element of the host's list has to be found
    // again; the address is the key.
    auto it = std::find_if(m_host.ChannelList.begin(), m_host.ChannelList.end(),
                           [&c](const CameraInfo& k) { return k.CameraIP == c.CameraIP; });
    if (it != m_host.ChannelList.end()) {
      it->AreaID = m_area.AreaID;
      it->AreaName = m_area.AreaName;
      it->CameraID = std::to_string(pick.result);
      it->Module = module;
    }
    // Written back for each accepted camera, so those already taken stay recorded in the map even
    // if a later one failed. An entry that is gone meanwhile is skipped.
    if (OtherVideoServer* entry = FindRecorderHost(m_host.ID)) *entry = m_host;
    AreaCamera camera;
    camera.Port = c.CameraPort;
    camera.Brand = c.Brand;
    camera.Account = pick.account;
    camera.Pwd = pick.pwd;
    camera.ID = std::to_string(pick.result);
    camera.IP = c.CameraIP;
    camera.Name = c.CameraName;
    camera.floor = floor;
    area.Cameras.push_back(camera);
  }
  if (partlyFailed) {
    Prompt(L"部分摄像头添加失败，请检查IP是否重复!");
    return false;
  }
  PostToSettingsPage(area);
  return true;
}

void CAddCamerabyServer::Notify(TNotifyUI& msg) {
  // An event without a sender gets an empty name, which matches no control tested below.
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_Cancel" || name == L"btn_close") {
      Close(kCancelled);
      return;
    }
    if (name == L"btn_Ok") {
      auto* byServer = static_cast<COptionUI*>(m_PaintManager.FindControl(L"op_ByServerAdd"));
      auto* byManual = static_cast<COptionUI*>(m_PaintManager.FindControl(L"op_ManualAdd"));
      if (!byServer || !byManual) return;
      if (byServer->IsSelected()) {
        // Host mode closes here on success. AddManually returns nothing and closes the dialog
        // itself.
        if (AddFromHost()) Close(kAdded);
      } else if (byManual->IsSelected()) {
        AddManually();
      }
      return;
    }
    if (name == L"op_ByServerAdd" || name == L"op_ManualAdd") {
      if (!m_pByServer || !m_pByManual) return;
      // Decided by the name clicked, since the option is not yet selected when its click arrives.
      // FillFloorCombo(0) allows for the same order.
      const bool server = name == L"op_ByServerAdd";
      m_pByServer->SetVisible(server);
      m_pByManual->SetVisible(!server);
      FillFloorCombo(0);
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"Comb_VideoServer") {
    // Reached by the user's choice and also by the SelectItem call in FillHostCombo.
    SelectHost();
    return;
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    if (name == L"ALLselect") {
      TickAllChannels();
    } else if (name == L"Account") {
      ShareAccount();
    } else if (name == L"Pwd") {
      SharePassword();
    }
    return;
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    UpdateCounter(msg.pSender);
    return;
  }
  WindowImplBase::Notify(msg);
}

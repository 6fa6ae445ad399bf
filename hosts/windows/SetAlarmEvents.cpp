/*
 * Lets the user view and change a camera's smart events on a recording device: on or off, default
 * region, weekly schedule and alarm actions. Choosing a channel shows the events it supports and
 * selects the first; choosing an event or a day reads its settings from the device into raw byte
 * blocks and shows them. Saving edits copies of those blocks and sends them back, so an event must
 * have been read before it can be saved. The table kKinds tells the shared code where each event's
 * fields lie. Events of the STD family use three blocks, two of which are shared by all such
 * events and marked with their current holder.
 */
#include "hosts/windows/SetAlarmEvents.h"

#include <cstring>

#include "CommonTools/Text.h"
#include "ui/windows/Desktop.h"
#include "ui/windows/MessageBox.h"
#include "hosts/SmartEvents.h"
#include "ui/timepicker/TimeWnd.h"
#include "hosts/windows/WeeklyRows.h"
#include "ui/forms/SettingsRules.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kCaption = L"提示";
constexpr const wchar_t* kReadFailed = L"读取智能事件配置失败！";
// These two are compared with m_event, which is the text of the chosen option, so they must match
// both the layout's text and the names in kKinds.
constexpr const wchar_t* kDefocus = L"虚焦侦测";
constexpr const wchar_t* kSceneChange = L"场景变换侦测";
// Written together with a default region, except for the event whose Region says to keep its
// sensitivity.
constexpr BYTE kDefaultSensitivity = 50;
constexpr DWORD kStdParamsSize = sizeof(NET_DVR_EVENT_PARAM);
constexpr DWORD kScheduleSize = sizeof(NET_DVR_EVENT_SCHEDULE);
constexpr DWORD kLinkageSize = sizeof(NET_DVR_EVENT_TRIGGER);
// STD events all use the same three structures, so their offsets are constants here and stay 0 or
// -1 in kKinds.
constexpr size_t kStdEnableAt = offsetof(NET_DVR_EVENT_PARAM, byEnable);
constexpr size_t kStdRegionAt = offsetof(NET_DVR_EVENT_PARAM, struRegion);
constexpr size_t kStdSensitivityAt = offsetof(NET_DVR_EVENT_PARAM, bySensitivity);
constexpr size_t kScheduleTableAt = offsetof(NET_DVR_EVENT_SCHEDULE, struAlarmTime);
constexpr size_t kLinkageActionAt = offsetof(NET_DVR_EVENT_TRIGGER, dwHandleType);

// How an event is exchanged with the device. kDetection and kFace use one block with its own read
// and write command, and kFace needs its size word set before reading; kStd uses separate
// parameter, schedule and linkage blocks.
enum class Family { kDetection, kFace, kStd };
// What the default-range box means for an event. kLine and kPolygon use the offsets in kKinds; the
// three STD values share kStdRegionAt. kStdPolygonKeepSensitivity leaves the sensitivity alone on
// saving, and kStdUnchecked doesn't set the box on loading, though a ticked box still writes the
// default polygon.
enum class Region { kNone, kLine, kPolygon, kStdPolygon, kStdPolygonKeepSensitivity, kStdUnchecked };

// Copies the value out, because an offset into a byte vector gives no typed object to point at.
// There is no range check: at + sizeof(T) must lie within the bytes, which the sizes set in the
// constructor provide for the offsets of kKinds.
template <class T>
T Load(const std::vector<uint8_t>& bytes, size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <class T>
void Store(std::vector<uint8_t>& bytes, size_t at, const T& value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Writes the block's length into its first DWORD, so the vector must already have its final size.
void SetSizeWord(std::vector<uint8_t>& bytes) { Store(bytes, 0, static_cast<DWORD>(bytes.size())); }

std::vector<smartevents::RowText> RowsOf(CPaintManagerUI& pm) {
  std::vector<smartevents::RowText> rows;
  for (const weekly::RowTexts& r : weekly::ReadRows(pm, CSetAlarmEvents::kRows)) rows.push_back({r.row, r.start, r.end});
  return rows;
}

// Rows written into the week at `at` of the bytes (on a copy of the week, so a refusal changes
// nothing); the refusal's message, or "".
std::wstring WriteRowsAt(std::vector<uint8_t>& bytes, size_t at, const std::vector<smartevents::RowText>& rows,
                         const std::string& mask) {
  smartevents::HikWeek week;
  std::memcpy(&week, bytes.data() + at, sizeof week);
  const std::wstring refusal = smartevents::WriteRows(week, rows, mask);
  if (refusal.empty()) std::memcpy(bytes.data() + at, &week, sizeof week);
  return refusal;
}

}  // namespace

// One event's entry in kKinds. Its position there is also the index of its block in m_blocks.
struct CSetAlarmEvents::EventKind {
  const wchar_t* name;
  int flag;  // -1: no capability flag
  Family family;
  // For STD events this is only a base: the SDK's GET and SET offsets for parameters, schedule and
  // linkage are added to it for each request.
  DWORD read;   // detection and face: the read command; STD: the base
  DWORD write;  // detection and face: the write command
  DWORD size;   // detection and face: the block's size
  size_t enableAt;
  long actionAt;  // -1: no action word
  long tableAt;   // -1: no schedule
  Region region;
  // This and sensitivityAt are used only with kLine and kPolygon; the zeros elsewhere are fillers,
  // not real offsets.
  size_t regionAt;
  size_t sensitivityAt;
};

// Names must equal the option texts of the layout, since CurrentKind searches by them. New events
// go before the last entry, which kRegionExiting takes to be the region-exiting one.
static const CSetAlarmEvents::EventKind kKinds[] = {
    {L"虚焦侦测", kAbilityDefocus, Family::kDetection, NET_DVR_GET_DEFOCUSPARAM, NET_DVR_SET_DEFOCUSPARAM,
     sizeof(NET_DVR_DEFOCUSPARAM), offsetof(NET_DVR_DEFOCUSPARAM, byEnable),
     offsetof(NET_DVR_DEFOCUSPARAM, dwHandleType), -1, Region::kNone, 0, 0},
    {L"场景变换侦测", kAbilitySceneChange, Family::kDetection, NET_DVR_GET_SCENECHANGE_DETECTIONCFG,
     NET_DVR_SET_SCENECHANGE_DETECTIONCFG, sizeof(NET_DVR_SCENECHANGE_DETECTION),
     offsetof(NET_DVR_SCENECHANGE_DETECTION, byEnable), offsetof(NET_DVR_SCENECHANGE_DETECTION, dwHandleType),
     offsetof(NET_DVR_SCENECHANGE_DETECTION, struAlarmTime), Region::kNone, 0, 0},
    {L"区域入侵侦测", kAbilityIntrusion, Family::kDetection, NET_DVR_GET_FIELD_DETECTION, NET_DVR_SET_FIELD_DETECTION,
     sizeof(NET_VCA_FIELDDETECION), offsetof(NET_VCA_FIELDDETECION, byEnable),
     offsetof(NET_VCA_FIELDDETECION, dwHandleType), offsetof(NET_VCA_FIELDDETECION, struAlarmTime), Region::kPolygon,
     offsetof(NET_VCA_FIELDDETECION, struRegion), offsetof(NET_VCA_FIELDDETECION, bySensitivity)},
    {L"越界侦测", kAbilityLineCrossing, Family::kDetection, NET_DVR_GET_TRAVERSE_PLANE_DETECTION,
     NET_DVR_SET_TRAVERSE_PLANE_DETECTION, sizeof(NET_VCA_TRAVERSE_PLANE_DETECTION),
     offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, byEnable), offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, dwHandleType),
     offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, struAlarmTime), Region::kLine,
     offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, struPlaneBottom),
     offsetof(NET_VCA_TRAVERSE_PLANE_DETECTION, bySensitivity)},
    {L"徘徊侦测", kAbilityLoitering, Family::kStd, NET_DVR_STD_LOITERING, 0, 0, 0, -1, -1, Region::kStdPolygon, 0, 0},
    {L"人员聚集侦测", kAbilityGathering, Family::kStd, NET_DVR_STD_GROUP, 0, 0, 0, -1, -1,
     Region::kStdPolygonKeepSensitivity, 0, 0},
    {L"快速移动侦测", kAbilityFastMoving, Family::kStd, NET_DVR_STD_RAPIDMOVE, 0, 0, 0, -1, -1, Region::kStdPolygon, 0,
     0},
    {L"停车侦测", kAbilityParking, Family::kStd, NET_DVR_STD_PARKING, 0, 0, 0, -1, -1, Region::kStdPolygon, 0, 0},
    {L"物品遗留侦测", kAbilityObjectLeft, Family::kStd, NET_DVR_STD_UNATTENDED_BAGGAGE, 0, 0, 0, -1, -1,
     Region::kStdPolygon, 0, 0},
    {L"物品拿取侦测", kAbilityObjectTaken, Family::kStd, NET_DVR_STD_ATTENDED_BAGGAGE, 0, 0, 0, -1, -1,
     Region::kStdPolygon, 0, 0},
    {L"人脸侦测", kAbilityFaceDetection, Family::kFace, NET_DVR_GET_FACE_DETECT, NET_DVR_SET_FACE_DETECT,
     sizeof(NET_DVR_FACE_DETECTION), offsetof(NET_DVR_FACE_DETECTION, byEnable),
     offsetof(NET_DVR_FACE_DETECTION, dwHandleType), offsetof(NET_DVR_FACE_DETECTION, struAlarmTime), Region::kNone, 0,
     0},
    {L"离开区域侦测", -1, Family::kStd, NET_DVR_STD_REGION_EXITING, 0, 0, 0, -1, -1, Region::kStdUnchecked, 0, 0},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
constexpr int kRegionExiting = kKindCount - 1;

CSetAlarmEvents::CSetAlarmEvents(LONG login) : m_login(login), m_flags(kAbilityCount, 0) {
  // Each block gets its full size at once, so writing at an offset is within bounds even before a
  // read. Being full of zeros is not the same as being read: the read flag and the holder guard
  // the saving.
  m_blocks.resize(kKindCount);
  for (int k = 0; k < kKindCount; ++k) {
    const EventKind& kind = kKinds[k];
    m_blocks[static_cast<size_t>(k)].bytes.assign(kind.family == Family::kStd ? kStdParamsSize : kind.size, 0);
  }
  m_schedule.bytes.assign(kScheduleSize, 0);
  m_linkage.bytes.assign(kLinkageSize, 0);
}

void CSetAlarmEvents::InitWindow() {
  // Any of these may be null if the layout lacks the control. The code below tests the channel
  // combo, enable box and time area before using them.
  m_pTimeArea = m_PaintManager.FindControl(L"VLTimeArea");
  m_pAllDays = m_PaintManager.FindControl(weekly::kAllDayBox);
  m_pChannels = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_AlarmEventChannels"));
  m_pEnable = m_PaintManager.FindControl(L"Check_Enable_SMD_alarm");
  m_pDays = static_cast<CComboUI*>(m_PaintManager.FindControl(weekly::kDayCombo));
  m_pAllWeek = m_PaintManager.FindControl(weekly::kAllWeekBox);
  m_pDefaultRange = m_PaintManager.FindControl(L"Check_Default_Range");
}

int CSetAlarmEvents::Prompt(const std::wstring& text) {
  CMessageBox box(0);
  return box.Show(m_hWnd, text.c_str(), kCaption);
}

// A missing control, or one that is not an option box, counts as unticked. SaveEvent therefore
// looks for the action boxes separately before it trusts their state.
bool CSetAlarmEvents::Checked(const wchar_t* name) const {
  CControlUI* c = m_PaintManager.FindControl(name);
  auto* box = c ? static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION)) : nullptr;
  return box && box->IsSelected();
}

void CSetAlarmEvents::Check(const wchar_t* name, bool on) {
  CControlUI* c = m_PaintManager.FindControl(name);
  if (auto* box = c ? static_cast<COptionUI*>(c->GetInterface(DUI_CTR_OPTION)) : nullptr) box->Selected(on);
}

// ---- Channels and events ---------------------------------------------------------------------

bool CSetAlarmEvents::FillChannelCombo() {
  if (m_pChannels) {
    m_pChannels->RemoveAll();
    for (const CameraInfo& c : m_channels) {
      auto* item = new CListLabelElementUI;
      const std::wstring name = CommonTools::StringToWString(c.CameraName);
      item->SetText(name.c_str());
      item->SetToolTip(name.c_str());
      item->SetUserData(std::to_wstring(c.Channel).c_str());
      item->SetAttribute(L"align", L"center");
      item->SetAttribute(L"textcolor", L"#EFFFFF");
      m_pChannels->Add(item);
    }
    // Selecting an item raises the combo's item-select notification, which runs SelectChannel and
    // loads the first event. The channels must therefore be set before this call.
    m_pChannels->SelectItem(0);
    // The text stays empty when there are no channels or the first has no name; both end in the
    // prompt, and the opener then drops the dialog.
    if (!m_pChannels->GetText().IsEmpty()) return true;
  }
  Prompt(L"当前未发现摄像头！");
  return false;
}

int CSetAlarmEvents::ChosenChannel() const {
  const std::wstring text = m_pChannels ? m_pChannels->GetText().str() : std::wstring();
  int channel = -1;
  for (const CameraInfo& c : m_channels) {
    if (CommonTools::StringToWString(c.CameraName) == text) channel = c.Channel;  // the last match wins
  }
  return channel;
}

// Null when the option's text is not in the table, or no event is chosen. Loading and saving then
// do nothing, without a message.
const CSetAlarmEvents::EventKind* CSetAlarmEvents::CurrentKind() const {
  for (const EventKind& k : kKinds) {
    if (m_event == k.name) return &k;
  }
  return nullptr;
}

void CSetAlarmEvents::SelectChannel(const std::wstring& /*name*/) {
  CControlUI* prompt = m_PaintManager.FindControl(L"prompt_label");
  CControlUI* area = m_PaintManager.FindControl(L"checkarea");
  if (prompt) prompt->SetVisible(false);
  if (area) area->SetVisible(true);
  // Cleared before anything can return early: a channel without supported events then leaves no
  // event chosen, and SaveAlarmEvent reports that instead of saving the previous channel's event.
  m_event.clear();
  const int channel = ChosenChannel();
  if (channel < 0) return;
  m_flags = GetHikEventAbility(m_login, channel);
  CControlUI* first = nullptr;
  for (int i = 0; i < kAbilityCount; ++i) {
    // The number in the option's name is the index of its capability flag, so "Opt3" is shown when
    // m_flags[3] is 1. Options missing from the layout are skipped and can't become the first
    // choice.
    CControlUI* option = m_PaintManager.FindControl((L"Opt" + std::to_wstring(i)).c_str());
    if (!option) continue;
    option->SetVisible(m_flags[static_cast<size_t>(i)] == 1);
    if (!first && m_flags[static_cast<size_t>(i)] == 1) first = option;
  }
  if (!first) return;
  SelectAlarmEvent(first);
}

void CSetAlarmEvents::SelectAlarmEvent(CControlUI* option) {
  if (auto* o = static_cast<COptionUI*>(option->GetInterface(DUI_CTR_OPTION))) {
    if (!o->IsSelected()) {
      // Selected(true) notifies at once and comes back through Notify. Without the flag,
      // SelectAlarmEvent would run a second time inside itself and read the device twice.
      m_selecting = true;  // its notification is this very selection
      o->Selected(true);
      m_selecting = false;
    }
  }
  // Must be set before the two calls below, as both work from m_event.
  m_event = option->GetText().str();
  ShowEventControls();
  LoadCurrentEvent();
}

void CSetAlarmEvents::ShowEventControls() {
  const bool defocus = m_event == kDefocus;
  CControlUI* prompt = m_PaintManager.FindControl(L"prompt_label");
  CControlUI* area = m_PaintManager.FindControl(L"checkarea");
  if (prompt) prompt->SetVisible(defocus);
  if (area) area->SetVisible(!defocus && m_event != kSceneChange);
  EnableScheduleControls(defocus);
  if (m_pEnable) {
    const std::wstring text = L"启用" + m_event;
    m_pEnable->SetText(text.c_str());
    // The width depends on GBK bytes, two for each Chinese character. "启用" with the defocus name
    // is 6 characters, so 12 bytes and width 143; with the scene-change name it is 8 characters,
    // 16 bytes and width 180.
    const size_t bytes = CommonTools::FromUtf8(CommonTools::CStringToString(text), "GBK").size();
    m_pEnable->SetFixedWidth(bytes > 12 ? 180 : 143);
  }
}

void CSetAlarmEvents::EnableScheduleControls(bool defocus) {
  // The defocus event has no schedule in kKinds, so its day and time controls are locked; for the
  // other events they are opened again.
  for (const wchar_t* holder : {L"HZ_Set_VideoDate", L"HZ_Set_ALLWks"}) {
    if (auto* c = static_cast<CContainerUI*>(m_PaintManager.FindControl(holder))) c->SetMouseChildEnabled(!defocus);
  }
  if (m_pTimeArea) m_pTimeArea->SetEnabled(!defocus);
}

// ---- Reading -----------------------------------------------------------------------------------

void CSetAlarmEvents::ShowRows(const uint8_t* table) {
  for (int r = 1; r <= kRows; ++r) {
    NET_DVR_SCHEDTIME t;
    // The week is a flat array of MAX_TIMESEGMENT_V30 slots for each day. Days count from 0 and
    // rows from 1, so day 2, row 3 is slot 2 * MAX_TIMESEGMENT_V30 + 2.
    std::memcpy(&t, table + sizeof t * (MAX_TIMESEGMENT_V30 * static_cast<size_t>(m_day) + (r - 1)), sizeof t);
    weekly::ShowRow(m_PaintManager, r, t.byStartHour, t.byStartMin, t.byStopHour, t.byStopMin);
  }
}

void CSetAlarmEvents::ShowActions(uint32_t word) {
  Check(L"Check_Popup_alarm", (word & HANDLE_TYPE_MONITOR) != 0);
  Check(L"Check_Sound_alarm", (word & HANDLE_TYPE_AUDIO) != 0);
  Check(L"Check_Upload_alarm", (word & HANDLE_TYPE_CENTER) != 0);
}

uint32_t CSetAlarmEvents::ActionWord() const {
  // Builds the complete word from the three boxes rather than changing single bits of the stored
  // one.
  return (Checked(L"Check_Popup_alarm") ? HANDLE_TYPE_MONITOR : 0) |
         (Checked(L"Check_Sound_alarm") ? HANDLE_TYPE_AUDIO : 0) |
         (Checked(L"Check_Upload_alarm") ? HANDLE_TYPE_CENTER : 0);
}

void CSetAlarmEvents::LoadCurrentEvent() {
  // Runs on a change of channel, event or day and asks the device each time, so ticks and times
  // not yet saved give way to the device's values.
  const EventKind* kind = CurrentKind();
  const int channel = ChosenChannel();
  if (!kind || channel < 0) return;
  const int index = static_cast<int>(kind - kKinds);
  Block& block = m_blocks[static_cast<size_t>(index)];
  if (kind->family != Family::kStd) {
    // Read into a local buffer, so a failed request can't leave half-filled bytes in the block.
    std::vector<uint8_t> bytes(kind->size, 0);
    if (kind->family == Family::kFace) SetSizeWord(bytes);
    if (!smartevents::GetDeviceBlock(m_login, kind->read, channel, bytes.data(), kind->size)) {
      // Zeros shown as the device's set-up would be saved back over it.
      block.read = false;
      Prompt(kReadFailed);
      return;
    }
    block.bytes = bytes;
    block.read = true;
    Check(L"Check_Enable_SMD_alarm", bytes[kind->enableAt] != 0);
    if (kind->tableAt >= 0) ShowRows(bytes.data() + kind->tableAt);
    if (kind->actionAt >= 0) ShowActions(Load<DWORD>(bytes, static_cast<size_t>(kind->actionAt)));
    if (kind->region == Region::kLine) {
      // The box is ticked only if the stored line is the default one. An unticked box thus stands
      // for a custom region, which saving leaves as it is.
      Check(L"Check_Default_Range", smartevents::IsDefaultLine(Load<NET_VCA_LINE>(bytes, kind->regionAt)));
    } else if (kind->region == Region::kPolygon) {
      Check(L"Check_Default_Range", smartevents::IsDefaultPolygon(Load<NET_VCA_POLYGON>(bytes, kind->regionAt)));
    }
    return;
  }
  // The three requests are independent: each one that succeeds is shown, and however many fail, a
  // single prompt follows at the end.
  bool failed = false;
  std::vector<uint8_t> params(kStdParamsSize, 0);
  if (smartevents::GetStdBlock(m_login, kind->read + NET_DVR_STD_PARAM_GET, channel, params.data(), kStdParamsSize)) {
    block.bytes = params;
    block.read = true;
    // Only the value 1 counts as enabled here, whereas the other families take any nonzero value.
    Check(L"Check_Enable_SMD_alarm", params[kStdEnableAt] == 1);
    if (kind->region != Region::kStdUnchecked) {
      Check(L"Check_Default_Range", smartevents::IsDefaultPolygon(Load<NET_VCA_POLYGON>(params, kStdRegionAt)));
    }
  } else {
    block.read = false;
    failed = true;
  }
  std::vector<uint8_t> schedule(kScheduleSize, 0);
  if (smartevents::GetStdBlock(m_login, kind->read + NET_DVR_STD_SCHEDULE_GET, channel, schedule.data(),
                               kScheduleSize)) {
    m_schedule.bytes = schedule;
    m_schedule.read = true;
    // One schedule buffer serves all STD events. The holder records whose schedule it is, so
    // SaveEvent can refuse to send it for another event.
    m_schedule.holder = index;
    ShowRows(schedule.data() + kScheduleTableAt);
  } else {
    m_schedule.holder = -1;  // what it holds is another event's
    failed = true;
  }
  std::vector<uint8_t> linkage(kLinkageSize, 0);
  if (smartevents::GetStdBlock(m_login, kind->read + NET_DVR_STD_TRIGGER_GET, channel, linkage.data(),
                               kLinkageSize)) {
    m_linkage.bytes = linkage;
    m_linkage.read = true;
    m_linkage.holder = index;
    ShowActions(Load<DWORD>(linkage, kLinkageActionAt));
  } else {
    // As with the schedule, the old bytes stay but belong to no event until the next successful
    // read.
    m_linkage.holder = -1;
    failed = true;
  }
  if (failed) Prompt(kReadFailed);
}

// ---- Saving ------------------------------------------------------------------------------------

void CSetAlarmEvents::SaveAlarmEvent() {
  if (!m_pChannels || m_pChannels->GetText().IsEmpty()) {
    Prompt(L"未发现摄像头！");
    return;
  }
  if (m_event.empty()) {
    Prompt(L"未发现可进行设置的智能事件类型！");
    return;
  }
  const EventKind* kind = CurrentKind();
  if (!kind) return;
  // The dialog closes only after a success; on failure it stays open with the user's entries. When
  // rows are refused, SaveEvent has already shown the reason and the general failure message
  // follows it.
  if (SaveEvent(*kind)) {
    Prompt(L"设置成功！");
    Close(1);
  } else {
    Prompt(L"设置失败！");
  }
}

bool CSetAlarmEvents::SaveEvent(const EventKind& kind) {
  if (!m_pEnable) return false;
  const int index = static_cast<int>(&kind - kKinds);
  Block& block = m_blocks[static_cast<size_t>(index)];
  const bool enable = Checked(L"Check_Enable_SMD_alarm");
  // If even one action box is missing, the stored action word is kept, because ActionWord would
  // take the missing box for an unticked one.
  const bool actionBoxes = m_PaintManager.FindControl(L"Check_Popup_alarm") &&
                           m_PaintManager.FindControl(L"Check_Sound_alarm") &&
                           m_PaintManager.FindControl(L"Check_Upload_alarm");
  const std::string mask = weekly::TargetDayMaskOf(m_PaintManager, m_day);
  const std::vector<smartevents::RowText> rows = RowsOf(m_PaintManager);
  const bool defaultRange = Checked(L"Check_Default_Range");
  const int channel = ChosenChannel();

  // Everything is edited in copies and checked before the first request: a refused save sends
  // nothing, and the dialog's blocks take the edits once the device did.
  std::vector<uint8_t> bytes = block.bytes;
  if (kind.family != Family::kStd) {
    // The edits go on top of what was last read, so fields the dialog doesn't show return to the
    // device with their old values.
    bytes[kind.enableAt] = enable ? 1 : 0;
    if (actionBoxes && kind.actionAt >= 0) Store(bytes, static_cast<size_t>(kind.actionAt), ActionWord());
    // An unticked box changes neither region nor sensitivity: the block keeps what the device
    // reported.
    if (defaultRange && kind.region == Region::kLine) {
      NET_VCA_LINE line{};
      smartevents::SetDefaultLine(line);
      Store(bytes, kind.regionAt, line);
      bytes[kind.sensitivityAt] = kDefaultSensitivity;
    } else if (defaultRange && kind.region == Region::kPolygon) {
      // Starts from the stored polygon, so members that SetDefaultPolygon doesn't set keep their
      // values.
      NET_VCA_POLYGON polygon = Load<NET_VCA_POLYGON>(bytes, kind.regionAt);
      smartevents::SetDefaultPolygon(polygon);
      Store(bytes, kind.regionAt, polygon);
      bytes[kind.sensitivityAt] = kDefaultSensitivity;
    }
    std::wstring refusal;
    if (kind.tableAt >= 0) {
      refusal = WriteRowsAt(bytes, static_cast<size_t>(kind.tableAt), rows, mask);
    } else {
      // No schedule to keep, but the rows must still make sense.
      std::vector<weekly::Segment> segments;
      for (const smartevents::RowText& r : rows) {
        // A row whose start equals its end is an empty period, such as 00:00 to 00:00, and is left
        // out of the order check.
        if (r.start != r.end) segments.push_back({r.row, weekly::ParseTimeText(r.start), weekly::ParseTimeText(r.end)});
      }
      refusal = weekly::CheckOrder(segments, weekly::Order::kEndNotBeforeStart);
    }
    if (!refusal.empty()) {
      Prompt(refusal);
      return false;
    }
    // An event whose last read failed is never written, since its block doesn't hold the device's
    // current settings. The rows are checked first, so a refusal is explained even then.
    if (!block.read || channel < 0 ||
        !smartevents::SetDeviceBlock(m_login, kind.write, channel, bytes.data(), kind.size)) {
      return false;
    }
    // Taken over only once the device has accepted the bytes, so the block still mirrors the
    // device after a failure.
    block.bytes = bytes;
    return true;
  }

  bytes[kStdEnableAt] = enable ? 1 : 0;
  if (defaultRange) {
    NET_VCA_POLYGON polygon = Load<NET_VCA_POLYGON>(bytes, kStdRegionAt);
    smartevents::SetDefaultPolygon(polygon);
    Store(bytes, kStdRegionAt, polygon);
    // The gathering event is the one that keeps its own sensitivity when it gets the default
    // polygon.
    if (kind.region != Region::kStdPolygonKeepSensitivity) bytes[kStdSensitivityAt] = kDefaultSensitivity;
  }
  std::vector<uint8_t> schedule = m_schedule.bytes;
  // The size word is set on the copy, as the buffer may still be the zeros of the constructor.
  // WriteRowsAt changes only the week inside it.
  SetSizeWord(schedule);
  const std::wstring refusal = WriteRowsAt(schedule, kScheduleTableAt, rows, mask);
  if (!refusal.empty()) {
    Prompt(refusal);
    return false;
  }
  std::vector<uint8_t> linkage = m_linkage.bytes;
  SetSizeWord(linkage);
  if (actionBoxes) Store(linkage, kLinkageActionAt, static_cast<DWORD>(ActionWord()));
  // All three blocks must come from this event before anything is sent. If event A's schedule
  // loaded and then event B's failed, the buffer still has A's bytes, but its holder is -1 and
  // saving B stops here.
  if (!block.read || m_schedule.holder != index || m_linkage.holder != index || channel < 0) return false;

  const DWORD base = kind.read;
  // Each sender takes its edits into the dialog's block on its own success. If a later request
  // fails, the blocks already sent still match the device.
  auto sendParams = [&] {
    if (!smartevents::SetStdBlock(m_login, base + NET_DVR_STD_PARAM_SET, channel, bytes.data(), kStdParamsSize)) {
      return false;
    }
    block.bytes = bytes;
    return true;
  };
  auto sendSchedule = [&] {
    if (!smartevents::SetStdBlock(m_login, base + NET_DVR_STD_SCHEDULE_SET, channel, schedule.data(), kScheduleSize)) {
      return false;
    }
    m_schedule.bytes = schedule;
    return true;
  };
  auto sendLinkage = [&] {
    if (!smartevents::SetStdBlock(m_login, base + NET_DVR_STD_TRIGGER_SET, channel, linkage.data(), kLinkageSize)) {
      return false;
    }
    m_linkage.bytes = linkage;
    return true;
  };
  // Region exiting sends its linkage before its schedule; the other STD events do it the other way
  // round. The first failure stops the chain, and what was already sent stays on the device.
  if (index == kRegionExiting) return sendParams() && sendLinkage() && sendSchedule();
  return sendParams() && sendSchedule() && sendLinkage();
}

// ---- Notifications -----------------------------------------------------------------------------

void CSetAlarmEvents::OpenDevicePage() {
  // Only the device's own address goes to the opener, as one argument.
  if (!settings::IsDeviceAddress(m_address) || !app::OpenWebPage(CommonTools::StringToWString("http://" + m_address))) {
    // An address that fails the check and a page that can't be opened give the same message.
    Prompt(L"打开网址失败！");
  }
}

void CSetAlarmEvents::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  const std::wstring text = name.str();
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    auto* box = static_cast<COptionUI*>(msg.pSender->GetInterface(DUI_CTR_OPTION));
    const bool on = box && box->IsSelected();
    if (text.find(L"Opt") != std::wstring::npos) {
      // Only an option being turned on selects an event, and not while SelectAlarmEvent itself is
      // turning it on.
      if (!m_selecting && on) SelectAlarmEvent(msg.pSender);
    } else if (text == weekly::kAllDayBox) {
      if (m_pTimeArea) m_pTimeArea->SetEnabled(!on);
    } else if (text == weekly::kAllWeekBox) {
      if (on) {
        // Whole week and single days exclude each other. Clearing the day boxes notifies again,
        // but with the box off, so the branch below doesn't untick the whole-week box in return.
        for (int k = 1; k <= weekly::kDays; ++k) Check((L"Week" + std::to_wstring(k)).c_str(), false);
      }
    } else if (text.find(weekly::kDayBox) != std::wstring::npos) {
      for (int k = 1; k <= weekly::kDays; ++k) {
        // The search above matches any name containing the day-box text, so the full name is
        // compared here before the whole-week box is cleared.
        if (name.CompareNoCase((L"Week" + std::to_wstring(k)).c_str()) == 0 && on) Check(weekly::kAllWeekBox, false);
      }
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (text == L"Btn_CloseSetAlarmEvents" || text == L"Btn_Cancel") {
      Close(1);
    } else if (text == L"Btn_SmartEventSetting") {
      OpenDevicePage();
    } else if (text == L"Btn_Save") {
      SaveAlarmEvent();
    } else if (IsTimeButton(msg)) {
      ShowTimeWnd(m_hWnd, msg);
    }
    return;
  }
  // An index of -1 means nothing is selected, and as a day it would lead ShowRows to read before
  // the table.
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && static_cast<int>(msg.wParam) != -1) {
    if (text == L"Comb_AlarmEventChannels") {
      SelectChannel(msg.pSender->GetText().str());
    } else if (text == weekly::kDayCombo) {
      // The combo's index is the day's position in the week table, counted from 0. It must be set
      // before loading, because ShowRows picks the day's slots by it.
      m_day = static_cast<int>(msg.wParam);
      LoadCurrentEvent();
    }
  }
}

void OpenSetAlarmEvents(HWND owner, int login, const std::list<CameraInfo>& channels, const std::string& address) {
  CSetAlarmEvents dialog(login);
  // Created hidden, so that the channels can be filled and the first event read before the window
  // appears. If creation fails there is nothing to clean up.
  if (!dialog.Create(owner, CSetAlarmEvents::kTitle, UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0)) return;
  dialog.SetChannels(channels);
  if (!dialog.FillChannelCombo()) {
    ::DestroyWindow(dialog.GetHWND());
    return;
  }
  // Needed only by the button that opens the device's page, so it is early enough here, before the
  // modal loop starts.
  dialog.SetHostAddress(address);
  dialog.CenterWindow();
  // The dialog lives on this function's stack, so the call must block until the window is closed.
  dialog.ShowModal();
}

// The smart-event tab of the settings page: pick a Hikvision or Dahua recorder and one of its
// channels, watch the channel in a small live view, and edit the weekly schedule of one smart
// event of that channel on the device (a Hikvision recorder's line crossing, region entrance or
// fast moving; a Dahua recorder's motion detection).
//
// The page owns one tab object over its own controls and routes to it: the tab being chosen
// (OnTabChosen), another tab being chosen (OnTabLeft), and the notifications of the tab's
// controls (Notify). A host's login, a channel's online state and abilities, its schedules and
// the start of its live view are asked, and the schedules written, on a worker; the results come
// back as tasks of the page, in the order they were asked. A block that could not be read, whose
// read has not come back, or that was read for another channel, is never written back: its read
// shows an error and a save of it fails. Every save's outcome is shown, also after another
// channel was chosen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/duilib/UIlib.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/HostRecords.h"

class CPlayWndDlg;

// What a Hikvision save may do.
enum SmartEventSaveResult {
  kSmartEventWritten = 1,
  kSmartEventNotWritten = 0,
  kSmartEventSegmentRefused = -1,  // a segment message was shown
  kSmartEventControlMissing = -2,
};

class CSmartEventTab {
 public:
  CSmartEventTab(DuiLib::CPaintManagerUI& pm, HWND page);
  ~CSmartEventTab();
  CSmartEventTab(const CSmartEventTab&) = delete;
  CSmartEventTab& operator=(const CSmartEventTab&) = delete;

  // The tab was chosen: hosts, channels, the channel's state and its live view.
  void OnTabChosen();
  // Another tab was chosen: the live view is stopped and dropped.
  void OnTabLeft();
  // A notification of the page; true when it was the tab's.
  bool Notify(DuiLib::TNotifyUI& msg);

  // ---- Operations ----------------------------------------------------------------------------
  bool FillSmartHostCombo();
  bool FillSmartCameraCombo();
  void ShowSmartCameraState();
  void PlaySmartCamera(const std::string& hostId, int channel);
  void LoadLineCrossingSchedule(int day);
  void LoadRegionEntranceSchedule(int day);
  void LoadFastMovingSchedule(int day);
  void LoadFastMovingOfSelectedDay();
  void SelectSmartEvent(const std::wstring& event);
  void LoadMotionDetectConfig();
  void ShowMotionDetectSchedule(int dayIndex);
  // The save button: the channel's abilities asked and the schedule written on the worker, the
  // result shown as a message.
  void SaveClicked();
  void SaveMotionDetectSchedule();

  const OtherVideoServer& CurrentHost() const { return m_host; }
  const CameraInfo& CurrentChannel() const { return m_channel; }
  const CPlayWndDlg* Preview() const { return m_preview; }
  // A host's login, a channel's state, a schedule, a save or the live view's start is under way
  // on the worker.
  bool Asking() const;

  // Event names of the event combo.
  static constexpr const wchar_t* kLineCrossing = L"越界侦测";
  static constexpr const wchar_t* kRegionEntrance = L"进入区域";
  static constexpr const wchar_t* kFastMoving = L"快速移动";
  static constexpr int kRows = 6;

 private:
  enum class Schedule { kNone, kRegionEntrance, kFastMoving };

  void OnHostChosen(const std::wstring& name);
  void OnHostLoggedIn(unsigned choice, const std::string& id);
  void ShowOnline(bool online);
  void OnChannelChosen(const std::wstring& name);
  // Another host or channel was chosen: the blocks read so far are another channel's, and none
  // of them may be saved over this one until its own are read.
  void ForgetBlocks();
  void OnDayChosen(int index);
  // A Hikvision save: what the page's thread took from the controls and the tab, and what the
  // worker wrote of it.
  struct HikSave {
    std::wstring event;
    LONG login = -1;
    int channel = 0;
    NET_VCA_TRAVERSE_PLANE_DETECTION line{};
    NET_DVR_EVENT_PARAM params{};
    NET_DVR_EVENT_SCHEDULE schedule{};
    std::wstring refusal;      // the rows' refusal, shown instead of a save
    std::wstring unsupported;  // the event the channel does not offer
    bool lineWritten = false;
    bool paramsWritten = false;
    bool scheduleWritten = false;
  };
  // The edited copies; kSmartEventWritten when they may be written.
  SmartEventSaveResult PrepareHikSave(HikSave& save);
  // On the worker; true when every block went out.
  static bool WriteHikSave(HikSave& save);
  // The current host's entry in the map when it is logged in, else nullptr.
  const OtherVideoServer* LoggedInHost() const;
  void LoadStdEvent(DWORD base, NET_DVR_EVENT_PARAM& params, bool& paramsRead, Schedule kind,
                    const wchar_t* enableBox, int day);
  // Runs `work` on the worker and `done` with its result on the page's thread while the tab
  // lives.
  void RunOnWorker(std::function<bool()> work, std::function<void(bool)> done);
  // Runs `read` on the worker and `show` with its result on the page's thread, unless a later
  // read was asked meanwhile or the tab is gone.
  void ReadOnWorker(std::function<bool()> read, std::function<void(bool)> show);
  // Runs `write` on the worker and `show` with its result on the page's thread while the tab
  // lives, also after another host or channel was chosen: the user learns every save's outcome.
  // A read asked later comes back after it (one queue), so what it shows stays the newer.
  void SaveOnWorker(std::function<bool()> write, std::function<void(bool)> show);
  void ShowHikDay(const NET_DVR_SCHEDTIME (&day)[MAX_TIMESEGMENT_V30]);
  void DiscardPreview();
  void ReadFailed();
  int Prompt(const std::wstring& text);
  DuiLib::COptionUI* Box(const wchar_t* name) const;

  DuiLib::CPaintManagerUI& m_pm;
  HWND m_page;
  OtherVideoServer m_host;
  CameraInfo m_channel;
  CPlayWndDlg* m_preview = nullptr;

  NET_VCA_TRAVERSE_PLANE_DETECTION m_line{};
  NET_DVR_EVENT_PARAM m_regionParams{};
  NET_DVR_EVENT_PARAM m_fastParams{};
  NET_DVR_EVENT_SCHEDULE m_schedule{};  // shared by region entrance and fast moving
  bool m_lineRead = false;
  bool m_regionRead = false;
  bool m_fastRead = false;
  Schedule m_scheduleOf = Schedule::kNone;  // whose schedule m_schedule holds
  std::unique_ptr<DH_CFG_MOTION_INFO> m_motion;
  bool m_motionRead = false;

  // The latest host choice and state ask; an earlier one's answer is not shown.
  unsigned m_hostChoice = 0;
  unsigned m_stateAsk = 0;
  unsigned m_readAsk = 0;
  bool m_loggingIn = false;
  bool m_askingState = false;
  bool m_reading = false;
  int m_savesOut = 0;  // saves whose answer has not been shown yet
  // The tasks the worker posts to the page act only while the tab lives.
  std::shared_ptr<char> m_alive = std::make_shared<char>();
};

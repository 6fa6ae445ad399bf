// What the dialogs that add or edit a recording host share: the server-type boxes and camera boxes
// of one of the platform's own recording servers, and the form, position combo and channel tiles
// of a recorder.
#pragma once

#include <list>
#include <string>

#include "hosts/NewRecorders.h"
#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

namespace serverform {

// The server type of the three boxes (live 480p, live 1080p, recording) as the platform takes it;
// 0 when none is ticked, or when a box is missing.
int TickedServerType(DuiLib::CPaintManagerUI& pm);
// Ticks the boxes of a stored type: both live boxes for 480p and 1080p, else the one live box
// whose bits are all set, and the recording box whenever its bits are.
void TickServerType(DuiLib::CPaintManagerUI& pm, int type);

// One check box per camera of every area (in list order) in place of the tile's content, ticked
// when a camera of that ID is in `ticked`.
void FillServerCameraBoxes(DuiLib::CTileLayoutUI* tile, const std::list<AreaCameras>& areas,
                           const std::list<AreaCamera>& ticked);
// The IDs of the tile's ticked boxes, in order.
std::list<std::string> TickedCameraIds(DuiLib::CContainerUI* tile);
// The cameras' IDs joined by "|" (empty for none), as the platform's server calls take them.
std::string CameraIdsText(const std::list<AreaCamera>& cameras);

// The edits of an own server's form, and the message for an empty address.
struct ServerEdits {
  const wchar_t* name;
  const wchar_t* address;
  const wchar_t* port;
  const wchar_t* remark;
  const wchar_t* addressFault;
};
// Reads an own server's form into `server`: the texts without trailing carriage returns and the
// blanks around them, the port as a number, the type of the boxes and the ticked cameras of
// "ctn_LinkNum" (records carrying only their ID). False when an edit is missing, or with the
// message of the first fault in `fault`: an empty name, address or port, or no type.
bool ReadServerForm(DuiLib::CPaintManagerUI& pm, const ServerEdits& edits, VideoServer& server, std::wstring& fault);

// Characters as the text counters count them ("%d/30"): UTF-16 code units.
int CounterLength(const std::wstring& text);

// The edits of a recorder form.
struct RecorderEdits {
  const wchar_t* name;
  const wchar_t* address;
  const wchar_t* port;
  const wchar_t* account;
  const wchar_t* password;
  const wchar_t* remark;
};
// Reads the form of those edits, the brand combo "Comb_Server_Brand" and the position combo
// "Comb_Server_pos" as typed. False when a control is missing (`fault` empty), or with the message
// of the first empty value in `fault`.
bool ReadRecorderForm(DuiLib::CPaintManagerUI& pm, const RecorderEdits& edits, hosts::RecorderForm& form,
                      std::wstring& fault);

// One item per area in place of the combo's content; selects the last area named `area`, or item 0
// when none is (or no name is given).
void FillPositionCombo(DuiLib::CComboUI* combo, const std::list<AreaCameras>& areas, const std::string* area);

// One tile per channel in place of the tile's content (6 columns): the camera's name, its ID as
// user data, named "ServerCam". `textLeft` is the text's left padding.
void ShowChannelTiles(DuiLib::CTileLayoutUI* tile, const std::list<CameraInfo>& channels, int textLeft);

// Connects the recorder of the form on a worker while the loading window runs over `owner`, and
// returns what the worker found once it has ended. A recorder to add is checked against the
// serial numbers of the map of recording hosts, copied here first: the map belongs to this thread.
hosts::RecorderConnection ConnectUnderLoadingWindow(HWND owner, const hosts::RecorderForm& form,
                                                    const std::list<AreaCameras>& areas, hosts::RecorderUse use);

}  // namespace serverform

// The fixed parts of the event texts of operation logs; the item a sender names follows
// (or sits between) them.
#pragma once

namespace webapi::events {

constexpr const char* kProgramStart = "登陆馔府";
constexpr const char* kProgramEnd = "退出哨望";
constexpr const char* kPlanAdded = "添加监视计划,名字-";
constexpr const char* kPlanEdited = "编辑监视计划,名字-";
constexpr const char* kPlanIdPart = ",计划ID-";
constexpr const char* kPlanDeleted = "删除监视计划,ID-";
constexpr const char* kCameraAdded = "添加摄像头,名字-";
constexpr const char* kCameraIpPart = ",IP-";
constexpr const char* kCameraDeleted = "删除摄像头，名字-";
constexpr const char* kAreaCreated = "新建区域，名为：";
constexpr const char* kAreaAdded = "添加区域-";
constexpr const char* kAreaDeleted = "删除区域-";
constexpr const char* kServerEdited = "编辑主机-";
constexpr const char* kHostEdited = "编辑主机:";
constexpr const char* kHostAdded = "添加主机-";
constexpr const char* kRecordPlanCleared = "清除录像计划-";
constexpr const char* kRecordPlanStarted = "开启录像计划-";
constexpr const char* kRecordPlanStopped = "关闭录像计划-";
constexpr const char* kRecordPlanEdited = "编辑录像计划-";
constexpr const char* kStaffAdded = "添加员工";
constexpr const char* kStaffEdited = "编辑员工";
constexpr const char* kCamerasFromHost = "通过主机添加摄像头,摄像头名-";
constexpr const char* kCamerasFromHostHostPart = ",主机名-";
constexpr const char* kDownloadAdded = "下载录像:";
// The area page sends its module name in place of the user's name.
constexpr const char* kAreaPageUserName = "典藏坊";

}  // namespace webapi::events

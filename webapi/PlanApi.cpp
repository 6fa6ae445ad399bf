// Monitor plans and groups, and the cameras of a plan.
#include "webapi/ApiFrame.h"
#include "webapi/OperationEvents.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"
#include "webapi/Session.h"

using namespace webapi;

namespace {

// Plans with their camera state; plans none of whose cameras the user may view are left out.
std::list<MonitorPlan> ReadPlans(const std::string& base, int type) {
  std::list<MonitorPlan> result;
  std::string reply;
  int code = SendRequest(Query(base + "api/Plan/Get").Int("Module", StartModule()).str(), "", kVerbGet, reply);
  if (code != 0) {
    LogQueued(2, "[Plan_Get出错，错误码:]" + std::to_string(code));
    return result;
  }
  std::list<MonitorPlan> plans;
  ParsePlans(reply, type, plans);
  for (MonitorPlan& plan : plans) {
    std::list<PlanCamera> cameras;
    int status = CPlatformApi().PlanCam_Get(plan.ID, cameras);
    if (PlanListed(status, &plan.cameraState)) result.push_back(plan);
  }
  return result;
}

}  // namespace

std::list<MonitorPlan> CPlatformApi::Plan_Get() { return ReadPlans(m_strBaseAddr, 0); }

std::list<MonitorPlan> CPlatformApi::Plan_GetByType(int type) { return ReadPlans(m_strBaseAddr, type); }

int CPlatformApi::Plan_Add(const std::string& name, int type, int duration, int spliteCounts) {
  std::string address = Query(m_strBaseAddr + "api/Plan/Add")
                            .Encoded("name", name)
                            .Int("type", type)
                            .Int("duration", duration)
                            .Int("spliteCounts", spliteCounts)
                            .Int("Module", StartModule())
                            .str();
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (code != 0) {
    LogQueued(2, "[Plan_Add出错，错误码:]" + std::to_string(code));
    return -1;
  }
  SendOperationLog(std::string(events::kPlanAdded) + name + events::kPlanIdPart + reply);
  return ReplyNumber(reply);
}

int CPlatformApi::Plan_Update(int iplanID, const std::string& name, int duration, int spliteCounts) {
  std::string address = Query(m_strBaseAddr + "api/Plan/Update")
                            .Int("iplanID", iplanID)
                            .Encoded("name", name)
                            .Int("duration", duration)
                            .Int("spliteCounts", spliteCounts)
                            .str();
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (code != 0) {
    LogQueued(2, "[Plan_Add出错，错误码:]" + std::to_string(code));
    return -1;
  }
  SendOperationLog(std::string(events::kPlanEdited) + name + events::kPlanIdPart + reply);
  return ReplyNumber(reply);
}

int CPlatformApi::Plan_Del(int id) {
  std::string reply;
  const int code = SendRequest(Query(m_strBaseAddr + "api/Plan/Del").Int("id", id).str(), "", kVerbGet, reply);
  // The log records a deletion that happened, never one the platform refused.
  if (code == 0) SendOperationLog(events::kPlanDeleted + std::to_string(id));
  return code;
}

int CPlatformApi::PlanCam_Get(int planId, std::list<PlanCamera>& out) {
  std::string reply;
  int code = SendRequest(Query(m_strBaseAddr + "api/PlanCam/Get").Int("iPlanID", planId).str(), "", kVerbGet, reply);
  if (code != 0) return 0;
  std::size_t n = 0;
  if (ParsePlanCameras(reply, AreaFilter::FromSession(), out, &n) != ParseResult::kOk) return 0;
  return PlanCameraStatus(n, out.size());
}

int CPlatformApi::PlanCam_Update(int id, const std::string& sPlanName, int duration, const std::string& camInfo,
                                 int splitScreen) {
  std::string address = Query(m_strBaseAddr + "api/PlanCam/Update")
                            .Int("id", id)
                            .Encoded("sPlanName", sPlanName)
                            .Int("duration", duration)
                            .Encoded("camInfo", camInfo)
                            .Int("splitScreen", splitScreen)
                            .str();
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (code == 0) return ReplyNumber(reply);
  if (code < 0) return code;  // the platform's refusal: a plan of that name exists
  // Not reached: callers take a result above 0 as saved and -1 as a duplicate name.
  LogQueued(2, "[PlanCam_Update出错，错误信息为：]" + reply);
  return 0;
}

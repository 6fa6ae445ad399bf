// The platform's own recording servers.
#include "webapi/ApiFrame.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"
#include "webapi/Session.h"

using namespace webapi;

namespace {

int SendServerChange(const std::string& address, const char* tag) {
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  return ReadRuleOk(code, reply, tag) ? ReplyNumber(reply) : -1;
}

}  // namespace

std::list<VideoServer> CPlatformApi::VideoServer_Get() {
  std::list<VideoServer> result;
  std::string reply;
  int code =
      SendRequest(Query(m_strBaseAddr + "api/VideoServer/Get").Int("Module", StartModule()).str(), "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, "[VideoServer_Get]出错，错误信息为：")) {
    ParseVideoServers(reply, [] { return CPlatformApi().GetAllCameras(); }, result);
  }
  return result;
}

int CPlatformApi::VideoAdd(int type, const std::string& name, const std::string& ip, int port,
                           const std::string& remark, const std::string& camIDs) {
  return SendServerChange(Query(m_strBaseAddr + "api/VideoServer/Add")
                              .Int("type", type)
                              .Encoded("name", name)
                              .Escaped("ip", ip)
                              .Int("port", port)
                              .Encoded("remark", remark)
                              .Escaped("camIDs", camIDs)
                              .Int("Module", StartModule())
                              .str(),
                          "[VideoAdd]出错，错误信息为:");
}

int CPlatformApi::VideoUpdate(int id, int type, const std::string& name, const std::string& ip, int port,
                              const std::string& remark, const std::string& camIDs) {
  return SendServerChange(Query(m_strBaseAddr + "api/VideoServer/Update")
                              .Int("id", id)
                              .Int("type", type)
                              .Encoded("name", name)
                              .Escaped("ip", ip)
                              .Int("port", port)
                              .Encoded("remark", remark)
                              .Escaped("camIDs", camIDs)
                              .str(),
                          "[VideoUpdate]出错，错误信息为:");
}

int CPlatformApi::VideoDelete(int id) {
  return SendServerChange(Query(m_strBaseAddr + "api/VideoServer/Delete").Int("id", id).str(),
                          "[VideoDelete]出错，错误信息为:");
}

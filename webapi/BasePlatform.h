// The base platform's services: sub-system discovery, the token check, the user's identities,
// the usage record for the data centre, the school's data and a service's version.
#pragma once

#include <list>
#include <string>

// Sub-system ids of the discovery.
constexpr const char* kSysMonitorApi = "M10";    // the monitoring web API; also the application id
constexpr const char* kSysLiveServer = "D63";    // the live and recording server
constexpr const char* kSysClassroom = "E00";     // the classroom service
constexpr const char* kSysManagement = "E01";    // the management centre
constexpr const char* kSysCanteen = "E54";       // the canteen platform
constexpr const char* kSysDataCentre = "850";    // the data centre for usage records

struct UserIdentity {
  std::string IdentityCode;
  std::string IdentityName;
  std::string IconUrl;
  bool IsPreset = false;
};

struct SchoolInfo {
  std::string SchoolID;
  std::string schoolName;
  std::string schoolCode;
  int SchoolState = 0;
  int SchoolLevel = 0;
  int SchoolSessionType = 0;
};

// The address of a sub-system ("" when the platform names none or cannot be asked): inside
// the school from the inner service, outside it (the session's flag) from the outer one.
std::string GetSubSystemInfo(std::string sysID);
std::string GetSubSystemInnerInfo(std::string sysID);
// The outer service's address for use from outside the school, decoded.
std::string GetSubSystemServerInfo(std::string sysID);

// False only when the platform says the signed-in token is no longer valid.
bool GetUsersAuthority();

int CheckUserIdentity(std::string token, std::string userId, std::string moduleId);
std::list<UserIdentity> GetUsersIdentityCode(std::string token, std::string userId, std::string moduleId);
std::list<UserIdentity> GetUsersIdentityByCode(std::string schoolId, std::string identityCodes);

int SendLoginMegToBigDate(std::string visitModule, std::string visitTime, std::string visitEndTime);

SchoolInfo GetSchoolinfo();

std::string GetZEPHVersionInfo(std::string serviceAddress);

// Readers, text in, result out.
std::string ParseSubSystemReply(const std::string& xml, bool thirdChild);
bool ParseUsersAuthority(const std::string& reply);
int ParseResponseIdentityCode(const std::string& reply, std::list<UserIdentity>& out);
int ParseResponseIdentityByCode(const std::string& reply, std::list<UserIdentity>& out);
void ParseSchoolInfo(const std::string& reply, SchoolInfo& out);
std::string ParseZEPHVersionString(const std::string& reply);

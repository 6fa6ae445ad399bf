// The brand of a recording host, as the platform's replies and "Config.ini" carry it. A
// recording and an alarm carry the brand of the host they come from. The numbers are the
// platform's: they must never change.
#pragma once

enum HostBrand : int {
  kOwnServerBrand = 1,  // one of the platform's own recording servers
  kHikvisionBrand = 2,  // a Hikvision recorder
  kDahuaBrand = 3,      // a Dahua recorder
};

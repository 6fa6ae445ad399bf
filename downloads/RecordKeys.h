// What the download list and the rows derive from a recording record: its task key, its
// transfer family, its times and the local file it is written to.
#pragma once

#include <string>

#include "downloads/RecordTime.h"
#include "webapi/ResourceInfo.h"

// The key the download list knows a record by: the vendor file name or request key of a
// Hikvision or Dahua record, else the platform's recording id. Two records with the same key
// are one task, so the key is qualified by the recorder it comes from (its host ID, or its
// login when the record names no host), which keeps equal file names on two recorders apart.
// The playback page knows its recordings by the same key.
std::string TaskKey(const ResourceInfo& record);

// True when the record is fetched through its vendor's SDK; every other record goes by FTP.
bool IsSdkTransfer(const ResourceInfo& record);

// Reads the three forms records carry: "2021/03/04/08:05:00" (Hikvision search),
// "2021/03/04/08:05" (Dahua search) and "2021-03-04 08:05" (download by time). False on
// anything else, including out-of-range fields.
bool ParseRecordTime(const std::string& text, RecordTime* out);
// The record's start.
bool ReadRecordStart(const ResourceInfo& record, RecordTime* out);

// A name taken from a peer made safe as one file name: path separators, control characters
// and the characters a file name cannot hold become "_", and "." or ".." alone become "_".
std::string SafeFileName(const std::string& name);

// The file a download of the record is written to, inside folder; "" when the record's
// times cannot be read. remotePath is the FTP path of an FTP record.
std::string DownloadLocalPath(const std::string& folder, const ResourceInfo& record, const std::string& remotePath);

// What an "ftp://host:port/path$user$password" address holds.
struct FtpAddress {
  std::string host, user, password, path;
  int port = 0;
};
// Reads the platform's FTP address of a recording; false when it is not one (no account, no
// port, another scheme). A password may hold "$" itself.
bool ReadFtpUrl(const std::string& url, FtpAddress* out);

// Per-user registration of in-process servers. An in-process server is a library exporting
// DllGetClassObject; its DllRegisterServer records each of its classes here (CLSID, ProgID,
// the library's path, threading model, type library) and DllUnregisterServer removes them.
// The runtime's first class resolver reads these records, so CLSIDFromProgID and
// CoCreateInstance find a registered class without anyone loading its library first: the
// library is loaded on first use and stays loaded for the rest of the process.
//
// The records live in the file "com-classes" of the stand-ins' per-user configuration folder
// ($XDG_CONFIG_HOME/sentrella), one class per line, fields separated by tabs, UTF-8:
//   {CLSID} <tab> ProgID <tab> library path <tab> threading model <tab> {LIBID} <tab> version
// Lines starting with "#" and lines that do not read are ignored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/runtime.h"

namespace com {

struct ServerRegistration {
  CLSID clsid;
  std::wstring progId;
  std::wstring library;  // absolute path of the server library
  std::wstring threadingModel = L"Apartment";
  GUID typeLib;                 // IID_NULL when the server describes no type library
  std::wstring typeLibVersion;  // "1.0"
};

// The registration file; empty when the configuration folder cannot be made.
std::string ServerRegistrationFile();

// Adds the class, replacing an earlier record of the same CLSID and any record of another
// class under the same ProgID (ProgIDs compare without regard to ASCII case). SELFREG_E_CLASS
// when the record is unusable (no ProgID, a library path that is not absolute, a tab or line
// break in a text) or the file cannot be written.
HRESULT RegisterServer(const ServerRegistration& entry);
// Removes the class. S_FALSE when it was not registered; SELFREG_E_CLASS when the file cannot
// be written.
HRESULT UnregisterServer(REFCLSID clsid);

std::vector<ServerRegistration> RegisteredServers();

// The resolver over the registration file (the runtime installs it first).
std::shared_ptr<ClassResolver> RegisteredServersResolver();

}  // namespace com

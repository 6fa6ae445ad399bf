// Apartments and class activation: CoInitialize(Ex)/CoUninitialize, CLSIDFromProgID,
// CoGetClassObject and CoCreateInstance for in-process servers.
//
// Classes are found in a process-wide class table. A server registers its ProgID, CLSID and
// class-object entry point (the DllGetClassObject shape) with com::RegisterClassObject, usually
// once when it starts; the table is safe to use from any thread. When the table has no entry,
// the class resolvers are asked in the order they were added; the first of them is always the
// per-user registration of in-process server libraries (registration.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/interfaces.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// The entry point of an in-process server: hands out the class object of a CLSID.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// Enters the calling thread into an apartment. S_OK for the first call on a thread, S_FALSE
// for each further matching call (each needs its CoUninitialize), RPC_E_CHANGED_MODE when the
// thread is already in the other kind, E_INVALIDARG when reserved is not null.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
// OLE needs a single-threaded apartment: the same as CoInitializeEx(reserved,
// COINIT_APARTMENTTHREADED), with its results; each success needs an OleUninitialize.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// ProgID lookup is case-insensitive for ASCII letters, as in the registry.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// Needs an apartment on the calling thread (CO_E_NOTINITIALIZED otherwise); only in-process
// servers exist (REGDB_E_CLASSNOTREG when the context does not allow them).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

namespace com {

enum class Apartment { kNone, kSingleThreaded, kMultiThreaded };
Apartment CurrentApartment();

struct ClassRegistration {
  std::wstring progId;  // may be empty: the class is then reachable by CLSID only
  CLSID clsid;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
};

// Adds or replaces (same CLSID) a class. E_INVALIDARG without an entry point.
HRESULT RegisterClassObject(const ClassRegistration& entry);
// Removes the class; S_FALSE when it was not there.
HRESULT RevokeClassObject(REFCLSID clsid);

// A source of classes beyond the table, e.g. servers named in a registration file and loaded
// on demand. Both operations run outside the table's lock and may be called from any thread.
class ClassResolver {
 public:
  virtual ~ClassResolver() = default;
  virtual bool FindProgId(std::wstring_view progId, CLSID* clsid) = 0;
  // Answers REGDB_E_CLASSNOTREG for classes it does not know.
  virtual HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) = 0;
};
void AddClassResolver(std::shared_ptr<ClassResolver> resolver);
void RemoveClassResolver(const std::shared_ptr<ClassResolver>& resolver);

}  // namespace com

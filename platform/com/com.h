// The mini-COM: the part of COM that the system's automation clients and in-process servers
// use, on Linux. One runtime per process (a shared library), so a class registered by one
// module is seen by every other module.
//
//   hresult.h     HRESULT codes, SUCCEEDED/FAILED
//   guid.h        GUID/CLSID/IID, well-known interface ids, the "{...}" text form
//   bstr.h        BSTR allocation (SysAllocString, SysFreeString, SysStringLen)
//   variant.h     VARIANT and its helpers, DISPPARAMS, EXCEPINFO, automation dates
//   interfaces.h  IUnknown, IDispatch, IClassFactory and a reference-counting base
//   runtime.h     apartments, OleInitialize, the class table, CLSIDFromProgID, CoCreateInstance
//   registration.h  per-user registration of in-process server libraries (DllRegisterServer)
//   com_error.h   _com_error, the exception of the type-library wrappers
//   bstr_t.h      _bstr_t, a BSTR owned by a value
//   com_ptr.h     _com_ptr_t and _COM_SMARTPTR_TYPEDEF, the wrappers' smart pointer
//   cstring.h     ATL's CStringW
//
// Where it grows:
// - Class sources. The class table holds classes registered in-process (ProgID -> CLSID ->
//   class-object entry point of the LPFNGETCLASSOBJECT shape). Servers that live in their
//   own library are registered per user (registration.h): the first com::ClassResolver maps
//   a ProgID to a CLSID from that store and, for a CLSID, loads the library and calls its
//   exported DllGetClassObject. DllRegisterServer/DllUnregisterServer of such a library write
//   and remove its entries there. Further sources plug in as resolvers of their own.
// - Apartments. CoInitialize(Ex) keeps a per-thread apartment kind and count
//   (com::CurrentApartment). Anything that must be per apartment (OleInitialize, objects bound
//   to their creating thread) keys off that state.
// - Error objects and wrappers (_com_error, _bstr_t, smart pointers, string classes) sit on top
//   of the HRESULT codes, BSTR and the interfaces without changing them.
// - VARIANT kinds. VariantClear/VariantCopy own the scalar kinds, BSTR and interface pointers;
//   a SAFEARRAY for VT_ARRAY is added in those two functions and in variant.h's union.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/interfaces.h"
#include "platform/com/registration.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

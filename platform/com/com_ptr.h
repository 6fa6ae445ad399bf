// _com_ptr_t: the smart pointer of the type-library wrappers. It holds one reference on an
// interface and gives it back when it goes; -> on an empty pointer throws
// _com_error(E_POINTER). _COM_SMARTPTR_TYPEDEF(I, iid) names the pointer type "IPtr".
#pragma once

#include <cstddef>

#include "platform/com/com_error.h"
#include "platform/com/runtime.h"

template <class I, const IID* Iid>
class _com_ptr_t {
 public:
  using Interface = I;

  _com_ptr_t() noexcept = default;
  _com_ptr_t(std::nullptr_t) noexcept {}  // NOLINT
  // Takes a reference of its own (addRef) or adopts the caller's.
  explicit _com_ptr_t(I* p, bool addRef = true) noexcept : p_(p) {
    if (p_ && addRef) p_->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  _com_ptr_t(_com_ptr_t&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~_com_ptr_t() { Reset(); }

  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept {
    if (other.p_) other.p_->AddRef();
    Reset();
    p_ = other.p_;
    return *this;
  }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  _com_ptr_t& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  static const IID& GetIID() noexcept { return *Iid; }

  // Creates the class in-process and asks it for this interface; the pointer holds the
  // object on success and is empty otherwise.
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    Reset();
    void* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, outer, context, *Iid, &object);
    if (SUCCEEDED(hr)) p_ = static_cast<I*>(object);
    return hr;
  }
  HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    Reset();
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    return FAILED(hr) ? hr : CreateInstance(clsid, outer, context);
  }

  void Attach(I* p, bool addRef = false) noexcept {
    if (p && addRef) p->AddRef();
    Reset();
    p_ = p;
  }
  I* Detach() noexcept {
    I* p = p_;
    p_ = nullptr;
    return p;
  }
  // Gives the reference back; E_POINTER when there is none.
  void Release() {
    if (p_ == nullptr) _com_issue_error(E_POINTER);
    Reset();
  }

  I* GetInterfacePtr() const noexcept { return p_; }
  I* operator->() const {
    if (p_ == nullptr) _com_issue_error(E_POINTER);
    return p_;
  }
  I& operator*() const {
    if (p_ == nullptr) _com_issue_error(E_POINTER);
    return *p_;
  }
  operator I*() const noexcept { return p_; }  // NOLINT
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  I** operator&() noexcept {
    Reset();
    return &p_;
  }

 private:
  void Reset() noexcept {
    I* p = p_;
    p_ = nullptr;
    if (p) p->Release();
  }
  I* p_ = nullptr;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, iid) using Interface##Ptr = _com_ptr_t<Interface, &(iid)>

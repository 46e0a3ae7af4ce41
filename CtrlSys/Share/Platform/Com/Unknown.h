// IUnknown, the reference-counting object base ComObject, and the smart pointer ComPtr.
//
// An interface is an abstract class deriving (directly or through its base interface) from
// IUnknown, declaring its IID as `static constexpr IID kIid` and its base as `using Base = ...`.
// Slot order is declaration order.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/Com/Guid.h"
#include "Platform/Com/HResult.h"

using ULONG = std::uint32_t;

struct IUnknown {
  static constexpr IID kIid = lx::Guid("{00000000-0000-0000-C000-000000000046}");

  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// The IID of an interface type, as __uuidof gives it.
template <class I>
constexpr const IID& IidOf() {
  return I::kIid;
}

namespace lx::detail {
// True when `riid` names interface I or one of its base interfaces (I::Base, I::Base::Base, ...).
template <class I>
constexpr bool NamesInterfaceOrBase(REFIID riid) {
  if (riid == I::kIid) return true;
  if constexpr (requires { typename I::Base; }) {
    return NamesInterfaceOrBase<typename I::Base>(riid);
  } else {
    return false;
  }
}
}  // namespace lx::detail

// Implements IUnknown for a class deriving from one or more interfaces. The object starts with
// a reference count of 0; create it with MakeComObject, which hands out the first reference.
// QueryInterface answers the listed interfaces, their base interfaces and IUnknown; a class that
// answers more overrides QueryInterfaceExtra.
template <class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "ComObject needs at least one interface");

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IUnknown::kIid) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (TryInterface<Interfaces>(riid, ppv) || ...);
    }
    if (*ppv == nullptr) *ppv = QueryInterfaceExtra(riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG AddRef() override { return ++m_refCount; }

  ULONG Release() override {
    ULONG left = --m_refCount;
    if (left == 0) {
      // What the object does as it goes (a call that passes it on, which asks for its identity)
      // may take and give back references: they must not count down to a second delete.
      m_refCount = kEnding;
      OnFinalRelease();
      delete this;
    }
    return left;
  }

  // The IUnknown of this object (the identity COM compares).
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  ComObject() = default;
  ~ComObject() override = default;

  // A further interface this object answers (not counted), or nullptr.
  virtual void* QueryInterfaceExtra(REFIID) { return nullptr; }
  // Called once before the object is deleted, while it is still whole.
  virtual void OnFinalRelease() {}

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  static constexpr ULONG kEnding = 1u << 30;  // far from 0 either way

  template <class I>
  bool TryInterface(REFIID riid, void** ppv) {
    if (!lx::detail::NamesInterfaceOrBase<I>(riid)) return false;
    *ppv = static_cast<I*>(this);
    return true;
  }

  std::atomic<ULONG> m_refCount{0};
};

// An owning pointer to a COM interface: AddRef on copy, Release on destruction.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
  ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
  ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  void Reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // Takes over a reference the caller already owns (no AddRef).
  void Attach(T* p) {
    Reset();
    m_p = p;
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }
  // Releases what is held and returns the slot for an out-parameter (T**).
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

  // QueryInterface for U into `out`.
  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(IidOf<U>(), out.PutVoid());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

 private:
  T* m_p = nullptr;
};

// Creates a ComObject-derived object and returns its first reference. Throws std::bad_alloc
// like new does; callers at COM entry points turn that into E_OUTOFMEMORY.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Stores a new reference to `p` in *ppv (the usual out-parameter hand-over).
template <class I>
HRESULT CopyInterfaceTo(I* p, I** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = p;
  if (p) p->AddRef();
  return S_OK;
}

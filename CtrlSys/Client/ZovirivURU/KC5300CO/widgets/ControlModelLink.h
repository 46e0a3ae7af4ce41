// What every panel control does with its collaborators: it holds each through the interface it
// needs (Hold), and it listens to the control model through a ControlModelLink, which takes its
// registration back when the model changes or the control goes, so the model never calls a
// control that is gone.
#pragma once

#include <functional>
#include <string>

#include "Interfaces/KC5300CO.h"
#include "Platform/Com/Unknown.h"

namespace lx::kc5300 {

// Releases what `held` holds, then holds `object` as I: S_OK for none, else the query's result.
template <class I>
HRESULT Hold(ComPtr<I>& held, IUnknown* object) {
  held = nullptr;
  if (object == nullptr) return S_OK;
  return object->QueryInterface(IidOf<I>(), held.PutVoid());
}

class ControlModelLink {
 public:
  using ChangeHandler = std::function<void(LxControlModelEventEnum)>;
  using StatusHandler = std::function<void(LxStatus, const std::string&, LxControlModelMsgType)>;

  ControlModelLink(ChangeHandler onChange, StatusHandler onStatus);
  ~ControlModelLink();
  ControlModelLink(const ControlModelLink&) = delete;
  ControlModelLink& operator=(const ControlModelLink&) = delete;

  // Leaves the old model; holds and joins the new one. A failed query leaves no model and is
  // returned; none just leaves the old one.
  HRESULT Set(IUnknown* object);
  ILxControlModel6Itf* Model() const { return m_model.Get(); }
  explicit operator bool() const { return static_cast<bool>(m_model); }
  ILxControlModel6Itf* operator->() const { return m_model.Get(); }

 private:
  class Listener;
  ComPtr<Listener> m_listener;
  ComPtr<ILxControlModel6Itf> m_model;
};

}  // namespace lx::kc5300

/*
 * Passes the control model's callbacks on to two handlers through one reference-counted listener,
 * which is made with the link and registered with each model that Set takes in turn.
 */
#include "ControlModelLink.h"

namespace lx::kc5300 {

class ControlModelLink::Listener : public ComObject<ILxControlModelCallbacks3Itf> {
 public:
  Listener(ChangeHandler onChange, StatusHandler onStatus)
      : m_onChange(std::move(onChange)), m_onStatus(std::move(onStatus)) {}

  HRESULT CMCModelChanged(LxControlModelEventEnum change) override {
    // An empty handler, as after Detach, is skipped and the model still gets S_OK.
    if (m_onChange) m_onChange(change);
    return S_OK;
  }
  HRESULT CMCStatusNotification(LxStatus status, const std::string& text, LxControlModelMsgType type) override {
    if (m_onStatus) m_onStatus(status, text, type);
    return S_OK;
  }
  // The control is going: whoever still holds this listener reaches nothing.
  void Detach() {
    m_onChange = nullptr;
    m_onStatus = nullptr;
  }

 private:
  ChangeHandler m_onChange;
  StatusHandler m_onStatus;
};

ControlModelLink::ControlModelLink(ChangeHandler onChange, StatusHandler onStatus)
    : m_listener(MakeComObject<Listener>(std::move(onChange), std::move(onStatus))) {}

ControlModelLink::~ControlModelLink() {
  Set(nullptr);
  m_listener->Detach();
}

HRESULT ControlModelLink::Set(IUnknown* object) {
  // The listener is taken back before Hold, which drops the pointer through which it was
  // registered. Setting the same model again just registers it anew.
  if (m_model) m_model->RemoveListener(m_listener.Get());
  const HRESULT hr = Hold(m_model, object);
  if (m_model) m_model->AddListener(m_listener.Get());
  return hr;
}

}  // namespace lx::kc5300

/*
 * Hands the source a separate sink object instead of the link itself, and passes the records that
 * reach the sink on to the handler. Set picks the source and starts with nothing registered, so
 * Update has to follow it; an Update without a source is dropped, not remembered.
 */
#include "DevNotifyLink.h"

#include <algorithm>
#include <iterator>


namespace lx::kc5300 {

class DevNotifyLink::Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  explicit Sink(Handler onNotify) : m_onNotify(std::move(onNotify)) {}

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& records, LxStatus* status) override {
    if (m_onNotify) m_onNotify(records);
    if (status != nullptr) *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    if (status != nullptr) *status = sLxSuccess;
    return S_OK;
  }
  void Detach() { m_onNotify = nullptr; }

 private:
  Handler m_onNotify;
};

DevNotifyLink::DevNotifyLink(Handler onNotify) : m_sink(MakeComObject<Sink>(std::move(onNotify))) {}

DevNotifyLink::~DevNotifyLink() {
  Set(nullptr);
  // A source may still hold a reference to the sink. With the handler emptied, a late event finds
  // nothing to call and still gets S_OK.
  m_sink->Detach();
}

HRESULT DevNotifyLink::Set(IUnknown* object) {
  if (m_source) {
    LxStatus status = sLxFailed;
    m_source->DevCancelNotify(m_sink.Get(), &status);
  }
  m_registered.clear();
  m_source = nullptr;
  if (object == nullptr) return S_OK;
  return object->QueryInterface(IidOf<ILxDevNotifySource2Itf>(), m_source.PutVoid());
}

namespace {

std::vector<DevNotifyRequest> Requests(const std::set<DevNotifyLink::Pair>& from,
                                       const std::set<DevNotifyLink::Pair>& without) {
  std::vector<DevNotifyLink::Pair> pairs;
  // set_difference needs both ranges in the same order, which std::set gives. With A and B
  // registered and B and C wanted, Update adds C and removes A.
  std::ranges::set_difference(from, without, std::back_inserter(pairs));
  std::vector<DevNotifyRequest> requests;
  for (const auto& [device, criteria] : pairs) requests.push_back({device, criteria});
  return requests;
}

}  // namespace

void DevNotifyLink::Update(const std::set<Pair>& wanted) {
  if (!m_source) return;
  LxStatus status = sLxFailed;
  if (const auto added = Requests(wanted, m_registered); !added.empty()) {
    m_source->DevRegisterNotify(m_sink.Get(), added, &status);
  }
  if (const auto removed = Requests(m_registered, wanted); !removed.empty()) {
    m_source->DevUnregisterNotify(m_sink.Get(), removed, &status);
  }
  m_registered = wanted;
}

}  // namespace lx::kc5300

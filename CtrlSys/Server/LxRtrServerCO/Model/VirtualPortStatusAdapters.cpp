/*
 * Passes an output's status change on to the virtual outputs that feed it, hop by hop. The manager
 * picks an adapter by the output's stored status, and the adapter decides from the previous status
 * whether the change travels. The new status must be stored on the output before Apply runs, since
 * it is read from there and not passed in.
 */
#include "VirtualPortStatusAdapters.h"

#include "RtrPortIn.h"
#include "RtrPortOut.h"

namespace {

// A cycle of virtual crosspoints must not carry a status round for ever.
constexpr int kMaxChainHops = 6;

// The virtual output feeding `output` when its source is a virtual input and the status moved.
CRtrPortVirtualOut* UpstreamVirtualOutput(const CRtrPortOut& output, LxStatus previous) {
  CRtrPortAdvIn* source = output.GetSourcePort();
  if (!source || !source->IsVirtual() || previous == output.StoredStatus()) return nullptr;
  return static_cast<CRtrPortVirtualIn*>(source)->GetPair();
}

// Sets `status` on every virtual output up the chain while `applies(previous)` holds.
template <typename Applies>
void CarryUp(CRtrPortOut& output, LxStatus previous, LxStatus status, Applies applies) {
  CRtrPortOut* current = &output;
  for (int hop = 0; hop < kMaxChainHops; ++hop) {
    // `previous` stays that of the first output on every hop: a move from 0 to 110 sets 110 on at
    // most six virtual outputs.
    if (!applies(previous)) return;
    CRtrPortVirtualOut* upstream = UpstreamVirtualOutput(*current, previous);
    // Meeting the starting output again means a ring; a ring that leaves it out is ended by the
    // hop limit.
    if (!upstream || upstream == &output) return;
    upstream->SetStatus(status);
    current = upstream;
  }
}

}  // namespace

void CVirtualPortEmbedderBypassAdapter::Apply(CRtrPortOut& output, LxStatus previous) const {
  CarryUp(output, previous, sLxEmbedderBypassed, [](LxStatus prev) { return prev != sLxEmbedderBypassed; });
}

void CVirtualPortSuccessAdapter::Apply(CRtrPortOut& output, LxStatus previous) const {
  // A move to 0 from a status other than bypassed carries nothing up.
  CarryUp(output, previous, sLxSuccess, [](LxStatus prev) { return prev == sLxEmbedderBypassed; });
}

CVirtualPortStatusAdapterMgr& CVirtualPortStatusAdapterMgr::Instance() {
  static CVirtualPortStatusAdapterMgr manager;
  return manager;
}

CVirtualPortStatusAdapterMgr::CVirtualPortStatusAdapterMgr() {
  // The map keeps plain pointers; these statics are complete before the manager is, so they
  // outlive it.
  static const CVirtualPortEmbedderBypassAdapter bypass;
  static const CVirtualPortSuccessAdapter success;
  RegisterAdapter(sLxEmbedderBypassed, &bypass);
  RegisterAdapter(sLxSuccess, &success);
}

void CVirtualPortStatusAdapterMgr::Apply(CRtrPortOut& output, LxStatus previous) {
  CRtrPortAdvIn* source = output.GetSourcePort();
  if (!source || !source->IsVirtual()) return;
  const auto it = m_adapters.find(output.StoredStatus());
  if (it != m_adapters.end()) it->second->Apply(output, previous);
}

void CVirtualPortStatusAdapterMgr::RegisterAdapter(LxStatus status, const CVirtualPortStatusAdapterItf* adapter) {
  m_adapters.emplace(status, adapter);
}

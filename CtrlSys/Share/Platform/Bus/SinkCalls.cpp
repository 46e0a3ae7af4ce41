// Calls to sinks: the thread's PostCall, which the proxy of a sink's method finds and takes when
// it sends the call without waiting, and the direct links asked for sinks' processes.
#include "Platform/Bus/SinkCalls.h"

#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

namespace detail {

namespace {
thread_local PostScope* tCurrent = nullptr;
}  // namespace

PostScope::PostScope(const void* target, CallDone& done, std::size_t callsAhead)
    : m_target(target), m_done(done), m_callsAhead(callsAhead), m_outer(tCurrent) {
  tCurrent = this;
}

PostScope::~PostScope() { tCurrent = m_outer; }

PostScope* PostScope::Current() { return tCurrent; }

CallDone PostScope::Take() {
  m_taken = true;
  return std::move(m_done);
}

void PostScope::GiveBack(CallDone done) {
  m_done = std::move(done);
  m_taken = false;
}

// Only the call PostCall was made for: a call the object's own method makes on this thread (an
// object of this process forwarding to sinks of its own, say) waits as usual.
bool PostWanted(const void* target) {
  const PostScope* scope = tCurrent;
  return scope != nullptr && !scope->Taken() && scope->Target() == target;
}

}  // namespace detail

void PreferDirectLink(IUnknown* proxy) {
  ComPtr<ProxyManager> manager;
  if (proxy == nullptr || FAILED(proxy->QueryInterface(kProxyManagerIid, manager.PutVoid())) || !manager) return;
  manager->GetRuntime().WantLinkTo(manager->Owner());
}

}  // namespace lx::bus

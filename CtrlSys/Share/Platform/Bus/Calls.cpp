// The call objects of the generated proxies and stubs: parameters, interface pointers and the
// size check of what is sent.
#include "Platform/Bus/BusLimits.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/EventLoop.h"
#include "Platform/Bus/ObjectRefs.h"
#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

OutgoingCall::OutgoingCall(InterfaceProxy& proxy, const char* dbusInterface, const char* method,
                           std::uint32_t timeoutMs)
    : CallBase(proxy.m_manager.GetRuntime(), proxy.m_manager.Owner()),
      m_proxy(proxy),
      m_route(proxy.CurrentRoute()),
      m_timeoutUs(std::uint64_t{timeoutMs} * 1000),
      m_call(m_route.proxy->createMethodCall(DbusInterfaceName(dbusInterface), method)) {}

void OutgoingCall::NullMask(std::initializer_list<bool> nulls) {
  std::uint64_t mask = 0;
  int bit = 0;
  for (bool isNull : nulls) {
    if (isNull) mask |= std::uint64_t{1} << bit;
    ++bit;
  }
  m_call << mask;
}

HRESULT OutgoingCall::Send() {
  HRESULT hr = m_runtime.CallAndWait(*m_route.proxy, m_call, m_reply, m_timeoutUs, m_route.link.get());
  if (FAILED(hr)) return hr;
  m_delivered = true;
  m_reply >> hr;
  return hr;
}

HRESULT OutgoingCall::Post() {
  return m_runtime.Post(&m_proxy.m_manager, m_route.proxy, m_call, m_timeoutUs, m_route.link);
}

void CallBase::Account(std::size_t wireBound) {
  m_wireBound += wireBound;
  if (m_wireBound > kMaxMessageBytes) throw CallFailure{RPC_E_MESSAGE_TOO_LARGE};
}

void CallBase::WriteInterface(Message& m, IUnknown* p, REFIID iid) {
  const ObjectRef ref = m_runtime.Marshal(p, iid, m_peer);
  Account(kRecordWireBound + WireBound(ref.busName) + WireBound(ref.path) + WireBound(ref.iid));
  WriteRef(m, ref);
}

void CallBase::ReadInterface(Message& m, REFIID iid, void** ppv) {
  ObjectRef ref;
  if (!TryReadRef(m, ref)) throw BadData("missing object reference");
  HRESULT hr = m_runtime.Unmarshal(ref, iid, ppv);
  if (FAILED(hr)) throw CallFailure{hr};
}

void CallBase::ReadInterfaceArray(Message& m, REFIID iid, const std::function<void(void*)>& add) {
  if (!m.enterContainer("(sos)")) throw BadData("missing array of object references");
  ObjectRef ref;
  while (TryReadRef(m, ref)) {
    void* p = nullptr;
    HRESULT hr = m_runtime.Unmarshal(ref, iid, &p);
    if (FAILED(hr)) throw CallFailure{hr};
    add(p);
  }
  m.clearFlags();
  m.exitContainer();
}

IncomingCall::IncomingCall(Runtime& runtime, sdbus::MethodCall& call, std::string peer, EventLoop& loop)
    : CallBase(runtime, std::move(peer)), m_call(call), m_loop(loop) {}

std::vector<bool> IncomingCall::NullMask(std::size_t count) {
  std::uint64_t mask = 0;
  m_call >> mask;
  std::vector<bool> nulls(count);
  for (std::size_t i = 0; i < count; ++i) nulls[i] = ((mask >> i) & 1) != 0;
  return nulls;
}

void IncomingCall::BeginReply(HRESULT hr) {
  m_reply = m_call.createReply();
  m_reply << hr;
}

void IncomingCall::SendReply() {
  m_reply.send();
  m_loop.Sent(0);
}

}  // namespace lx::bus

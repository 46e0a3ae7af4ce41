#include "Utilities/Component/LxProcessImpl.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unistd.h>

#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Sys/ComputerName.h"

struct CLxProcessImpl::SharedState {
  // Recursive like the critical section it stands for: a component released under it may call
  // back into the process object on the same thread.
  std::recursive_mutex lock;
  const std::string hostName = lx::GetComputerName().substr(0, kMaxHostName);
  const std::int32_t processId = static_cast<std::int32_t>(getpid());
  // Ordered by address; each entry holds the reference taken at registration.
  std::map<ILxComponent3Itf*, ComPtr<ILxComponent3Itf>> components;
  // The agent connection. The calls to the agent are made outside the lock, on a copy: while an
  // agent hangs, registering components and listing them for the agent still answer at once.
  ComPtr<ILxAgent2Itf> agent;
  // Unregistrations the agent took: a registration that saw this change during its call may
  // have reached the agent after the unregistration, and takes itself back.
  std::uint64_t unregistrations = 0;
};

namespace {

// Never destroyed: a keep-alive thread that outlives its wrapper may free the last process
// object while the program's statics are already going.
struct StateRegistry {
  std::mutex lock;
  std::weak_ptr<void> state;
};

StateRegistry& GetStateRegistry() {
  static StateRegistry* registry = new StateRegistry;
  return *registry;
}

}  // namespace

std::shared_ptr<CLxProcessImpl::SharedState> CLxProcessImpl::AcquireState() {
  StateRegistry& registry = GetStateRegistry();
  std::lock_guard lock(registry.lock);
  auto state = std::static_pointer_cast<SharedState>(registry.state.lock());
  if (!state) {
    state = std::make_shared<SharedState>();
    registry.state = state;
  }
  return state;
}

CLxProcessImpl::CLxProcessImpl() : m_state(AcquireState()) {}

CLxProcessImpl::~CLxProcessImpl() { CoDisconnectObject(Identity(), 0); }

HRESULT CLxProcessImpl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IUnknown::kIid) {
    *ppv = Identity();
  } else if (riid == ILxProcessItf::kIid) {
    *ppv = static_cast<ILxProcessItf*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

LxProcessData CLxProcessImpl::MakeProcessData() const {
  LxProcessData data;
  data.tbsHostName = m_state->hostName;
  data.lProcessID = m_state->processId;
  data.eProcessStatus = psLxOk;
  return data;
}

HRESULT CLxProcessImpl::GetProcessData(LxProcessData* poProcessData) {
  if (poProcessData == nullptr) return E_POINTER;
  try {
    *poProcessData = MakeProcessData();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CLxProcessImpl::AddComponent(SharedState& state, ILxComponent3Itf* poComponent) {
  if (poComponent == nullptr) return;
  std::lock_guard lock(state.lock);
  if (state.components.count(poComponent) == 0) state.components.emplace(poComponent, ComPtr<ILxComponent3Itf>(poComponent));
}

HRESULT CLxProcessImpl::RegisterComponent(ILxComponent3Itf* poComponent) {
  try {
    AddComponent(*m_state, poComponent);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CLxProcessImpl::StaticRegisterComponent(ILxComponent3Itf* poComponent) {
  std::shared_ptr<SharedState> state;
  {
    StateRegistry& registry = GetStateRegistry();
    std::lock_guard lock(registry.lock);
    state = std::static_pointer_cast<SharedState>(registry.state.lock());
  }
  if (!state) throw std::logic_error("no process object to register the component with");
  AddComponent(*state, poComponent);
}

HRESULT CLxProcessImpl::UnregisterComponent(ILxComponent3Itf* poComponent) {
  if (poComponent == nullptr) return S_OK;
  ComPtr<ILxComponent3Itf> released;
  std::lock_guard lock(m_state->lock);
  auto it = m_state->components.find(poComponent);
  if (it != m_state->components.end()) {
    released = std::move(it->second);
    m_state->components.erase(it);
  }
  return S_OK;
}

HRESULT CLxProcessImpl::GetComponents(std::int32_t* plNumComponents,
                                      std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents) {
  if (plNumComponents == nullptr || ppoComponents == nullptr) return E_POINTER;
  *plNumComponents = 0;
  ppoComponents->clear();
  std::lock_guard lock(m_state->lock);
  try {
    ppoComponents->reserve(m_state->components.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (auto it = m_state->components.begin(); it != m_state->components.end();) {
    try {
      ppoComponents->push_back(it->second);
      ++it;
    } catch (...) {
      it = m_state->components.erase(it);  // a component that cannot be referenced is gone
    }
  }
  *plNumComponents = static_cast<std::int32_t>(ppoComponents->size());
  return S_OK;
}

ComPtr<ILxAgent2Itf> CLxProcessImpl::ConnectedAgent() const {
  std::lock_guard lock(m_state->lock);
  return m_state->agent;
}

std::uint64_t CLxProcessImpl::Unregistrations() const {
  std::lock_guard lock(m_state->lock);
  return m_state->unregistrations;
}

ComPtr<ILxAgent2Itf> CLxProcessImpl::ConnectAgent(HRESULT* hr) {
  *hr = S_OK;
  if (ComPtr<ILxAgent2Itf> agent = ConnectedAgent()) return agent;
  ComPtr<ILxAgent2Itf> created;
  *hr = CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_SERVER, ILxAgent2Itf::kIid, created.PutVoid());
  if (FAILED(*hr)) return nullptr;
  std::lock_guard lock(m_state->lock);
  if (!m_state->agent) m_state->agent = created;  // else a registration meanwhile connected first
  return m_state->agent;
}

void CLxProcessImpl::DropAgent(const ComPtr<ILxAgent2Itf>& agent, bool unregistered) {
  ComPtr<ILxAgent2Itf> dropped;  // let go of outside the lock
  std::lock_guard lock(m_state->lock);
  if (unregistered) ++m_state->unregistrations;
  if (m_state->agent == agent) dropped = std::move(m_state->agent);  // not a connection made anew meanwhile
}

HRESULT CLxProcessImpl::RegisterWithAgent() {
  try {
    const std::uint64_t unregistrations = Unregistrations();
    HRESULT hr = S_OK;
    const ComPtr<ILxAgent2Itf> agent = ConnectAgent(&hr);
    if (!agent) return hr;
    LxStatus status = sLxSuccess;  // the agent's status is not examined
    hr = agent->RegisterLxProcess(this, MakeProcessData(), &status);
    if (FAILED(hr)) {
      DropAgent(agent, false);  // remade at the next period
      return hr;
    }
    if (Unregistrations() == unregistrations) return hr;
    // The process unregistered during the call, which may have reached the agent after that:
    // the unregistration stays the agent's last word.
    agent->UnregisterLxProcess(this, MakeProcessData(), &status);
    return S_FALSE;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLxProcessImpl::UnregisterFromAgent() {
  try {
    const ComPtr<ILxAgent2Itf> agent = ConnectedAgent();
    if (!agent) return S_FALSE;
    LxStatus status = sLxSuccess;
    const HRESULT hr = agent->UnregisterLxProcess(this, MakeProcessData(), &status);
    if (SUCCEEDED(hr)) DropAgent(agent, true);
    return hr;
  } catch (...) {
    return E_FAIL;
  }
}

struct CLxProcessWrapper::KeepAlive {
  std::mutex lock;
  std::condition_variable changed;
  bool run = true;
  bool ended = false;
};

CLxProcessWrapper::CLxProcessWrapper()
    : m_process(std::make_shared<CLxProcessImpl>()), m_keepAlive(std::make_shared<KeepAlive>()) {
  m_thread = std::thread(&CLxProcessWrapper::RunKeepAlive, m_process, m_keepAlive);
}

CLxProcessWrapper::~CLxProcessWrapper() {
  if (!StopWithin(kStopWait)) m_thread.detach();  // it holds its own references to everything it still touches
}

void CLxProcessWrapper::Stop() { StopWithin(kStopWait); }

void CLxProcessWrapper::AwaitEnd() { StopWithin(kEndWait); }

bool CLxProcessWrapper::StopWithin(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_keepAlive->lock);
  m_keepAlive->run = false;
  m_keepAlive->changed.notify_all();
  const bool ended = m_keepAlive->changed.wait_for(lock, limit, [this] { return m_keepAlive->ended; });
  lock.unlock();
  if (ended && m_thread.joinable()) m_thread.join();
  return ended;
}

void CLxProcessWrapper::RunKeepAlive(std::shared_ptr<CLxProcessImpl> process, std::shared_ptr<KeepAlive> control) {
  const bool joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ILxProcessConnectionItf* connection = process.get();
  std::unique_lock lock(control->lock);
  while (control->run) {
    lock.unlock();
    connection->RegisterWithAgent();
    lock.lock();
    control->changed.wait_for(lock, kKeepAlivePeriod, [&control] { return !control->run; });
  }
  lock.unlock();
  connection->UnregisterFromAgent();
  if (joined) CoUninitialize();
  lock.lock();
  control->ended = true;
  control->changed.notify_all();
}

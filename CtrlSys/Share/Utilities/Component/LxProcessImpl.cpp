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
  ComPtr<ILxAgent2Itf> agent;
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

HRESULT CLxProcessImpl::RegisterWithAgent() {
  try {
    std::lock_guard lock(m_state->lock);
    if (!m_state->agent) {
      HRESULT hr = CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_SERVER, ILxAgent2Itf::kIid,
                                    m_state->agent.PutVoid());
      if (FAILED(hr)) {
        m_state->agent = nullptr;
        return hr;
      }
    }
    LxStatus status = sLxSuccess;  // the agent's status is not examined
    const HRESULT hr = m_state->agent->RegisterLxProcess(this, MakeProcessData(), &status);
    if (FAILED(hr)) m_state->agent = nullptr;  // remade at the next period
    return hr;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLxProcessImpl::UnregisterFromAgent() {
  try {
    std::lock_guard lock(m_state->lock);
    if (!m_state->agent) return S_FALSE;
    LxStatus status = sLxSuccess;
    const HRESULT hr = m_state->agent->UnregisterLxProcess(this, MakeProcessData(), &status);
    if (SUCCEEDED(hr)) m_state->agent = nullptr;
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

// The process object of a server process (CLxProcessImpl, answering ILxProcessItf), through
// which the host agent and the master find the process and list its components, and the
// CLxProcessWrapper that owns it and keeps it registered with the host agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LXAGENTLib.h"
#include "Interfaces/LxCommon.h"

// The keep-alive thread's side of the process object. In-process only: QueryInterface does not
// hand it out, and it has no IID, proxy or stub.
struct ILxProcessConnectionItf : IUnknown {
  // Registers the process with the host agent, creating the agent's object first when there is
  // no connection; a failed call drops the connection so that the next call makes a new one. No
  // lock of the process object is held during the call to the agent. A registration during which
  // an unregistration succeeded is taken back (S_FALSE).
  virtual HRESULT RegisterWithAgent() = 0;
  // Unregisters the process; the connection is dropped only when that succeeds.
  virtual HRESULT UnregisterFromAgent() = 0;
};

// Every instance of a process shares one state: the computer name, the process ID, the
// registered components and the agent connection. The first instance makes it, the last frees
// it. AddRef and Release count nothing: the object lives as long as its owner.
class CLxProcessImpl final : public ILxProcessItf, public ILxProcessConnectionItf {
 public:
  // Longest computer name kept, in characters.
  static constexpr std::size_t kMaxHostName = 256;

  CLxProcessImpl();
  // Cuts every remote connection to this object.
  ~CLxProcessImpl() override;
  CLxProcessImpl(const CLxProcessImpl&) = delete;
  CLxProcessImpl& operator=(const CLxProcessImpl&) = delete;

  // IUnknown and ILxProcessItf only.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT GetProcessData(LxProcessData* poProcessData) override;
  HRESULT RegisterComponent(ILxComponent3Itf* poComponent) override;
  HRESULT UnregisterComponent(ILxComponent3Itf* poComponent) override;
  HRESULT GetComponents(std::int32_t* plNumComponents, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents) override;

  HRESULT RegisterWithAgent() override;
  HRESULT UnregisterFromAgent() override;

  // RegisterComponent for a component that does not hold the process object. Throws
  // std::logic_error when the process has no process object (yet).
  static void StaticRegisterComponent(ILxComponent3Itf* poComponent);

 private:
  struct SharedState;
  static std::shared_ptr<SharedState> AcquireState();
  static void AddComponent(SharedState& state, ILxComponent3Itf* poComponent);
  LxProcessData MakeProcessData() const;
  // The agent connection, or null; taken under the lock, used outside it.
  ComPtr<ILxAgent2Itf> ConnectedAgent() const;
  std::uint64_t Unregistrations() const;
  // The agent connection, made (outside the lock) when there is none; null with the failure in
  // `hr` when it cannot be made.
  ComPtr<ILxAgent2Itf> ConnectAgent(HRESULT* hr);
  // Drops the connection after a failed call on `agent` or a successful unregistration, unless
  // another call replaced it meanwhile.
  void DropAgent(const ComPtr<ILxAgent2Itf>& agent, bool unregistered);

  IUnknown* Identity() { return static_cast<ILxProcessItf*>(this); }

  std::shared_ptr<SharedState> m_state;
};

// Owns the process object and runs the keep-alive thread: registration with the host agent at
// start and about every kKeepAlivePeriod after, unregistration at the end.
class CLxProcessWrapper {
 public:
  static constexpr std::chrono::milliseconds kKeepAlivePeriod{2500};
  // How long Stop and destruction wait for the keep-alive thread to end.
  static constexpr std::chrono::milliseconds kStopWait{2500};
  // How long AwaitEnd waits for it, once no call to the agent can wait any more.
  static constexpr std::chrono::milliseconds kEndWait{5000};

  CLxProcessWrapper();
  // Stops the keep-alive thread (Stop). A thread still inside a call to the agent after kStopWait
  // is left to finish that call on its own: it keeps the process object alive until it has
  // unregistered, so no lock stays held and nothing it uses is freed under it.
  virtual ~CLxProcessWrapper();
  CLxProcessWrapper(const CLxProcessWrapper&) = delete;
  CLxProcessWrapper& operator=(const CLxProcessWrapper&) = delete;

  // Stops the keep-alive thread, waiting at most kStopWait for it to unregister and end: a thread
  // still inside a call to a hung agent is left in that call.
  void Stop();
  // After the process's bus runtime has stopped, which ends every call still waiting: waits at most
  // kEndWait for a thread that Stop left in its call, so that neither the thread nor the last hold
  // on the process object and the components it lists outlives the program's main.
  void AwaitEnd();

 private:
  struct KeepAlive;
  static void RunKeepAlive(std::shared_ptr<CLxProcessImpl> process, std::shared_ptr<KeepAlive> control);
  // Tells the thread to stop and waits at most `limit` for it to end; whether it ended.
  bool StopWithin(std::chrono::milliseconds limit);

  std::shared_ptr<CLxProcessImpl> m_process;
  std::shared_ptr<KeepAlive> m_keepAlive;
  std::thread m_thread;
};

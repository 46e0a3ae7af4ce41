// The objects behind the test interfaces, used by the test programs and the test server.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "Interfaces/LxBusTest.h"
#include "Platform/Bus/SinkCalls.h"

namespace lx::bus::testing {

// A test server's start gate: while this file of the bus's install root exists, the program
// started waits before it takes its bus name (30 s at most), so that its start stays under way;
// it makes the gate's ".reached" file once it waits there.
inline std::filesystem::path StartGate(const std::string& program) {
  const char* root = std::getenv("LX_INSTALL_ROOT");
  // Without LX_INSTALL_ROOT the gate is a relative path, looked up in the working directory.
  return std::filesystem::path(root != nullptr ? root : "") / (program + ".start-gate");
}

inline void AwaitStartGate(const std::string& program) {
  const std::filesystem::path gate = StartGate(program);
  if (!std::filesystem::exists(gate)) return;
  // The temporary stream closes at the end of this statement, so the marker is on disk before the
  // first wait. Whoever sees it knows that the program had found its gate closed.
  std::ofstream(gate.string() + ".reached").put('\n');
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::exists(gate) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A sink that answers its process ID at depth 0 and otherwise calls back into `server`, which
// calls it again one level down: the calls cross the bus in both directions at once.
class CTestSink : public ComObject<ILxBusTestDerivedItf> {
 public:
  // The flag is shared, so a test can still read it once the sink is gone.
  explicit CTestSink(std::shared_ptr<std::atomic<bool>> destroyed = nullptr) : m_destroyed(std::move(destroyed)) {}
  ~CTestSink() override {
    if (m_destroyed) m_destroyed->store(true);
  }

  void SetServer(ILxBusTestItf* server) { m_server = server; }

  HRESULT Notify(std::int32_t lDepth, std::int32_t* plResult) override {
    if (plResult == nullptr) return E_POINTER;
    // Without a server the sink answers its process ID at whatever depth it is asked.
    if (lDepth <= 0 || !m_server) {
      *plResult = static_cast<std::int32_t>(getpid());
      return S_OK;
    }
    std::int32_t inner = 0;
    // Each level adds its depth to the answer from below. Depth 2 asks for depth 1, which asks for
    // depth 0: the process ID comes back as ID, then 1 + ID, then 3 + ID.
    HRESULT hr = m_server->CallSink(this, lDepth - 1, &inner);
    *plResult = lDepth + inner;
    return hr;
  }
  HRESULT GetName(std::string* ptbsName) override {
    if (ptbsName == nullptr) return E_POINTER;
    *ptbsName = "sink";
    return S_OK;
  }

 private:
  std::shared_ptr<std::atomic<bool>> m_destroyed;
  ComPtr<ILxBusTestItf> m_server;
};

// The serving side of the test interface. The Echo methods return their input unchanged, so a
// caller can compare what came back with what it sent; the others produce failures, delays and
// calls back to the caller. m_mutex guards the stored object and the three counters.
class CBusTest : public ComObject<ILxBusTestItf> {
 public:
  HRESULT EchoRecord(const LxBusTestRecord& oIn, LxBusTestRecord* poOut) override {
    if (poOut == nullptr) return E_POINTER;
    *poOut = oIn;
    return S_OK;
  }
  HRESULT EchoRecords(const std::vector<LxBusTestRecord>& aoIn, std::vector<LxBusTestRecord>* paoOut) override {
    if (paoOut == nullptr) return E_POINTER;
    *paoOut = aoIn;
    return S_OK;
  }
  HRESULT EchoFixed(const std::vector<LxBusTestFixed>& aoIn, std::vector<LxBusTestFixed>* paoOut) override {
    if (paoOut == nullptr) return E_POINTER;
    *paoOut = aoIn;
    return S_OK;
  }
  HRESULT EchoTable(const ResultTable& oIn, ResultTable* poOut) override {
    if (poOut == nullptr) return E_POINTER;
    *poOut = oIn;
    return S_OK;
  }
  HRESULT EchoVariant(const Variant& vIn, Variant* pvOut) override {
    if (pvOut == nullptr) return E_POINTER;
    *pvOut = vIn;
    return S_OK;
  }
  // Each argument is both read and changed: 4, "ab" and a list of two come back as 5, "ab!" and a
  // list of three, whose new entry carries 2, the size before it was added. The null check comes
  // first, so a refused call changes nothing.
  HRESULT Bump(std::int32_t* plValue, std::string* ptbsText, std::vector<LxLPRInfo>* paoInfo) override {
    if (!plValue || !ptbsText || !paoInfo) return E_POINTER;
    *plValue += 1;
    *ptbsText += "!";
    paoInfo->push_back(LxLPRInfo{{lprLxProtect, static_cast<std::int32_t>(paoInfo->size())}, sLxRetry});
    return S_OK;
  }
  HRESULT FailWith(std::int32_t lHResult, std::int32_t* plWritten) override {
    // Written even when lHResult is a failure, so a caller can see what becomes of an output
    // beside a failed result.
    if (plWritten) *plWritten = 7;
    return lHResult;
  }
  HRESULT CheckNulls(std::int32_t* plA, std::string* ptbsB) override {
    if (plA == nullptr || ptbsB == nullptr) return E_POINTER;
    *plA = 1;
    *ptbsB = "b";
    return S_OK;
  }
  HRESULT CallSink(ILxBusTestSinkItf* poSink, std::int32_t lDepth, std::int32_t* plResult) override {
    if (poSink == nullptr || plResult == nullptr) return E_POINTER;
    // No lock is held during this call, because a CTestSink with a server enters CallSink again
    // from inside Notify.
    return poSink->Notify(lDepth, plResult);
  }
  HRESULT CountSinks(const std::vector<ComPtr<ILxBusTestSinkItf>>& apoSinks, std::int32_t* plSum) override {
    if (plSum == nullptr) return E_POINTER;
    *plSum = 0;
    for (const auto& sink : apoSinks) {
      std::int32_t r = 0;
      // Null entries are passed over and not counted: two sinks with a null between them give 2.
      // The first failing sink ends the loop, leaving the count reached so far.
      if (!sink) continue;
      HRESULT hr = sink->Notify(0, &r);
      if (FAILED(hr)) return hr;
      *plSum += 1;
    }
    return S_OK;
  }
  HRESULT GetSinks(std::int32_t* plCount, std::vector<ComPtr<ILxBusTestSinkItf>>* ppoSinks) override {
    if (plCount == nullptr || ppoSinks == nullptr) return E_POINTER;
    ppoSinks->clear();
    for (int i = 0; i < 2; ++i) ppoSinks->push_back(MakeComObject<CTestSink>());
    *plCount = 2;
    return S_OK;
  }
  HRESULT GetSelf(ILxBusTestItf** ppoSelf) override { return CopyInterfaceTo<ILxBusTestItf>(this, ppoSelf); }
  HRESULT Store(IUnknown* poObject) override {
    std::lock_guard lock(m_mutex);
    m_stored = poObject;
    return S_OK;
  }
  HRESULT CallStored(std::int32_t* plResult) override {
    ComPtr<IUnknown> stored;
    {
      std::lock_guard lock(m_mutex);
      // Only the reference is taken under the lock. It keeps the object alive if DropStored runs
      // meanwhile, and a sink that calls Store or DropStored during Notify does not block on this
      // mutex.
      stored = m_stored;
    }
    if (!stored || plResult == nullptr) return E_POINTER;
    ComPtr<ILxBusTestSinkItf> sink;
    HRESULT hr = stored.As(sink);
    if (FAILED(hr)) return hr;
    return sink->Notify(0, plResult);
  }
  HRESULT DropStored() override {
    // Declared before the lock and so destroyed after it: the object's release, which may run its
    // destructor, happens with the mutex free.
    ComPtr<IUnknown> stored;
    std::lock_guard lock(m_mutex);
    stored.Swap(m_stored);
    return S_OK;
  }
  HRESULT GetPid(std::int32_t* plPid) override {
    if (plPid == nullptr) return E_POINTER;
    *plPid = static_cast<std::int32_t>(getpid());
    return S_OK;
  }
  HRESULT Sleep(std::int32_t lMilliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(lMilliseconds));
    return S_OK;
  }
  HRESULT SleepBriefly(std::int32_t lMilliseconds) override { return Sleep(lMilliseconds); }
  HRESULT SleepUnderLongerTimeout(std::int32_t lMilliseconds) override { return Sleep(lMilliseconds); }
  HRESULT MakeText(std::int32_t lBytes, std::string* ptbsText) override {
    // A negative length has to be refused before the cast, which would turn it into a huge size.
    // Zero gives an empty text.
    if (ptbsText == nullptr || lBytes < 0) return E_INVALIDARG;
    ptbsText->assign(static_cast<std::size_t>(lBytes), 'x');
    return S_OK;
  }
  HRESULT Throw() override { throw std::runtime_error("thrown on purpose"); }
  HRESULT PostToSink(ILxBusTestOrderedSinkItf* poSink, std::int32_t lCount) override {
    if (poSink == nullptr) return E_POINTER;
    for (std::int32_t i = 0; i < lCount; ++i) {
      {
        // Counted before posting, since an answer counted first could make the totals look equal
        // too early. The lock ends before PostCall, because the answer's callback takes it too.
        std::lock_guard lock(m_mutex);
        ++m_posted;
      }
      lx::bus::PostCall(
          poSink,
          [i](ILxBusTestOrderedSinkItf* sink) {
            LxStatus status = sLxSuccess;
            return sink->Deliver(i, &status);
          },
          [this](HRESULT hr) {
            std::lock_guard lock(m_mutex);
            ++m_answered;
            // Only S_OK counts as success; another success code such as S_FALSE counts as answered
            // only.
            if (hr == S_OK) ++m_succeeded;
            m_answer.notify_all();
          });
    }
    return S_OK;
  }
  HRESULT WaitForPosted(std::int32_t* plSucceeded) override {
    if (plSucceeded == nullptr) return E_POINTER;
    std::unique_lock lock(m_mutex);
    // Returns at once if nothing was posted. After 20 seconds without all answers it fails and
    // leaves *plSucceeded untouched.
    if (!m_answer.wait_for(lock, std::chrono::seconds(20), [this] { return m_answered == m_posted; })) return E_FAIL;
    *plSucceeded = m_succeeded;
    return S_OK;
  }

 private:
  std::mutex m_mutex;
  ComPtr<IUnknown> m_stored;
  std::condition_variable m_answer;
  // The counters are never reset, so they are totals over all PostToSink calls on this object:
  // after two rounds of 3 that all succeed, WaitForPosted gives 6.
  std::int32_t m_posted = 0;
  std::int32_t m_answered = 0;
  std::int32_t m_succeeded = 0;
};

}  // namespace lx::bus::testing

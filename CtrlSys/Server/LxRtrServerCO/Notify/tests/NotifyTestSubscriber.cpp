// The subscriber process of the registry's tests. Started as LxRtrNotifyTestSubscriber it serves
// LxNotifyTestSubscriber, through its second name LxRtrNotifyTestSubscriberB the B class: two
// subscriber processes. Its sink waits the given delay in every call, as a slow client does.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Interfaces/LxRtrNotifyTest.h"
#include "Platform/Bus/Bus.h"

namespace {

// Records what a notification source delivers and lets a test read it back from another process.
// The subscriber creates a sink, registers it with the source for a run of output ports, and then
// answers questions from what that sink has gathered. Source calls write the sink's two lists and
// test calls read them, so one mutex guards both. Subscribe has to come first, as without a sink
// the waits report zero events.
class CSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  explicit CSink(int delayMs) : m_delayMs(delayMs) {}
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& data, LxStatus* peStatus) override {
    // The delay runs before the lock is taken, so a waiting or reading test call is not held up by
    // a slow delivery.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    {
      std::lock_guard guard(m_lock);
      m_batches.push_back(static_cast<std::int32_t>(data.size()));
      for (const auto& d : data) m_outputs.push_back(d.lOutput);
    }
    m_changed.notify_all();
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  // Counts changes, not calls: one batch of three satisfies a wait for three. On a time-out it
  // returns the number reached so far, so the caller must compare it.
  std::int32_t WaitFor(std::int32_t events, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, limit, [&] { return static_cast<std::int32_t>(m_outputs.size()) >= events; });
    return static_cast<std::int32_t>(m_outputs.size());
  }
  void Get(std::vector<std::int32_t>* batches, std::vector<std::int32_t>* outputs) {
    std::lock_guard guard(m_lock);
    *batches = m_batches;
    *outputs = m_outputs;
  }

 private:
  const int m_delayMs;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::int32_t> m_batches;
  // Flat across calls: batch sizes {2, 3} mean the first two outputs came in the first call and
  // the next three in the second.
  std::vector<std::int32_t> m_outputs;
};

class CSubscriber : public ComObject<ILxNotifyTestSubscriberItf> {
 public:
  HRESULT Subscribe(IUnknown* poSource, std::int32_t lPhysLvlID, std::int32_t lFirstPort, std::int32_t lPorts,
                    std::int32_t lDelayMs, LxStatus* peStatus) override {
    ComPtr<ILxRtrPortNotifySource4Itf> source;
    if (poSource == nullptr ||
        FAILED(poSource->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid()))) {
      return E_NOINTERFACE;
    }
    // Each successful query starts a fresh sink, so counts begin again at zero; a refused source
    // leaves the previous one in place.
    m_sink = MakeComObject<CSink>(lDelayMs);
    std::vector<LxRtrNotifyRequest2> requests;
    // The range is half open: first port 5 with 3 ports requests 5, 6 and 7.
    for (std::int32_t p = lFirstPort; p < lFirstPort + lPorts; ++p) requests.push_back({lPhysLvlID, p, rncLxOutputXPT});
    return source->RtrPortRegisterNotify(m_sink.Get(), requests, peStatus);
  }
  HRESULT WaitForEvents(std::int32_t lEvents, std::int32_t lTimeoutMs, std::int32_t* plEvents) override {
    *plEvents = m_sink ? m_sink->WaitFor(lEvents, std::chrono::milliseconds(lTimeoutMs)) : 0;
    return S_OK;
  }
  HRESULT GetBatches(std::vector<std::int32_t>* plBatchSizes, std::vector<std::int32_t>* plOutputs) override {
    // Before any subscription both vectors stay as the caller passed them.
    if (m_sink) m_sink->Get(plBatchSizes, plOutputs);
    return S_OK;
  }
  HRESULT GetProcessID(std::int32_t* plPid) override {
    *plPid = static_cast<std::int32_t>(::getpid());
    return S_OK;
  }

 private:
  ComPtr<CSink> m_sink;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  // Any program name other than the B class's server name serves the first class.
  const lx::CoClassInfo* info =
      program == kLxNotifyTestSubscriberBClass.server ? &kLxNotifyTestSubscriberBClass : &kLxNotifyTestSubscriberClass;
  // As a subscriber on a hot path would: the registry's calls come over a direct link.
  if (argc == 1) lx::bus::OfferDirectLinks();
  return lx::bus::RunLocalServer(argc, argv, program,
                                 {{info, "Notification test subscriber", &lx::CreateComInstance<CSubscriber>}});
}

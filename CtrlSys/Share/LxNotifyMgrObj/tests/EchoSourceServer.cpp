// The local server LxNotifyEchoSource: a device notification source that answers each
// registration at once with one crosspoint change per request, through the sink it was given.
#include "Interfaces/LxNotifyMgrTest.h"
#include "Platform/Bus/Bus.h"

namespace {

// Keeps neither the sinks nor the requests, so unregistering and cancelling have nothing to undo
// and only report success.
class CEchoSource : public ComObject<ILxDevNotifySource2Itf> {
 public:
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                            LxStatus* peStatus) override {
    if (poSink == nullptr || peStatus == nullptr) return E_POINTER;
    std::vector<LxDevNotifyData> events;
    for (const DevNotifyRequest& r : poRequests) {
      LxDevNotifyData e{};
      e.oNotifyRequest = r;
      e.lDstDevID = r.lDevID;
      // The source is derived from the device, so a receiver can check it: a request for device 5
      // brings source 1005.
      e.lSrcDevID = 1000 + r.lDevID;
      events.push_back(e);
    }
    LxStatus ignored = sLxSuccess;
    // The event arrives while the registration call is still running. A manager that held its lock
    // across that call would block here, as its Deliver takes the same lock.
    poSink->DevNotifyEvent(events, &ignored);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>&, LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The class is handed over with its factory function.
  return lx::bus::RunLocalServer(argc, argv, kLxNotifyEchoSourceClass.server,
                                 {{&kLxNotifyEchoSourceClass, "LxNotifyEchoSource Class",
                                   &lx::CreateComInstance<CEchoSource>}});
}

// The standard crosspoint level (video, audio, data): every output shows one input, and the
// virtual crosspoint pairs above the physical ranges re-route a source inside the server before
// it reaches the router.
#pragma once

#include <memory>
#include <vector>

#include "RtrPhysLvl.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"

// Owns the input and output ports in two lists and gives out plain pointers to them. Such a
// pointer is good only until CreatePorts runs again or the level is destroyed.
class CRtrPhysLvlStd final : public CRtrPhysLvl {
 public:
  using CRtrPhysLvl::CRtrPhysLvl;
  ~CRtrPhysLvlStd() override;

  void NotifyAll() override;
  CRtrPortAdvIn* GetInputPort(std::int32_t n) const override;
  CRtrPortOut* GetOutputPort(std::int32_t n) const override { return GetRawOutputPort(n); }
  // Gives the port under its concrete type, which the methods of this class need for the source
  // and LPR calls; GetOutputPort returns the same object as its base type.
  CRtrPortStdOut* GetRawOutputPort(std::int32_t n) const;
  // Null unless the given input is virtual and leads to a physical one, so null for a physical
  // input does not mean that the input is missing.
  CRtrPortAdvIn* GetPhysicalInput(std::int32_t virtualInput) const override;
  void RegisterDevices(CDeviceLookup* lookup) override;
  LxStatus UpdateOutputXPT(std::int32_t output, const LxOutputXPT& xpt, bool notify) override;
  LxStatus UpdateOutputXPTAndLPR(std::int32_t output, const LxOutputXPTAndLPR& xpt, bool notify) override;
  LxStatus SetXPT(const LxDevIDAndVLID& device, std::int32_t input, std::int32_t output, LxStatus status,
                  bool notify) override;
  LxStatus PhysXPT(std::int32_t user, const LxRtrTakeData2& take) override;
  LxStatus DevXPT(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                  std::int32_t output) override;
  LxStatus MakeXPTCommand(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                          std::int32_t output) override;
  LxStatus MakeChopCommand(LxTakeMode mode, std::int32_t user, std::int32_t firstInput, std::int32_t secondInput,
                           std::int32_t output, std::int32_t interval) override;
  LxStatus ReadXPTAndLPRChanges(CRtrControlPtMgr& manager) override;
  void ProtectAllOutputs() override;
  bool AddDevInfoForPort(const LxDevIDAndVLID& device, std::int32_t port, std::int32_t direction);

 protected:
  LxStatus CreatePorts(CRtrChangeSink* sink) override;
  void SetPortDevInfo(const std::vector<RtrPortDeviceRow>& rows) override;

 private:
  // Everything a chop needs, whether it starts from a flagged take or from MakeChopCommand. Both
  // fill it by position in braces, so a change in the order of the fields must be made there too;
  // neighbouring integers would swap without a compile error.
  struct ChopRequest {
    std::int32_t user;
    std::int32_t interval;
    LxDevIDAndVLID firstSource;
    std::int32_t dstDevice;
    LxDevTakeData2 take;
    std::int32_t firstInput;
    std::int32_t secondInput;
    std::int32_t output;
  };
  LxStatus BuildChop(const ChopRequest& chop);

  std::vector<std::unique_ptr<CRtrPortAdvIn>> m_inputs;
  std::vector<std::unique_ptr<CRtrPortStdOut>> m_outputs;
  // Minus the first configured number on each side, added to a port number to get its index: a
  // start of 1 gives -1, so port 1 is at index 0.
  std::int32_t m_inputOffset = 0;
  std::int32_t m_outputOffset = 0;
};

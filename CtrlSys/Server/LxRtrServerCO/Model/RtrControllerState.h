// What a router asks of the controller-state service: whether this controller is active, the
// fault it posts and clears while it is offline, and the partner controller's state. The
// service's client implements it in the server; tests give a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LxControllerFault;
class LxControllerStateReaderWriter;

class IRtrControllerState {
 public:
  virtual ~IRtrControllerState() = default;

  virtual bool GetControllerActive() = 0;
  // Waits until the service has told the role for the first time, at most until `limit` has
  // passed since the link was made; a link that knows the role from its start returns at once.
  virtual void WaitForFirstRole(std::chrono::milliseconds limit) { (void)limit; }
  virtual void PostSystemFault(const LxControllerFault& fault) = 0;
  virtual void ClearSystemFault(const LxControllerFault& fault) = 0;
  // True when the partner at `address` answered; `active` and `healthy` carry its answer.
  virtual bool QueryControllerState(const std::string& address, bool& active, bool& healthy) = 0;
  virtual bool QueryVerboseControllerStatus(const std::string& address, std::vector<std::uint8_t>& reply) = 0;
};

// The controller-state service's client as a router's link, under the client name "Router". It
// asks for the role at once: the router server is the first of the components the master
// starts, and its routers take commands only once they know the controller is active.
class CRtrControllerStateClient final : public IRtrControllerState {
 public:
  explicit CRtrControllerStateClient(std::int32_t routerId);
  ~CRtrControllerStateClient() override;

  bool GetControllerActive() override;
  void WaitForFirstRole(std::chrono::milliseconds limit) override;
  void PostSystemFault(const LxControllerFault& fault) override;
  void ClearSystemFault(const LxControllerFault& fault) override;
  bool QueryControllerState(const std::string& address, bool& active, bool& healthy) override;
  bool QueryVerboseControllerStatus(const std::string& address, std::vector<std::uint8_t>& reply) override;

 private:
  std::unique_ptr<LxControllerStateReaderWriter> m_client;
};

/*
 * Hands the router objects' questions about the active controller to one state client, which is
 * built with the given client name and lives as long as the role.
 */
#include "ControllerRole.h"

#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

namespace lx::hybrid {
namespace {

class ControllerStateRole : public IControllerRole {
 public:
  explicit ControllerStateRole(const std::string& clientName) : m_client(clientName) {}
  bool ThisControllerActive() override { return m_client.GetControllerActive(); }
  bool QueryPartner(const std::string& address, bool& active) override {
    // Without a partner address nothing is asked and `active` keeps the caller's value. The
    // partner's health is fetched but dropped.
    if (address.empty()) return false;
    bool healthy = false;
    return m_client.QueryControllerState(address, active, healthy);
  }

 private:
  LxControllerStateReaderWriter m_client;
};

}  // namespace

std::unique_ptr<IControllerRole> MakeControllerRole(const std::string& clientName) {
  return std::make_unique<ControllerStateRole>(clientName);
}

}  // namespace lx::hybrid

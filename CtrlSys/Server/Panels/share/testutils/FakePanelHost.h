// A panel server as a panel model's tests need it: configuration files by panel ID, the stack,
// and the running panels a test puts in.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "PanelObject.h"

namespace lx::panel::testing {

class FakePanelHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t panelId) override { return configs[panelId]; }
  void ChangePanelID(std::int32_t, std::int32_t) override {}
  CPanelStack& Stack() override { return stack; }
  std::shared_ptr<CLx470xPanel> GetPanelById(std::int32_t panelId) override {
    auto found = running.find(panelId);
    return found == running.end() ? nullptr : found->second;
  }

  std::map<std::int32_t, std::string> configs;
  std::map<std::int32_t, std::shared_ptr<CLx470xPanel>> running;
  CPanelStack stack;
};

}  // namespace lx::panel::testing

// Which of the site's routers take commands at the router server: a router that is not active
// there refuses every take ("Not Active"), even after the controller itself became active, until
// its own background has followed the controller's role.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx::run {

inline constexpr const char* kRouterServerProgram = "LxRtrServerCO";

struct RouterActivity {
  std::int32_t id = 0;
  std::string name;  // "ID <id>" while the router cannot tell its configuration
  bool active = false;
  bool online = false;  // the router answers its control point
};

// Every router the router server holds, in its order, with whether the server reports it
// active and online. Asks only a router server that already serves (never starts one); nullopt while it
// does not serve or does not answer yet.
std::optional<std::vector<RouterActivity>> AskRouterServer();

}  // namespace lx::run

// A plug-in in the real router server: the SQLite demo site with its Ethernet router (router 2,
// control point 2, physical levels 1 and 2 with the IDs 2 and 3) handed to the plug-in under
// test, the router server built from it, and a subscriber to the router's crosspoints.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::rtrprotocol::testing {

class DemoSiteRouterServer {
 public:
  static constexpr std::int32_t kRouter = 2;
  static constexpr std::int32_t kLevel1Id = 2;  // PhysLevel_ID of the router's level 1

  // Registers the virtual router's plug-in and `pluginPath`; the router's control point gets
  // `protocol` and `setupParams`. Throws when the site cannot be made.
  DemoSiteRouterServer(const char* virtualPluginPath, const char* pluginPath, std::int32_t protocol,
                       const std::string& setupParams);
  ~DemoSiteRouterServer();
  DemoSiteRouterServer(const DemoSiteRouterServer&) = delete;
  DemoSiteRouterServer& operator=(const DemoSiteRouterServer&) = delete;

  // Gives the router's control point other setup parameters (before StartAndWaitOnline), for a
  // peer whose address is known only once the site exists. Throws when the site refuses it.
  void SetControlPointSetup(const std::string& setupParams);
  // Starts the server and subscribes to output `output` of level 1; true once the router is
  // active and online (15 s at most).
  bool StartAndWaitOnline(std::int32_t output);
  // A take by device on level 1: the devices on input port `input` and output port `output`.
  LxStatus TakeByDevice(std::int32_t input, std::int32_t output);
  // Waits (15 s at most) until the subscriber has seen `input` on `output` of level 1.
  bool WaitForCrosspoint(std::int32_t output, std::int32_t input);
  // Waits (30 s at most) until the router is offline.
  bool WaitOffline();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace lx::rtrprotocol::testing

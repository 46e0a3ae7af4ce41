// When the master lets the panel servers and applications start: once every router server and
// distributor is through its start, whatever the other components report.
#include <gtest/gtest.h>

#include "ComponentTypes.h"
#include "HostRep.h"

namespace {

using namespace lx::master;

// Each row but the last changes at most one health value of a serving pair, so a failing row
// points at the value that is judged wrongly. The last row adds other kinds that are not up, which
// must not turn the answer to false.
TEST(StartOrder, PanelServersAndApplicationsWaitUntilEveryRouterServerAndDistributorIsThroughItsStart) {
  struct Case {
    const char* what;
    std::vector<ComponentHealth> components;
    // True means that nothing is left to wait for, not that everything serves: a terminal router
    // server or a disabled distributor gives true, while an uninitialised, missing or closing one
    // gives false.
    bool started;
  };
  const Case cases[] = {
      {"both serve", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxOK}}, true},
      {"a marginal distributor serves", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxMarginal}}, true},
      {"the distributor not initialised yet", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxUninitialized}}, false},
      {"the router server not initialised yet", {{kRouterServerType, chsLxUninitialized}, {kDistributorType, chsLxOK}}, false},
      {"a distributor missing", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxMissing}}, false},
      {"a distributor shutting down", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxShuttingDown}}, false},
      {"a terminal router server is waited for no longer", {{kRouterServerType, chsLxTerminal}, {kDistributorType, chsLxOK}}, true},
      {"a disabled distributor is waited for no longer", {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxDisabled}}, true},
      {"the other kinds do not count",
       {{kRouterServerType, chsLxOK}, {kDistributorType, chsLxOK}, {kPanelServerType, chsLxUninitialized},
        {kDatabaseServerType, chsLxMissing}},
       true},
  };
  // EXPECT_EQ goes on after a failure, so one run reports every wrong row by its text.
  for (const Case& c : cases) EXPECT_EQ(RouterServersAndDistributorsStarted(c.components), c.started) << c.what;
}

}  // namespace

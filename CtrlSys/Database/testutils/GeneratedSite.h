// A large site generated to a given size, for the benchmarks of start-up and loading: N virtual
// routers of one crosspoint level each, one virtual level per router, and D devices, every odd
// one a source and every even one a destination, each connected on one router. The devices are
// dealt to the routers in turn (the k-th source takes the next free input of router
// ((k - 1) mod N) + 1), so every level holds about as many as the next, and they are grouped
// into categories of a fixed size.
#pragma once

#include <string>

#include "Database/testutils/TestSite.h"

namespace lx::demo::testing {

struct GeneratedSiteSize {
  int routers = 8;
  int inputs = 1024;   // of each router
  int outputs = 1024;  // of each router
  int devices = 10000;
  int devicesPerCategory = 10;
};

// The rows of the control catalog, or an empty table with *error set when the devices do not
// fit on the routers' ports or a figure is not positive.
TableRows GeneratedConfiguration(const GeneratedSiteSize& size, std::string* error);

// Fills an empty control catalog with the generated configuration (a ControlFill: inside the
// transaction BuildSqliteSite holds).
HRESULT FillGeneratedConfiguration(db::Connection& control, const GeneratedSiteSize& size, std::string* error);

// A whole site laid out as the demo site (BuildDemoSite) with the generated configuration.
HRESULT BuildGeneratedSite(const std::string& siteDir, const GeneratedSiteSize& size, std::string* error);

}  // namespace lx::demo::testing

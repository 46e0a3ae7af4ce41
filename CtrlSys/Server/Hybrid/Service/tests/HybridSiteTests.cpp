/*
 * Checks the parsing of control point parameters, the name under which the service is installed,
 * and the start and stop of HybridCardService without a database or a frame. The service tests
 * pass in their own descriptor reader and a role that is never active, then poll until the
 * service's background work shows the expected effect and stop it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Platform/Service/ServiceStateQuery.h"

#include "Server/Hybrid/Service/HybridCardService.h"
#include "Server/Hybrid/Service/HybridSite.h"

namespace lx::hybrid::test {
namespace {

TEST(HybridSite, ControlPointParameters) {
  struct Case {
    const char* setup;
    const char* control;
    bool described;
    const char* port;
    const char* frameIp;
    std::uint32_t freeSource;
  };
  const Case cases[] = {
      {"E,x,HR:4100,X", "E,10.1.2.3,FS:17", true, "4100", "10.1.2.3", 17},
      {"E,x,HR:4100", "E,10.1.2.3", true, "4100", "10.1.2.3", 1},
      {"E,x,HR:4100", "R,1,E,10.9.9.9", true, "4100", "10.9.9.9", 1},
      {"E,x", "E,10.1.2.3", false, "", "", 0},          // no HR: is no hybrid router
      {"E,x,HR:4100", "T,10.1.2.3", false, "", "", 0},  // no frame address
      {"E,x,HR:abc", "E,10.1.2.3", false, "", "", 0},   // no listen port: refused, not bound anywhere
      {"E,x,HR:41x,X", "E,10.1.2.3", false, "", "", 0},
      {"E,x,HR:0", "E,10.1.2.3", false, "", "", 0},
      {"E,x,HR:70000", "E,10.1.2.3", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + " / " + c.control);
    std::string error;
    const auto descriptor = ParseHybridControlPoint(c.setup, c.control, &error);
    ASSERT_EQ(descriptor.has_value(), c.described);
    // A refused case has no descriptor to compare, so its empty strings and zero are placeholders.
    if (!descriptor) continue;
    EXPECT_EQ(descriptor->port, c.port);
    EXPECT_EQ(descriptor->frameIp, c.frameIp);
    EXPECT_EQ(descriptor->freeSource, c.freeSource);
  }
}

TEST(HybridCardService, IsInstalledAsAUnitNamedAfterTheServiceWithoutItsParentheses) {
  // The included list expands each LX_SYSTEM_SERVICE entry into one row of this array, so the test
  // sees the same entries as other users of that list.
  const struct {
    const char* service;
    const char* program;
  } installed[] = {
#define LX_SYSTEM_SERVICE(service, program) {service, program},
#include "Registration/SystemServices.def"
#undef LX_SYSTEM_SERVICE
  };
  const auto unit = std::find_if(std::begin(installed), std::end(installed),
                                 [](const auto& s) { return std::string_view(s.program) == "LxHybridCardSVC"; });
  // Stops the test here if no entry matches, since unit is dereferenced next.
  ASSERT_NE(unit, std::end(installed)) << "no unit runs the service";
  EXPECT_STREQ(unit->service, kHybridUnitName);
  EXPECT_TRUE(IsValidServiceName(kHybridUnitName));
  std::string withoutParentheses(kHybridServiceName);
  // Only the parentheses may differ between the two names; a change to one of them needs the same
  // change to the other.
  std::erase_if(withoutParentheses, [](char c) { return c == '(' || c == ')'; });
  EXPECT_EQ(withoutParentheses, kHybridUnitName);
}

// Keeps this controller inactive for good. The assignment in QueryPartner both clears the output
// and returns false.
class NoRole : public IControllerRole {
 public:
  bool ThisControllerActive() override { return false; }
  bool QueryPartner(const std::string&, bool& active) override { return active = false; }
};

// With no active controller the router stays in its wait, and Stop has to end that wait instead of
// hanging on it.
TEST(HybridCardService, ARouterWaitingForAnActiveControllerStillStops) {
  NoRole role;
  HybridCardService service(HybridLogger(), [](std::vector<HybridRouterDescriptor>& out) {
    out = {HybridRouterDescriptor{"0", "127.0.0.1", 1, {}, 1}};
    return true;
  }, role, "");
  service.Start(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The routers are made after Start has returned, so the count is polled for up to 10 s.
  while (service.RouterCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(service.RouterCount(), 1u);
  service.Stop();
  EXPECT_EQ(service.RouterCount(), 0u);
}

TEST(HybridCardService, AnUnconfiguredSiteIsAskedAgainUntilStopped) {
  NoRole role;
  // Counted on the service's side and read here, hence atomic. It is declared before the service
  // because the reader refers to it.
  std::atomic<int> passes{0};
  HybridCardService service(HybridLogger(), [&](std::vector<HybridRouterDescriptor>&) {
    ++passes;
    return false;
  }, role, "");
  service.Start(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (passes < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A reader that returns false is called again, so a second pass proves the retry.
  EXPECT_GE(passes, 2);
  service.Stop();  // returns at once, with no router waiting for an active controller
  EXPECT_EQ(service.RouterCount(), 0u);
}

}  // namespace
}  // namespace lx::hybrid::test

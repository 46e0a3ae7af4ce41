// The local server of the bus tests. Started as LxBusTestServer it serves LxBusTest, started
// through its second name LxBusTestServerB it serves LxBusTestB: two processes for the tests
// that pass references between three. Both offer direct links, and each takes its bus name only
// once its start gate is open.
#include <filesystem>
#include <string>

#include "Platform/Bus/Bus.h"
#include "TestObjects.h"

int main(int argc, char** argv) {
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  const bool second = program == kLxBusTestBClass.server;
  const lx::CoClassInfo* info = second ? &kLxBusTestBClass : &kLxBusTestClass;
  if (argc == 1) lx::bus::testing::AwaitStartGate(program);
  // Offered always: only a client that uses direct links makes one.
  if (argc == 1) lx::bus::OfferDirectLinks();
  return lx::bus::RunLocalServer(argc, argv, program,
                                 {{info, "LxBusTest Class", &lx::CreateComInstance<lx::bus::testing::CBusTest>}});
}

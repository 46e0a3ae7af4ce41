// LxRtrServerPeerHost: one router server for tests of two controllers, built from a demo site of
// its own (SQLite) on the virtual router plug-in, whose level gets four virtual outputs, with its
// port and partner link as in the program. Arguments: <controller number> <partner number>
// <partner address> <active|standby> <virtual plug-in> <log file>. It prints "ready <first
// virtual output>" once initialised and then answers lines on its input:
//   take <input> <output>   a take by level on the virtual router's level: "take <overall status>"
//   xpt <output>            the input on <output> in this server's model: "xpt <input>"
//   quit                    shuts down in order and ends
// Virtual outputs show what the partner link carries: no router poll puts them back.
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Model/Rtr.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr std::int32_t kVirtualRouter = 1;
constexpr std::int32_t kUser = 21;

bool Configure(std::uint32_t number, std::uint32_t partner, const std::string& partnerAddress) {
  const auto key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  return key.WriteDword("ControllerNumber", number) == ERROR_SUCCESS &&
         key.WriteDword("PartnerControllerNumber", partner) == ERROR_SUCCESS &&
         key.WriteString("Controller" + std::to_string(partner) + "IP", partnerAddress) == ERROR_SUCCESS;
}

CRtrPhysLvl* VirtualLevel(CRtrServerRouters& routers) {
  CRtr* router = routers.FindRouter(kVirtualRouter);
  if (router == nullptr || router->GetPhysLvlIDs().empty()) return nullptr;
  return routers.FindLevel(router->GetPhysLvlIDs().front());
}

std::string Take(CRtrServer& server, CRtrPhysLvl& level, std::int32_t input, std::int32_t output) {
  std::vector<LxStatus> statuses;
  const LxRtrTakeData2 take{level.GetLevelID(), input, output, tmLxAutomatic, {}};
  return "take " + std::to_string(server.Operations().TakeByLevel(kUser, {take}, &statuses));
}

// A router refuses takes as offline until its first poll has found it, and the test takes as soon
// as it reads "ready".
bool WaitUntilOnline(const CRtr& router) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  RtrObjStatus status;
  while (router.GetRtrObjStatus(status) != sLxSuccess || !status.online) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Read from the port itself: a standby router answers no reads, its model is there all the same.
std::string Xpt(CRtrPhysLvl& level, std::int32_t output) {
  CRtrPortOut* port = level.GetOutputPort(output);
  if (port == nullptr) return "xpt none";
  LxOutputXPTExtendedInfo2 info{};
  port->GetXPTExtendedInfo(info);
  return "xpt " + std::to_string(info.lInput);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: LxRtrServerPeerHost <number> <partner number> <partner address> <active|standby> <plug-in> "
                 "<log file>\n";
    return 2;
  }
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  std::string error;
  // The virtual router only: the demo's LXEP router has no router to reach here.
  if (!site || site->OpenOwner()->Execute("DELETE FROM RouterControl WHERE RouterControl_ControlPoint=2", {}, &error) != S_OK ||
      site->OpenOwner()->Execute("UPDATE PhysLevel SET PhysLevel_NumVirtualXPTs=4 WHERE PhysLevel_ID=1", {}, &error) != S_OK ||
      !Configure(std::stoul(argv[1]), std::stoul(argv[2]), argv[3]) || lx::RegisterPluginLibrary(argv[5]) != S_OK) {
    std::cerr << "cannot set up: " << skip << error << "\n";
    return 1;
  }
  rtr_testing::FakeControllerState controller;
  controller.active = std::string(argv[4]) == "active";
  CRtrServer server;
  server.Log().OpenLog(CModuleVersionInfo(), "RtrSvr", argv[6], llmLxDebug);
  auto startup = std::make_unique<CRtrServerRouters>(&controller);
  CRtrServerRouters& routers = *startup;
  server.SetStartup(std::move(startup));
  CRtrPhysLvl* level = server.Initialize(nullptr) == sLxSuccess ? VirtualLevel(routers) : nullptr;
  if (level == nullptr || (controller.active && !WaitUntilOnline(*routers.FindRouter(kVirtualRouter)))) {
    std::cerr << "the router server did not start\n";
    return 1;
  }
  LxPhysLvlInfo3 info{};
  level->GetPhysLvlInfo(info);
  std::cout << "ready " << info.lOutputEnd + 1 << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string command;
    std::int32_t a = 0, b = 0;
    words >> command >> a >> b;
    if (command == "take") std::cout << Take(server, *level, a, b) << std::endl;
    if (command == "xpt") std::cout << Xpt(*level, a) << std::endl;
    if (command == "quit") break;
  }
  server.ShutdownPending();
  server.Cleanup();
  server.Log().CloseLogFile(false);
  return 0;
}

// The test plug-in, created by CLSID from its shared object: every protocol call answers with the
// framework's defaults and statuses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Com/Activation.h"
#include "TestProtocolPlugin.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using HResultAndStatus = std::pair<HRESULT, LxStatus>;

// The roots (and registry) of the whole test program: the logs directory is resolved once.
lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

// Loads the plug-in and registers its class once for the suite, then gives each test an instance
// of its own with two more interfaces of the same object. Initialize is left to the test, so the
// state before it can be checked as well.
class PluginCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Called for its effect alone: the temporary roots have to exist before the plug-in is loaded
    // and registers itself.
    Roots();
    // RTLD_NOW resolves the functions the plug-in needs at load time, so a missing one fails here
    // with the text of dlerror and not in the middle of a test.
    s_module = dlopen(LX_TEST_PROTOCOL_PLUGIN, RTLD_NOW);
    ASSERT_NE(s_module, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(s_module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }

  void SetUp() override {
    // Creation goes by CLSID, so it depends on the registration made in SetUpTestSuite. A failed
    // assertion here keeps the test body from running with empty pointers.
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTestImpl, nullptr, CLSCTX_INPROC_SERVER,
                               ILxRtrProtocol4Itf::kIid, m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_component), S_OK);
  }

  // Checks that the call itself answers S_OK and returns the status separately. The control point
  // number also names the log, 7 giving CPt_7, so each test that initializes the plug-in uses its
  // own number to keep the logs apart.
  LxStatus Initialize(const std::string& initString, std::int32_t controlPoint) {
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_protocol->Initialize(initString, "CPt_" + std::to_string(controlPoint), llmLxDebug, controlPoint,
                                     &status),
              S_OK);
    return status;
  }

  // The plug-in's log once it is shut down.
  std::string LogOf(std::int32_t controlPoint) {
    // The shutdown comes first because the closing line is written by it and a test looks for that
    // line. Calls on the plug-in therefore belong before LogOf.
    m_protocol->Shutdown();
    const auto file = Roots().UserLocalRoot() / "logs" / "Routers" / ("CPt_" + std::to_string(controlPoint) + ".log");
    return lx::testing::TempInstallRoots::ReadFile(file);
  }

  // Checks on the way that both roles are reported as not applicable, whatever the health is.
  LxComponentHealthState Health() {
    LxComponentData data;
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_component->GetComponentData(&data, &status), S_OK);
    EXPECT_EQ(data.eConfiguredRole, crcLxNotApplicable);
    EXPECT_EQ(data.eRunTimeRole, rtrLxNotApplicable);
    return data.eHealthState;
  }

  static inline void* s_module = nullptr;
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxComponent3Itf> m_component;
};

// One row of the call table. `invoke` makes a single call through one of the two interfaces and
// returns the HRESULT and the status as a pair. A row that has nothing to put into its third
// argument leaves it at the caller's 0 and expects 0.
struct CallCase {
  const char* call;
  std::function<HResultAndStatus(ILxRtrProtocol4Itf&, ILxRtrProtocolEx3Itf&, std::int32_t&)> invoke;
  HRESULT hr;
  LxStatus status;
  std::int32_t value;  // what the call returned beside its status (a time, a count, a flag)
};

// The status is preset to sLxUnknownSWError, so a call that does not write it shows that value.
// The rows that pass null pointers expect exactly this beside E_POINTER.
HResultAndStatus WithStatus(const std::function<HRESULT(LxStatus*)>& call) {
  LxStatus status = sLxUnknownSWError;
  const HRESULT hr = call(&status);
  return {hr, status};
}

// These calls have no status parameter; sLxSuccess is filled in so that they fit the table, and
// the flag comes back through `value`.
HResultAndStatus WithFlag(const std::function<HRESULT(LxBoolean*)>& call, std::int32_t& value) {
  LxBoolean flag = static_cast<LxBoolean>(-1);
  const HRESULT hr = call(&flag);
  value = flag;
  return {hr, sLxSuccess};
}

// The rows run from top to bottom on one initialized plug-in. A feature the device lacks is
// reported in the status while the HRESULT stays S_OK. E_POINTER is expected just in the two rows
// that leave out the pointers the call has to fill.
const CallCase kCalls[] = {
    {"IsCommChannelAvailable",
     [](auto& p, auto&, auto& v) { return WithFlag([&](LxBoolean* f) { return p.IsCommChannelAvailable(f); }, v); },
     S_OK, sLxSuccess, lxbTrue},
    {"OpenCommChannel", [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.OpenCommChannel(lxbTrue, s); }); },
     S_OK, sLxSuccess, 0},
    {"CloseCommChannel", [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.CloseCommChannel(s); }); },
     S_OK, sLxSuccess, 0},
    {"PerformDetectRouter", [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.PerformDetectRouter(s); }); },
     S_OK, sLxSuccess, 0},
    {"PerformInitializeRouter",
     [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.PerformInitializeRouter(s); }); },
     S_OK, sLxSuccess, 0},
    {"GetMinTimeBetweenBackgroundPolls",
     [](auto& p, auto&, auto& v) { return WithStatus([&](LxStatus* s) { return p.GetMinTimeBetweenBackgroundPolls(&v, s); }); },
     S_OK, sLxSuccess, 300},
    {"GetMinTimeBetweenStatusRequests",
     [](auto& p, auto&, auto& v) { return WithStatus([&](LxStatus* s) { return p.GetMinTimeBetweenStatusRequests(&v, s); }); },
     S_OK, sLxSuccess, 0},
    {"GetBackgroundStatusBlockSize",
     [](auto& p, auto&, auto& v) { return WithStatus([&](LxStatus* s) { return p.GetBackgroundStatusBlockSize(&v, s); }); },
     S_OK, sLxSuccess, 16},
    {"SetOutputXPT (through the batch)",
     [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.SetOutputXPT(tmLxAutomatic, 1, 1, 2, 3, s); }); },
     S_OK, sLxFeatureNotSupported, 0},
    {"GetOutputXPTs",
     [](auto& p, auto&, auto& v) {
       // The array is sized to the 8 outputs asked for even though the status says that the read
       // is not supported.
       std::vector<LxOutputXPT> xpts;
       auto r = WithStatus([&](LxStatus* s) { return p.GetOutputXPTs(1, 1, 8, &xpts, s); });
       v = static_cast<std::int32_t>(xpts.size());
       return r;
     },
     S_OK, sLxFeatureNotSupported, 8},
    {"GetOutputXPTs with a negative count",
     [](auto& p, auto&, auto&) {
       // The status differs from the row above, which shows that the count is checked before the
       // missing feature is reported.
       std::vector<LxOutputXPT> xpts;
       return WithStatus([&](LxStatus* s) { return p.GetOutputXPTs(1, 1, -5, &xpts, s); });
     },
     S_OK, sLxInvalidArgument, 0},
    {"GetProtocolHealth",
     [](auto& p, auto&, auto& v) {
       // The table has one column for a returned value, and the error count takes it. The health
       // is therefore checked here, from a preset that differs from the expected answer.
       LxComponentHealthState health = chsLxMissing;
       auto r = WithStatus([&](LxStatus* s) { return p.GetProtocolHealth(&v, &health, s); });
       EXPECT_EQ(health, chsLxOK);
       return r;
     },
     S_OK, sLxSuccess, 0},
    {"GetProtocolHealth without its pointers",
     [](auto& p, auto&, auto&) { return WithStatus([&](LxStatus* s) { return p.GetProtocolHealth(nullptr, nullptr, s); }); },
     E_POINTER, sLxUnknownSWError, 0},
    {"SetOutputChop (the device throws)",
     [](auto&, auto& x, auto&) { return WithStatus([&](LxStatus* s) { return x.SetOutputChop(1, 1, 2, 3, 4, 100, s); }); },
     S_OK, sLxUnknownSWError, 0},
    {"SetOutputLPRs",
     [](auto&, auto& x, auto& v) {
       // Two requests bring back two statuses although the feature is not supported, so a caller
       // can still read one for each request.
       std::vector<LxStatus> statuses;
       auto r = WithStatus([&](LxStatus* s) { return x.SetOutputLPRs({LxShareRtrSetLPR{}, LxShareRtrSetLPR{}}, &statuses, s); });
       v = static_cast<std::int32_t>(statuses.size());
       return r;
     },
     S_OK, sLxFeatureNotSupported, 2},
    {"SetOutputXPTs",
     [](auto&, auto& x, auto&) {
       std::vector<LxStatus> statuses;
       return WithStatus([&](LxStatus* s) { return x.SetOutputXPTs({LxShareRtrXPT{1, 0, 2, 3}}, &statuses, s); });
     },
     S_OK, sLxFeatureNotSupported, 0},
    {"GetOutputXPTsAndLPRs (no status block)",
     [](auto&, auto& x, auto&) {
       std::vector<LxOutputXPTAndLPR> entries;
       return WithStatus([&](LxStatus* s) { return x.GetOutputXPTsAndLPRs(1, 1, 4, &entries, s); });
     },
     S_OK, sLxFeatureNotSupported, 0},
    {"SupportsSetOutputChop",
     [](auto&, auto& x, auto& v) { return WithFlag([&](LxBoolean* f) { return x.SupportsSetOutputChop(f); }, v); },
     S_OK, sLxSuccess, lxbTrue},
    {"SupportsSetOutputLock",
     [](auto&, auto& x, auto& v) { return WithFlag([&](LxBoolean* f) { return x.SupportsSetOutputLock(f); }, v); },
     S_OK, sLxSuccess, lxbFalse},
    {"SupportsSetOutputProtect",
     [](auto&, auto& x, auto& v) { return WithFlag([&](LxBoolean* f) { return x.SupportsSetOutputProtect(f); }, v); },
     S_OK, sLxSuccess, lxbFalse},
    {"SetMCXPTAndReturnChanges with no changed port",
     [](auto&, auto& x, auto& v) {
       // One entry and a count of -1 are preset, so the answer "no changed port" has to clear the
       // array and write 0. A call that touched neither would fail both checks.
       std::vector<LxOutputXPT> ports{LxOutputXPT{9, sLxSuccess}};
       v = -1;
       auto r = WithStatus([&](LxStatus* s) { return x.SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 1, 2, 3, 0, &v, &ports, s); });
       EXPECT_TRUE(ports.empty());
       return r;
     },
     S_OK, sLxSuccess, 0},
    {"SetMCXPTAndReturnChanges without its pointers",
     [](auto&, auto& x, auto&) {
       return WithStatus([&](LxStatus* s) { return x.SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 1, 2, 3, 0, nullptr, nullptr, s); });
     },
     E_POINTER, sLxUnknownSWError, 0},
    {"GetPhysLvlInfoFromRtr",
     [](auto&, auto& x, auto& v) {
       // The router type is the device's own constant, so finding it here shows that the record
       // the device filled reaches the caller.
       LxPhysLvlInfoFromRtr info;
       auto r = WithStatus([&](LxStatus* s) { return x.GetPhysLvlInfoFromRtr(1, &info, s); });
       v = info.lRtrType;
       return r;
     },
     S_OK, sLxSuccess, test_device::kRtrType},
};

TEST_F(PluginCalls, EveryCallAnswersTheFrameworkDefaultOrTheDevicesStatus) {
  ASSERT_EQ(Initialize("S,1,38400,N81", 7), sLxSuccess);
  for (const CallCase& c : kCalls) {
    // Starts at 0 for each row, so no value carries over from the row before.
    std::int32_t value = 0;
    const auto [hr, status] = c.invoke(*m_protocol, *m_ex, value);
    EXPECT_EQ(hr, c.hr) << c.call;
    EXPECT_EQ(status, c.status) << c.call;
    EXPECT_EQ(value, c.value) << c.call;
  }
  std::string initString;
  LxStatus status = sLxUnknownSWError;
  // Asked after the whole table has run, the text still comes back exactly as it was given to
  // Initialize.
  EXPECT_EQ(m_protocol->GetInitString(&initString, &status), S_OK);
  EXPECT_EQ(initString, "S,1,38400,N81");
  const std::string log = LogOf(7);
  EXPECT_NE(log.find("Control point successfully initialized."), std::string::npos);
  // The exception of the device does not cross the interface: the caller gets S_OK with
  // sLxUnknownSWError, and the text of the exception goes to the log. As that status is also the
  // preset of WithStatus, this line is what proves the exception was caught.
  EXPECT_NE(log.find(std::string("Caught an exception in ::SetOutputChop: ") + test_device::kChopThrows),
            std::string::npos);
  EXPECT_NE(log.find("Closing log file."), std::string::npos);
}

TEST_F(PluginCalls, TheComponentSideReportsTheDevicesHealthAndNoPeerOrSubComponents) {
  EXPECT_EQ(Health(), chsLxUninitialized) << "before Initialize";
  LxErrSeverity severity = nesLxNoError;
  std::string description;
  std::string host;
  LxComponentData data;
  LxSystemTime transition;
  LxSystemTime start;
  LxStatus status = sLxSuccess;
  // Still before Initialize, so the state is reported as a critical problem with its name as the
  // description. The severity is preset to no error and has to be overwritten.
  EXPECT_EQ(m_component->GetComponentDataEx(&host, &data, &transition, &start, &severity, &description, &status), S_OK);
  EXPECT_EQ(severity, nesLxCritical);
  EXPECT_EQ(description, "Uninitialized");

  ASSERT_EQ(Initialize("S,1,38400,N81", 8), sLxSuccess);
  EXPECT_EQ(Health(), chsLxOK);
  ComPtr<ILxComponent3Itf> peer;
  // The three refusals differ in their HRESULT: E_UNEXPECTED here, E_NOTIMPL for the component
  // list and S_OK for GoStandby. The status is sLxFeatureNotSupported in all three, so a caller
  // that looks at the HRESULT alone would take the last for a success.
  EXPECT_EQ(m_component->GetPeerComponent(peer.Put(), &status), E_UNEXPECTED);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  std::int32_t count = 5;
  std::vector<ComPtr<ILxComponent3Itf>> parts;
  EXPECT_EQ(m_component->GetComponentPtrs(&count, &parts, &status), E_NOTIMPL);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  EXPECT_EQ(m_component->GoStandby(&status), S_OK);
  EXPECT_EQ(status, sLxFeatureNotSupported);
}

TEST_F(PluginCalls, AFailedInitializeStillAnswersSOkAndLogsTheProblem) {
  // The helper has already checked the HRESULT for S_OK, so the refusal of the init string shows
  // in the status alone.
  EXPECT_EQ(Initialize(test_device::kBadInitString, 9), sLxInvalidArgument);
  const std::string log = LogOf(9);
  // The log exists although the initialization failed, and it names the status in words and by
  // number. The text is matched to the letter, spaces included, so a change to the wording of the
  // message has to be made here too.
  EXPECT_NE(log.find(" Problem initializing Control point Returned status: sLxInvalidArgument (LxStatus # 25 )"),
            std::string::npos)
      << log;
}

TEST_F(PluginCalls, OtherClassesAreNotServedAndUnregisteringRemovesTheClass) {
  void* factory = nullptr;
  // This entry point asks the module directly, without going through the registration.
  auto getClass = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(s_module, "LxGetClassObject"));
  ASSERT_NE(getClass, nullptr);
  EXPECT_EQ(getClass(CLSID_LxRtrProtocolVirtualImpl, IClassFactory::kIid, &factory), CLASS_E_CLASSNOTAVAILABLE);
  CLSID clsid{};
  // The ProgID must lead to the same CLSID that SetUp uses to create the plug-in.
  EXPECT_EQ(CLSIDFromProgID("LxRtrProtocolTestPlugin.LxRtrProtocolTestImpl", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_LxRtrProtocolTestImpl);

  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(s_module, "DllUnregisterServer"));
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(s_module, "DllRegisterServer"));
  ASSERT_EQ(unreg(), S_OK);
  ComPtr<ILxRtrProtocol4Itf> gone;
  // The module is still loaded at this point, so the failure shows that creation depends on the
  // registration and not on the library being in memory.
  EXPECT_EQ(CoCreateInstance(CLSID_LxRtrProtocolTestImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             gone.PutVoid()),
            REGDB_E_CLASSNOTREG);
  // SetUpTestSuite does not run again for the next test, so without this step the SetUp of a test
  // that follows could not create the plug-in. The check above is an EXPECT, which lets this line
  // run even when that check fails.
  ASSERT_EQ(reg(), S_OK);
}

}  // namespace

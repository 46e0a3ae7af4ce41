/*
 * Runs the component framework through a small concrete component whose answers the tests set, and
 * checks results, output values and the lines that reach a real log file. The fixture opens that
 * log at Verbose Debug and hands it to the component; a test notes the number of lines so far,
 * makes its calls and compares what was added. Sub-components are mocks and the database is a
 * fake, so failures can be produced at will. Settings such as the controller number go through the
 * registry classes, and a test that depends on one sets it first.
 */
#include "Utilities/Component/ILxComponent2Impl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "Interfaces/LXDBLib.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Log/LogFileManager2.h"
#include "MockComponent.h"

namespace {

namespace fs = std::filesystem;
using ::testing::_;
using lx::testing::MockComponent;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgPointee;

// The component under test, with one further interface; its own parts are set by the tests.
class CTestComponent : public ILxComponent2Impl<CTestComponent, ILxMajorComponentItf> {
 public:
  // The test program's own module name, so that its version strings are read.
  explicit CTestComponent(CLogFileManager2* log) : ILxComponent2Impl(log, "LxUtilComponentTests") {}

  // Opens the flag of the base class to the tests. While it is unset the framework does not call
  // GetComponentPtrs, which AFailedSubComponentListStillSetsTheOwnMode checks at its end.
  void SetHasSubComponents() { m_bHasSubComponents = true; }

  // Fills the three outputs whatever ptrsResult is, so a test can pair a failed result with a good
  // status, or S_OK with a bad one.
  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppo,
                           LxStatus* peStatus) override {
    *plCount = static_cast<std::int32_t>(subComponents.size());
    *ppo = subComponents;
    *peStatus = ptrsStatus;
    return ptrsResult;
  }
  HRESULT GetPeerComponent(ILxComponent3Itf**, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GoStandby(LxStatus*) override { return E_NOTIMPL; }

  HRESULT Initialize(IUnknown*, std::int32_t, LxStatus*) override { return E_NOTIMPL; }
  // Counted so that a test can tell that a call through another interface reached this very
  // object.
  HRESULT Shutdown() override {
    ++shutdowns;
    return S_OK;
  }
  HRESULT ShutdownPendingNotify() override { return E_NOTIMPL; }

  int shutdowns = 0;
  LxComponentHealthState health = chsLxOK;
  LxStatus stateStatus = sLxSuccess;
  LxStatus errorStatus = sLxSuccess;
  bool stateThrows = false;
  std::optional<LxStatus> roleTransitionStatus;  // unset: the framework's own
  std::vector<ComPtr<ILxComponent3Itf>> subComponents;
  HRESULT ptrsResult = S_OK;
  LxStatus ptrsStatus = sLxSuccess;

  // Eight different values, so a field lost or swapped on the way shows up in the comparison.
  static constexpr LxSystemTime kTransition{2024, 2, 4, 29, 23, 59, 58, 7};

 protected:
  // Roles and the application ID are fixed; GetComponentDataExGathersEveryField expects exactly
  // these, so a change here has to be made there too.
  LxStatus GetComponentState(LxComponentHealthState* peHealth, LxComponentRoleInConfig* peConfigured,
                             LxComponentRunTimeRole* peRunTime, std::int32_t* plAppID) override {
    // Thrown before an output is written, as from a component that fails half way through its own
    // state.
    if (stateThrows) throw std::runtime_error("state unavailable");
    *peHealth = health;
    *peConfigured = crcLxSecondary;
    *peRunTime = rtrLxStandby;
    *plAppID = 42;
    return stateStatus;
  }
  // Severity and text come from the framework's own mapping, while the status is set apart from
  // them. A test can so tell whose status a caller finally sees.
  LxStatus GetErrorState(LxComponentHealthState* peHealth, LxErrSeverity* peSeverity, std::string* pDescription) override {
    *peHealth = health;
    HealthStateToSeverity(health, peSeverity, pDescription);
    return errorStatus;
  }
  // Once a status is set, kTransition is written with it even if that status is not sLxSuccess, so
  // a partial success still delivers a time.
  LxStatus GetRoleTransitionTime(LxSystemTime* poTime) override {
    if (!roleTransitionStatus) return ILxComponent2Impl::GetRoleTransitionTime(poTime);
    *poTime = kTransition;
    return *roleTransitionStatus;
  }
};

// A data object whose DoGenericSQL answers one integer, or fails.
class FakeLxData : public ComObject<ILxData> {
 public:
  explicit FakeLxData(HRESULT result, std::int32_t value = 0) : m_result(result), m_value(value) {}
  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  // The command is recorded before the failure is answered, so the InitLog test can check the
  // query in the failing case as well.
  HRESULT DoGenericSQL(const std::string&, const std::string& command, ResultTable* rows) override {
    lastCommand = command;
    // On failure `rows` stays as the caller passed it.
    if (FAILED(m_result)) return m_result;
    *rows = ResultTable(1, 1);
    rows->At(0, 0) = Variant(m_value);
    return S_OK;
  }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }
  std::string lastCommand;

 private:
  HRESULT m_result;
  std::int32_t m_value;
};

class ComponentImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_roots.UserLocalRoot());
    m_path = (m_roots.UserLocalRoot() / "component.log").string();
    // Opened at the most detailed level, as the entry and exit traces are part of what the tests
    // compare. If this assertion fails, gtest does not run the test body, which would find
    // m_component null.
    ASSERT_EQ(m_log.OpenLog(CModuleVersionInfo(), "COMPTEST", m_path, llmLxVerboseDebug), sLxSuccess);
    m_component = MakeComObject<CTestComponent>(&m_log);
  }

  // "<level>|<message>" of every line written so far.
  std::vector<std::string> Lines() {
    // Lines may still sit in the log's buffer; without the flush the file read next could lack the
    // newest ones.
    m_log.FlushLogFile();
    std::istringstream text(lx::testing::TempInstallRoots::ReadFile(m_path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      std::vector<std::string> fields;
      std::istringstream columns(line);
      for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
      // Columns are separated by tabs, and the third and fourth are kept, so the time of writing
      // never enters a comparison. The level keeps its padding: an error reads "Errors
      // |text". Lines with fewer than four columns are left out.
      if (fields.size() >= 4) lines.push_back(fields[2] + "|" + fields[3]);
    }
    return lines;
  }
  // The lines after what the file held so far.
  std::vector<std::string> LinesSince(std::size_t start) {
    auto lines = Lines();
    // The clamp keeps the first iterator inside the vector if fewer lines are read than `start`;
    // the result is then empty.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(start, lines.size())), lines.end()};
  }

  // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, and the
  // calling test goes on.
  static void SetControllerNumber(std::uint32_t number) {
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("ControllerNumber", number),
              ERROR_SUCCESS);
  }

  // Members are destroyed in reverse order: the component releases its hold first, then the log it
  // points to goes, and the directory holding the log file last. Keep m_component after m_log.
  lx::testing::TempInstallRoots m_roots;
  CLogFileManager2 m_log;
  std::string m_path;
  ComPtr<CTestComponent> m_component;
};

// The level column is 13 characters wide and this name fills it, so it needs no padding, unlike
// "Errors" with its seven blanks.
const std::string kVerbose = "Verbose Debug";

// The two cases given as plain numbers, 8 and -1, stand for states without a name: they map to
// nesLxNoError and an empty text rather than to a failure.
TEST(HealthStateToSeverity, MapsEveryHealthState) {
  struct Case {
    int state;
    LxErrSeverity severity;
    const char* description;
  };
  const Case cases[] = {
      {chsLxOK, nesLxNoError, ""},
      {chsLxUninitialized, nesLxCritical, "Uninitialized"},
      {chsLxMarginal, nesLxWarning, ""},
      {chsLxTerminal, nesLxCritical, ""},
      {chsLxDisabled, nesLxCritical, ""},
      {chsLxMissing, nesLxCritical, "Missing"},
      {chsLxShutdownPending, nesLxWarning, "Shutting Down"},
      {chsLxShuttingDown, nesLxWarning, "Shutting Down"},
      {8, nesLxNoError, ""},
      {-1, nesLxNoError, ""},
  };
  for (const Case& c : cases) {
    // Both start with values that most cases do not expect. "left over" in particular shows that a
    // state without a text clears the description instead of leaving it alone.
    LxErrSeverity severity = nesLxCritical;
    std::string description = "left over";
    HealthStateToSeverity(static_cast<LxComponentHealthState>(c.state), &severity, &description);
    EXPECT_EQ(severity, c.severity) << c.state;
    EXPECT_EQ(description, c.description) << c.state;
  }
}

// In the first case the error state answers sLxUnknownSWError, yet the status ends as sLxSuccess,
// because the framework's own role transition time is read later and succeeds. In the second the
// order is the same, and sLxPartialSuccess replaces sLxSuccess.
TEST_F(ComponentImplTest, GetComponentDataExGathersEveryField) {
  SetControllerNumber(2);
  struct Case {
    LxComponentHealthState health;
    LxStatus errorStatus;
    std::optional<LxStatus> roleTransitionStatus;
    LxErrSeverity severity;
    const char* description;
    LxStatus status;  // the role transition time's status wins over the error state's
  };
  const Case cases[] = {
      {chsLxMissing, sLxUnknownSWError, std::nullopt, nesLxCritical, "Missing", sLxSuccess},
      {chsLxMarginal, sLxSuccess, sLxPartialSuccess, nesLxWarning, "", sLxPartialSuccess},
  };
  for (const Case& c : cases) {
    m_component->health = c.health;
    m_component->errorStatus = c.errorStatus;
    m_component->roleTransitionStatus = c.roleTransitionStatus;
    std::string host, description;
    LxComponentData data{};
    LxSystemTime transition{}, startUp{};
    LxErrSeverity severity = nesLxNoError;
    // A status that neither case expects, so an output left unwritten would fail the comparison.
    LxStatus status = sLxMemoryError;
    ASSERT_EQ(m_component->GetComponentDataEx(&host, &data, &transition, &startUp, &severity, &description, &status),
              S_OK);
    EXPECT_EQ(host, "Controller 2");
    EXPECT_EQ(data, (LxComponentData{c.health, crcLxSecondary, rtrLxStandby, static_cast<std::int32_t>(getpid()), 42}));
    EXPECT_EQ(severity, c.severity);
    EXPECT_EQ(description, c.description);
    EXPECT_EQ(status, c.status);
    // Without an override the framework gives the start-up time as the time of the last role
    // transition, so the two outputs must be equal.
    EXPECT_EQ(transition, c.roleTransitionStatus ? CTestComponent::kTransition : startUp);
    EXPECT_GE(startUp.sYear, 2024);
  }
}

// The error state is set to fail too, and its status is what the caller gets although the
// component data threw. Had the role transition time been read afterwards, its sLxSuccess would
// have replaced that status.
TEST_F(ComponentImplTest, GetComponentDataExReportsAFailedComponentData) {
  m_component->errorStatus = sLxUnknownSWError;
  m_component->stateThrows = true;
  const std::size_t start = Lines().size();
  std::string host, description;
  LxComponentData data{};
  LxSystemTime transition{}, startUp{};
  LxErrSeverity severity = nesLxNoError;
  LxStatus status = sLxSuccess;
  EXPECT_EQ(m_component->GetComponentDataEx(&host, &data, &transition, &startUp, &severity, &description, &status),
            E_FAIL);
  EXPECT_EQ(status, sLxUnknownSWError);  // no role transition read after the failure
  const auto lines = LinesSince(start);
  EXPECT_THAT(lines, ::testing::Contains("Errors       |Caught an exception in GetComponentData(): state unavailable"));
  // The source line number is matched by a pattern, so an edit that moves code in
  // ComponentImpl.cpp does not break the test. 0x80004005 is E_FAIL.
  EXPECT_THAT(lines, ::testing::Contains(::testing::MatchesRegex("Errors       \\|ComponentImpl\\.cpp\\([0-9]+\\) : "
                                                                 "error 0x80004005 : .*")));
  // The exit trace has to be the last line on the failing path as well.
  EXPECT_EQ(lines.back(), kVerbose + "|Leaving GetComponentDataEx().");
}

// Seven rounds, one per output, with exactly one pointer null in each. The other six hold
// recognisable values, so a write made before the pointers were all checked would show.
TEST_F(ComponentImplTest, GetComponentDataExWithANullPointerTouchesNothing) {
  for (int nullAt = 0; nullAt < 7; ++nullAt) {
    std::string host = "h", description = "d";
    LxComponentData data{chsLxMissing, crcLxPrimary, rtrLxActive, 1, 2};
    const LxComponentData dataBefore = data;
    LxSystemTime transition{1, 1, 1, 1, 1, 1, 1, 1}, startUp = transition;
    LxErrSeverity severity = nesLxWarning;
    LxStatus status = sLxRetry;
    const std::size_t start = Lines().size();
    EXPECT_EQ(m_component->GetComponentDataEx(nullAt == 0 ? nullptr : &host, nullAt == 1 ? nullptr : &data,
                                              nullAt == 2 ? nullptr : &transition, nullAt == 3 ? nullptr : &startUp,
                                              nullAt == 4 ? nullptr : &severity, nullAt == 5 ? nullptr : &description,
                                              nullAt == 6 ? nullptr : &status),
              E_POINTER)
        << nullAt;
    EXPECT_EQ(host, "h");
    EXPECT_EQ(description, "d");
    EXPECT_EQ(data, dataBefore);
    EXPECT_EQ(transition, (LxSystemTime{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(startUp, transition);
    EXPECT_EQ(severity, nesLxWarning);
    EXPECT_EQ(status, sLxRetry);
    // Only the two trace lines are expected: a null pointer is answered with E_POINTER but not
    // logged as an error.
    EXPECT_EQ(LinesSince(start), (std::vector<std::string>{kVerbose + "|Entering GetComponentDataEx().",
                                                           kVerbose + "|Leaving GetComponentDataEx()."}));
  }
}

// `start` is taken once and serves both halves, so the second check for an empty log covers the
// refused calls and the successful one together.
TEST_F(ComponentImplTest, GetComponentDataChecksPointersBeforeLogging) {
  LxComponentData data{};
  LxStatus status = sLxSuccess;
  const std::size_t start = Lines().size();
  EXPECT_EQ(m_component->GetComponentData(nullptr, &status), E_POINTER);
  EXPECT_EQ(m_component->GetComponentData(&data, nullptr), E_POINTER);
  EXPECT_TRUE(LinesSince(start).empty());

  // The component's own status goes out through `status`, while the call still answers S_OK: the
  // HRESULT tells only whether the call worked.
  m_component->stateStatus = sLxRouterOffline;
  ASSERT_EQ(m_component->GetComponentData(&data, &status), S_OK);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_EQ(data.lProcessID, static_cast<std::int32_t>(getpid()));
  // The master polls it at every round: no trace.
  EXPECT_TRUE(LinesSince(start).empty());
}

// COM demands that a query for IUnknown gives the same pointer from whichever interface it starts.
// Clients compare objects that way.
TEST_F(ComponentImplTest, FurtherInterfacesShareOneIdentityAndOneCount) {
  ComPtr<IUnknown> identity;
  ComPtr<ILxMajorComponentItf> major;
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(m_component->QueryInterface(IUnknown::kIid, identity.PutVoid()), S_OK);
  ASSERT_EQ(m_component->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  ASSERT_EQ(major->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  // The two pointers are not compared with each other, since each base class may lie at its own
  // address in the object. Only the result of QueryInterface is the identity.
  for (IUnknown* itf : {static_cast<IUnknown*>(major.Get()), static_cast<IUnknown*>(component.Get())}) {
    // Released at the end of each round, so it does not add to the count of four checked below.
    ComPtr<IUnknown> again;
    ASSERT_EQ(itf->QueryInterface(IUnknown::kIid, again.PutVoid()), S_OK);
    EXPECT_EQ(again.Get(), identity.Get());
  }
  // m_component, identity, major and component hold one count between them.
  EXPECT_EQ(lx::testing::RefCount(major.Get()), 4u);
  EXPECT_EQ(lx::testing::RefCount(component.Get()), 4u);
  ASSERT_EQ(major->Shutdown(), S_OK);
  EXPECT_EQ(m_component->shutdowns, 1);
  // Starts non-null, so the check that follows proves that a refused query clears the pointer.
  void* none = &none;
  EXPECT_EQ(component->QueryInterface(ILxData::kIid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ComponentImplTest, TracedEntryAnswersForItsBody) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT result;
    const char* caught;  // the error line, or none
  };
  // Running out of memory has no error line: its handler answers E_OUTOFMEMORY without logging, so
  // only the two trace lines appear.
  const Case cases[] = {
      {"returns", [] { return S_FALSE; }, S_FALSE, nullptr},
      {"throws", []() -> HRESULT { throw std::runtime_error("broken"); }, E_FAIL,
       "Errors       |Caught an exception in Work(): broken"},
      {"throws an int", []() -> HRESULT { throw 7; }, E_FAIL, "Errors       |Caught an unknown exception in Work()"},
      {"runs out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, nullptr},
  };
  for (const Case& c : cases) {
    const std::size_t start = Lines().size();
    EXPECT_EQ(lx::TracedEntry(&m_log, "Work", c.body), c.result) << c.name;
    // Builds the lines in the order they must appear. "throws" expects three, with the error
    // between the traces; "returns" expects two.
    std::vector<std::string> expected{kVerbose + "|Entering Work()."};
    if (c.caught != nullptr) expected.push_back(c.caught);
    expected.push_back(kVerbose + "|Leaving Work().");
    EXPECT_EQ(LinesSince(start), expected) << c.name;
    // A null log must change nothing but the output: the guard still turns the exception into the
    // same result.
    EXPECT_EQ(lx::TracedEntry(nullptr, "Work", c.body), c.result) << c.name << " without a log";
  }
  // At the Errors level the traces are dropped and the caught exception remains, so a failure is
  // still recorded when tracing is off.
  m_log.SetLogMode(llmLxErrors);
  const std::size_t start = Lines().size();
  EXPECT_EQ(lx::TracedEntry(&m_log, "Work", cases[1].body), E_FAIL);
  EXPECT_EQ(LinesSince(start), std::vector<std::string>{cases[1].caught});
}

TEST_F(ComponentImplTest, HostNameComesFromTheControllerNumberOnce) {
  struct Case {
    std::optional<std::uint32_t> number;
    bool asText;  // a value of the wrong type reads as 0
    const char* expected;
  };
  const Case cases[] = {{std::nullopt, false, "Controller 0"}, {2, false, "Controller 2"}, {7, true, "Controller 0"}};
  for (const Case& c : cases) {
    auto key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    // Clears what an earlier round left, such as the 9 written at its end.
    key.DeleteValue("ControllerNumber");
    if (c.number && c.asText) key.WriteString("ControllerNumber", std::to_string(*c.number));
    if (c.number && !c.asText) key.WriteDword("ControllerNumber", *c.number);
    // A new component for each case, because the name is kept in the object after the first
    // reading and an old one would answer for the previous case.
    auto component = MakeComObject<CTestComponent>(nullptr);
    std::string host;
    LxStatus status = sLxRetry;
    ASSERT_EQ(component->GetHostName(&host, &status), S_OK);
    EXPECT_EQ(host, c.expected);
    EXPECT_EQ(status, sLxSuccess);
    // Read once: a later change of the setting does not rename the component.
    key.WriteDword("ControllerNumber", 9);
    ASSERT_EQ(component->GetHostName(&host, &status), S_OK);
    EXPECT_EQ(host, c.expected);
  }
  // GetHostName differs from the other calls here: a null pointer answers S_OK, not E_POINTER, and
  // the other output is left alone.
  std::string untouched = "x";
  LxStatus status = sLxRetry;
  EXPECT_EQ(m_component->GetHostName(nullptr, &status), S_OK);
  EXPECT_EQ(m_component->GetHostName(&untouched, nullptr), S_OK);
  EXPECT_EQ(status, sLxRetry);
  EXPECT_EQ(untouched, "x");
}

// The expected strings are those of this test program, whose module name the test component's
// constructor passes on, so they change together with its version data. The count starts at 17 to
// show that it is set and not added to.
TEST_F(ComponentImplTest, GetVersionInfoDescribesTheComponentsModule) {
  std::int32_t count = 17;
  std::vector<LxVersionInfo> info;
  LxStatus status = sLxRetry;
  ASSERT_EQ(m_component->GetVersionInfo(&count, &info, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].tbsPartDescription, "Component framework tests");
  EXPECT_EQ(info[0].tbsFileVersion, "4.1.7.3");
  EXPECT_EQ(info[0].tbsPartNumber, "P-2107");
  EXPECT_EQ(info[0].tbsOriginalFilename, "LxUtilComponentTests");
  EXPECT_EQ(info[0].tbsPartRevision, "");
  EXPECT_EQ(info[0].tbsBuild, "");
  EXPECT_EQ(info[0].tbsReserved, "");

  EXPECT_EQ(m_component->GetVersionInfo(nullptr, &info, &status), E_POINTER);
  EXPECT_EQ(m_component->GetVersionInfo(&count, nullptr, &status), E_POINTER);
  EXPECT_EQ(m_component->GetVersionInfo(&count, &info, nullptr), E_POINTER);
}

TEST_F(ComponentImplTest, GetLocalLogInfoReportsTheLogFile) {
  std::string name;
  LxLocalLogMode mode = llmLxNone;
  std::int32_t size = 0;
  LxStatus status = sLxRetry;
  ASSERT_EQ(m_component->GetLocalLogInfo(&name, &mode, &size, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(name, m_path);
  EXPECT_EQ(mode, llmLxVerboseDebug);
  // The exit trace is written after the size was taken, so the file may have grown since. The size
  // is therefore checked only as above zero and no more than the file's length.
  m_log.FlushLogFile();
  EXPECT_GT(size, 0);
  EXPECT_LE(static_cast<std::uintmax_t>(size), fs::file_size(m_path));

  // Without a log the call still succeeds, and it overwrites the old values with an empty name,
  // llmLxNone and size 0.
  auto silent = MakeComObject<CTestComponent>(nullptr);
  name = "x";
  mode = llmLxDebug;
  ASSERT_EQ(silent->GetLocalLogInfo(&name, &mode, &size, &status), S_OK);
  EXPECT_EQ(name, "");
  EXPECT_EQ(mode, llmLxNone);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(silent->GetLocalLogInfo(&name, &mode, nullptr, &status), E_POINTER);
}

// Strict mocks fail on a call that was not expected. The null entry between the two must be
// skipped, and failures of sub-components must not reach the caller: both calls answer S_OK with
// sLxSuccess.
TEST_F(ComponentImplTest, LogModeAndFlushArePassedToSubComponents) {
  auto first = MakeComObject<::testing::StrictMock<MockComponent>>();
  auto second = MakeComObject<::testing::StrictMock<MockComponent>>();
  m_component->subComponents = {first, nullptr, second};
  m_component->SetHasSubComponents();
  // A sub-component that throws does not keep the others from getting the call.
  EXPECT_CALL(*first, SetLocalLogMode(llmLxDebug, _)).WillOnce(::testing::Throw(std::runtime_error("broken")));
  EXPECT_CALL(*second, SetLocalLogMode(llmLxDebug, _)).WillOnce(DoAll(SetArgPointee<1>(sLxFailedRouter), Return(E_FAIL)));
  EXPECT_CALL(*first, FlushLocalLogFileBuffer(_)).WillOnce(Return(E_FAIL));
  EXPECT_CALL(*second, FlushLocalLogFileBuffer(_)).WillOnce(Return(S_OK));

  const std::size_t start = Lines().size();
  LxStatus status = sLxRetry;
  ASSERT_EQ(m_component->SetLocalLogMode(llmLxDebug, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(m_log.GetLogMode(), llmLxDebug);
  // Back to Verbose Debug, or the trace lines of the flush expected below would be dropped.
  m_log.SetLogMode(llmLxVerboseDebug);
  status = sLxRetry;
  ASSERT_EQ(m_component->FlushLocalLogFileBuffer(&status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  // Entered under Verbose Debug, left under Debug: only the entry line of SetLocalLogMode shows;
  // the sub-component's exception is logged with its text.
  EXPECT_EQ(LinesSince(start), (std::vector<std::string>{kVerbose + "|Entering SetLocalLogMode().",
                                                         "Errors       |Caught an exception in SetLocalLogMode() on a subcomponent: broken",
                                                         kVerbose + "|Entering FlushLocalLogFileBuffer().",
                                                         kVerbose + "|Leaving FlushLocalLogFileBuffer()."}));
}

// Either sign of failure is enough: a failed HRESULT with a good status, or S_OK with a bad
// status. Both are logged as a problem, and the component's own part of the work still succeeds.
TEST_F(ComponentImplTest, AFailedSubComponentListStillSetsTheOwnMode) {
  struct Case {
    HRESULT result;
    LxStatus status;
  };
  for (const Case& c : {Case{E_FAIL, sLxSuccess}, Case{S_OK, sLxUnknownSWError}}) {
    m_component->SetHasSubComponents();
    m_component->ptrsResult = c.result;
    m_component->ptrsStatus = c.status;
    // The mode set here and the mode passed to the call are the same, so the lines before and
    // after the change are both admitted and all four can be compared.
    m_log.SetLogMode(llmLxVerboseDebug);
    std::size_t start = Lines().size();
    LxStatus status = sLxRetry;
    ASSERT_EQ(m_component->SetLocalLogMode(llmLxVerboseDebug, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    EXPECT_EQ(LinesSince(start),
              (std::vector<std::string>{kVerbose + "|Entering SetLocalLogMode().",
                                        kVerbose + "|Calling SetLocalLogMode() on sub-components.",
                                        "Errors       |Problem calling SetLocalLogMode() on subcomponents.",
                                        kVerbose + "|Leaving SetLocalLogMode()."}));
    start = Lines().size();
    ASSERT_EQ(m_component->FlushLocalLogFileBuffer(&status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    EXPECT_THAT(LinesSince(start),
                ::testing::Contains("Errors       |Problem calling FlushLocalLogFileBuffer() on subcomponents."));
  }
  // Only a component with sub-components asks for them.
  auto plain = MakeComObject<CTestComponent>(&m_log);
  // Would produce a "Problem" line if the list were asked for. Errors are admitted at llmLxErrors,
  // so its absence shows that no such call was made.
  plain->ptrsResult = E_FAIL;
  const std::size_t start = Lines().size();
  LxStatus status = sLxRetry;
  ASSERT_EQ(plain->SetLocalLogMode(llmLxErrors, &status), S_OK);
  EXPECT_EQ(m_log.GetLogMode(), llmLxErrors);
  m_log.SetLogMode(llmLxVerboseDebug);
  EXPECT_THAT(LinesSince(start), ::testing::Not(::testing::Contains(::testing::HasSubstr("Problem"))));
  EXPECT_EQ(plain->SetLocalLogMode(llmLxErrors, nullptr), E_POINTER);
  EXPECT_EQ(plain->FlushLocalLogFileBuffer(nullptr), E_POINTER);
}

// Each shortcut is tried twice: with the log at its own level, where the line must appear, and one
// level lower, where it must not.
TEST_F(ComponentImplTest, LogShortcutsWriteOnlyAdmittedLevels) {
  using Shortcut = void (lx::ComponentImplBase::*)(const char*, ...);
  struct Case {
    Shortcut shortcut;
    LxLocalLogMode level;
    const char* column;
  };
  const Case cases[] = {
      {&lx::ComponentImplBase::LogError, llmLxErrors, "Errors       "},
      {&lx::ComponentImplBase::LogSystemEvent, llmLxSystemEvents, "System Events"},
      {&lx::ComponentImplBase::LogAllEvents, llmLxAllEvents, "All Events   "},
      {&lx::ComponentImplBase::LogVerbose, llmLxVerboseDebug, "Verbose Debug"},
  };
  for (const Case& c : cases) {
    m_log.SetLogMode(c.level);
    std::size_t start = Lines().size();
    (m_component.Get()->*c.shortcut)("%s %d of %05.1f", "line", 3, 2.5);
    // "%05.1f" pads 2.5 with zeros to five characters, giving 002.5. A string, an integer and a
    // floating-point value together show that the variable arguments are passed on intact.
    EXPECT_EQ(LinesSince(start), std::vector<std::string>{std::string(c.column) + "|line 3 of 002.5"});
    // Relies on the levels being numbered upwards from quiet to detailed, so that one less admits
    // fewer lines.
    m_log.SetLogMode(static_cast<LxLocalLogMode>(c.level - 1));
    start = Lines().size();
    (m_component.Get()->*c.shortcut)("%s", "dropped");
    EXPECT_TRUE(LinesSince(start).empty()) << c.column;
  }
  // A text longer than the first buffer arrives whole.
  m_log.SetLogMode(llmLxErrors);
  // With the brackets the text is three buffer lengths plus two characters, so a single buffer
  // cannot hold it. Comparing the whole line shows that neither end is cut off.
  const std::string longText(3 * lx::ComponentImplBase::kLogBufferSize, 'x');
  const std::size_t start = Lines().size();
  m_component->LogError("<%s>", longText.c_str());
  EXPECT_EQ(LinesSince(start), std::vector<std::string>{"Errors       |<" + longText + ">"});
  // Nothing to compare: the call only has to return without touching the missing log.
  MakeComObject<CTestComponent>(nullptr)->LogError("%s", "nowhere to go");
}

// A failed query is reported in the status but costs only the mode: the file is open and the level
// is llmLxSystemEvents, the same as with no database object.
TEST_F(ComponentImplTest, InitLogOpensTheFileAndTakesTheHostsModeFromTheDatabase) {
  struct Case {
    HRESULT dbResult;  // S_FALSE: no database object given
    LxStatus status;
    LxLocalLogMode mode;
  };
  const Case cases[] = {
      {S_FALSE, sLxSuccess, llmLxSystemEvents},
      {S_OK, sLxSuccess, llmLxDebug},
      {E_FAIL, sLxUnknownCOMError, llmLxSystemEvents},
  };
  for (const Case& c : cases) {
    CLogFileManager2 log;
    auto component = MakeComObject<CTestComponent>(&log);
    // Answers llmLxDebug, which differs from the level used without a database, so the mode shows
    // whether the answer was taken. For S_FALSE the object is made but not handed over, and its
    // lastCommand must stay empty.
    auto data = MakeComObject<FakeLxData>(c.dbResult, llmLxDebug);
    // The result code keeps the names apart, init1.log for S_FALSE and init0.log for S_OK, so a
    // file from one case cannot satisfy the existence check of another.
    const std::string file = "init" + std::to_string(c.dbResult) + ".log";
    EXPECT_EQ(component->InitLog(c.dbResult == S_FALSE ? nullptr : data->GetUnknown(), "INITTEST", file), c.status);
    EXPECT_EQ(log.GetLogMode(), c.mode);
    // Only the last part of the path is compared, as InitLog gets a bare file name and the
    // directory is chosen elsewhere.
    EXPECT_EQ(fs::path(log.GetFileName()).filename(), file);
    log.FlushLogFile();
    EXPECT_TRUE(fs::exists(log.GetFileName()));
    EXPECT_EQ(data->lastCommand, c.dbResult == S_FALSE ? "" : "SELECT Host_LocalLogMode FROM Host");
  }
  // A component without a log has nothing to open, and that counts as success.
  EXPECT_EQ(MakeComObject<CTestComponent>(nullptr)->InitLog(nullptr, "INITTEST", "none.log"), sLxSuccess);
}

}  // namespace

// The host choice, the connection's catalogs and the typed readers, the readers on SQLite and on
// a real PostgreSQL server with the same demo configuration.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Database/DemoSite.h"
#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Sys/testutils/AsAccount.h"
#include "Platform/Sys/testutils/ProcessCapabilities.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// The hosts are tried in the order primary address, primary name, secondary address, secondary
// name. Blank entries are skipped without a ping and the first answer ends the search. With
// controller 3 the loopback suffix comes back without any ping, although a primary address is
// given. If no host answers, the suffix is empty.
TEST(DbHostChoice, PicksTheFirstAnsweringHost) {
  struct Case {
    std::uint32_t controller;
    const char *priIp, *priName, *secIp, *secName;
    std::vector<std::string> answering;
    std::string suffix;
    std::vector<std::string> pinged;
  } cases[] = {
      {3, "10.0.0.1", "", "", "", {"10.0.0.1"}, ";Server=127.0.0.1", {}},
      {0, "10.0.0.1", "pri", "10.0.0.2", "", {"10.0.0.1"}, ";Server=10.0.0.1", {"10.0.0.1"}},
      {0, "", "pri", "", "", {"pri"}, ";Server=pri", {"pri"}},
      {0, "10.0.0.1", "", "", "sec", {"sec"}, ";Server=sec", {"10.0.0.1", "sec"}},
      {0, "10.0.0.1", "", "10.0.0.2", "", {}, "", {"10.0.0.1", "10.0.0.2"}},
      {0, "", "", "", "", {"x"}, "", {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> pinged;
    // The ping is passed in as a function, so the choice runs here without a network and each
    // attempted host is recorded.
    DbHostChoiceInputs in{k.controller, k.priIp, k.priName, k.secIp, k.secName,
                          [&](const std::string& host, std::uint32_t timeout) {
                            EXPECT_EQ(timeout, 2500u);
                            pinged.push_back(host);
                            return std::find(k.answering.begin(), k.answering.end(), host) != k.answering.end();
                          }};
    EXPECT_EQ(ChooseDbServerSuffix(in), k.suffix) << k.priIp << "/" << k.priName << "/" << k.secName;
    EXPECT_EQ(pinged, k.pinged);
  }
}

TEST(DbHostChoice, UnresolvableOrEmptyHostIsUnreachable) {
  EXPECT_FALSE(CLxDbConn::IsHostReachable("", 100));
  // The top-level name "invalid" is reserved and does not resolve, so the lookup itself fails and
  // no echo is involved.
  EXPECT_FALSE(CLxDbConn::IsHostReachable("no-such-host.invalid", 100));
}

// Without CAP_NET_RAW, as the system's programs, on a host that lets no group ping (the echo is
// not permitted) or lets every group (it is answered): the host is worth connecting to either way.
TEST(DbHostChoice, AHostIsReachableWhereThisProcessMayNotPing) {
  // The guard has to be a named object: a temporary would end with this statement, and the ping
  // below would run with the capability back in effect.
  const lx::testing::WithoutEffectiveCapability asTheSystemsPrograms(CAP_NET_RAW);
  EXPECT_TRUE(CLxDbConn::IsHostReachable("127.0.0.1", 500));
}

TEST(DbSettings, ConnectStringNamesCatalogLoginAndServer) {
  lx::DbSettings s;
  s.backend = lx::db::Backend::PostgreSql;
  s.port = 5499;
  s.readerPassword = "r";
  // The password in the string is empty and the string has no port, so both come from the
  // settings. Catalog, login and server come from the string.
  auto t = lx::ToConnectTarget("PROVIDER=SQLOLEDB;Initial Catalog=ErrorMsgs;user id=LxDataRdr;Password=;Server=db2", s);
  EXPECT_EQ(t.catalog, "ErrorMsgs");
  EXPECT_EQ(t.login, "LxDataRdr");
  EXPECT_EQ(t.password, "r");
  EXPECT_EQ(t.server, "db2");
  EXPECT_EQ(t.port, 5499);
}

// What `work` answers in a child process of the account nobody (no groups), which reads what
// an operator's account outside the catalogs' group reads.
std::string AsNobody(const std::function<std::string()>& work) {
  constexpr uid_t kNobody = 65534;
  const auto run = lx::testing::RunAsAccount(kNobody, kNobody, [&] {
    // The child shares no memory with the test, so the answer travels as its standard output and
    // comes back in run.output.
    std::cout << work();
    return 0;
  }, {1});
  // A failed child must not pass for an empty answer, because an empty answer is what a case
  // without any problem expects.
  if (run.code != 0) throw std::runtime_error("the child as nobody failed");
  return run.output;
}

// The catalogs as an account outside their group finds them: the one line names the file it may
// not read and the group to join; a missing file is named without the group; what it may read
// gives no line.
TEST(DbSettings, ACatalogThisAccountMayNotReadIsNamedInOneLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another account";
  lx::testing::TempInstallRoots roots;
  namespace fs = std::filesystem;
  const fs::path db = roots.InstallRoot() / "db";
  fs::create_directories(db);
  // The other account needs search permission on the folders leading to the catalogs, or the cases
  // would fail on a parent folder instead of the one they set. With an install root of /a/b/c this
  // opens /a/b/c/db, /a/b/c and /a/b, and stops before /a.
  for (fs::path p = db; p != roots.InstallRoot().parent_path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms(0755));
  }
  lx::DbSettings sqlite;
  sqlite.sqliteDir = db.string();
  const std::string join = "`adduser <account> ArdoOperators`";
  // One state of the two catalogs and the line expected for it. A closed folder is reported
  // through the file inside it, with the folder and the reason in parentheses; a closed file is
  // reported directly. Only these two refusals carry the hint to join the group, since joining
  // does not bring back a missing file.
  struct Case {
    fs::perms folder, control;
    bool errorMsgsThere;
    std::string named;  // empty: no line
    bool toJoin;
  } cases[] = {
      {fs::perms(0755), fs::perms(0644), true, "", false},
      {fs::perms(0750), fs::perms(0644), true, (db / "control.db").string() + " (" + db.string() + ": Permission denied)", true},
      {fs::perms(0755), fs::perms(0600), true, (db / "control.db").string() + ": Permission denied", true},
      {fs::perms(0755), fs::perms(0644), false, (db / "ErrorMsgs.db").string() + ": it is missing", false},
  };
  for (const Case& k : cases) {
    // Writing to an existing file keeps its mode, so the mode left by the previous case stays
    // until it is set again below.
    std::ofstream(db / "control.db") << "x";
    // The file from an earlier case would still be there, and the case of the missing catalog
    // would find it.
    fs::remove(db / "ErrorMsgs.db");
    if (k.errorMsgsThere) std::ofstream(db / "ErrorMsgs.db") << "x";
    fs::permissions(db / "control.db", k.control);
    // The folder's mode is set last, once the files in it are in place, and is opened again as
    // soon as the child has answered.
    fs::permissions(db, k.folder);
    const std::string line = AsNobody([&] { return lx::CatalogReadProblem(sqlite); });
    fs::permissions(db, fs::perms(0755));
    if (k.named.empty()) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find("Cannot read the catalog " + k.named), std::string::npos) << line;
    // Both directions are checked: the hint has to be there when toJoin is set and has to be
    // absent when it is not.
    EXPECT_EQ(line.find(join) != std::string::npos, k.toJoin) << line;
  }
}

// On PostgreSQL the reader's password comes from the logins file where this account may read it,
// else from the read-only login's file, taken only while no one outside its owner and group may
// read it: the administration login is never taken from there, and the line names the file.
TEST(DbSettings, TheReadOnlyLoginsFileGivesTheReadersPasswordOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another account";
  lx::testing::TempInstallRoots roots;
  namespace fs = std::filesystem;
  const fs::path reader = roots.InstallRoot() / lx::kReaderLoginFile;
  const fs::path logins = roots.InstallRoot() / "etc/dblogins";
  fs::create_directories(reader.parent_path());
  fs::create_directories(logins.parent_path());
  // The folders are opened so that the refusal expected further down comes from the mode of the
  // login file itself, not from a folder above it.
  for (fs::path p = reader.parent_path(); p != roots.InstallRoot().parent_path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms(0755));
  }
  // The settings are loaded again at each call, so each change of a file or its mode below is
  // seen, also when this runs in the child. The backend is set after loading, because the check of
  // the login file belongs to PostgreSQL.
  const auto problem = [] {
    lx::DbSettings s = lx::LoadDbSettings();
    s.backend = lx::db::Backend::PostgreSql;
    return lx::CatalogReadProblem(s);
  };
  // Neither login file exists yet, and the line names the read-only login's file, not the logins
  // file.
  EXPECT_NE(problem().find("Cannot read the catalogs' read-only login " + reader.string() + ": it is missing"),
            std::string::npos);

  // The administration line is put in on purpose: it must be ignored even though the file is
  // readable and accepted.
  std::ofstream(reader) << "# made by the setup\nLxDataRdr=pw\nLxSa=admin\n";
  fs::permissions(reader, fs::perms(0640));
  lx::DbSettings s = lx::LoadDbSettings();
  EXPECT_EQ(s.readerPassword, "pw");
  EXPECT_EQ(s.adminPassword, "") << "never from the group's file";
  EXPECT_EQ(problem(), "");
  // With mode 0640 the account nobody is neither owner nor group, so the same check that gave no
  // line above now gives the refusal and the hint.
  const std::string refused = AsNobody(problem);
  EXPECT_NE(refused.find(reader.string() + ": Permission denied"), std::string::npos) << refused;
  EXPECT_NE(refused.find("`adduser <account> ArdoOperators`"), std::string::npos) << refused;

  // Read permission for others is enough to have the file's password refused, although its content
  // has not changed. The line then uses one wording for a missing entry and for a mode that is too
  // open.
  fs::permissions(reader, fs::perms(0644));
  EXPECT_EQ(lx::LoadDbSettings().readerPassword, "") << "everyone may read it";
  EXPECT_NE(problem().find(reader.string() + ": it holds no LxDataRdr line, or others"), std::string::npos);

  std::ofstream(logins) << "LxDataRdr=own\nLxSa=sa\n";
  fs::permissions(logins, fs::perms(0600));
  // The read-only login's file is made acceptable again, so that "own" below shows the logins file
  // being preferred and not merely being the only one left.
  fs::permissions(reader, fs::perms(0640));
  s = lx::LoadDbSettings();
  EXPECT_EQ(s.readerPassword, "own");
  EXPECT_EQ(s.adminPassword, "sa");
}

// A data object on one open catalog connection, as the database server offers one.
class DirectData : public ComObject<ILxData> {
 public:
  // The object takes over the connection, which lives as long as the object does.
  explicit DirectData(std::unique_ptr<lx::db::Connection> c) : m_c(std::move(c)) {}
  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT DoGenericSQL(const std::string&, const std::string& sql, ResultTable* rows) override {
    std::string error;
    // The connect string is ignored: statements run on whichever catalog the connection was opened
    // for. The error text is dropped and only the HRESULT reaches the runner.
    return m_c->Query(sql, rows, &error);
  }

 private:
  std::unique_ptr<lx::db::Connection> m_c;
};

// An object that answers IUnknown only.
struct NotData : ComObject<IUnknown> {};

// The SQLite site, made once per process and used by every case that does not make its own.
const lx::demo::testing::TestSite& SqliteSite() {
  // A function-local static is built on the first call only, while Use() below runs on each call,
  // so a caller gets this site in use even if another was used in between.
  static const auto site = [] {
    std::string skip;
    return lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  }();
  site->Use();
  return *site;
}

// Runs a case once per backend against the same demo configuration, through a data object on a
// read-only connection. The plain TEST cases that also carry the name Readers do not use this
// fixture.
class Readers : public ::testing::TestWithParam<lx::db::Backend> {
 protected:
  void SetUp() override {
    const lx::demo::testing::TestSite* site = nullptr;
    if (GetParam() == lx::db::Backend::Sqlite) {
      site = &SqliteSite();
    } else {
      std::string skip;
      m_pg = lx::demo::testing::TestSite::Build(lx::db::Backend::PostgreSql, &skip);
      // Without a PostgreSQL site the case is skipped with the reason given by the builder, so it
      // does not count as a failure.
      if (!m_pg) GTEST_SKIP() << skip;
      site = m_pg.get();
    }
    HRESULT hr = S_OK;
    std::string error;
    auto c = lx::db::Connection::Open(site->Reader(), lx::db::AccessMode::ReadOnly, &hr, &error);
    ASSERT_TRUE(c) << error;
    data = MakeComObject<DirectData>(std::move(c));
  }
  // Declared before the data object, so it is destroyed after it: the connection is released while
  // its site still exists.
  std::unique_ptr<lx::demo::testing::TestSite> m_pg;
  ComPtr<DirectData> data;
};

TEST_P(Readers, TypedReadersAnswerByShape) {
  IUnknown* d = data->GetUnknown();
  // The text starts as "kept", which shows whether the reader wrote to it. An empty value succeeds
  // without writing; no rows give 80, two columns give 57 and a statement the database rejects
  // gives 36, all with the text untouched.
  struct Case {
    const char* sql;
    LxStatus status;
    std::string text;
  } strings[] = {
      {"Exec LX_SysParamByName 'PANEL_PRESET_TIMEOUT'", sLxSuccess, "30"},
      {"Exec LX_SysParamByName 'FAILOVER_SALVO_1_TO_2'", sLxSuccess, "kept"},  // empty value
      {"Exec LX_SysParamByName 'NO_SUCH'", sLxEmptyRecordSet, "kept"},
      {"SELECT SysParam_Name, SysParam_Value FROM SysParam", sLxConnectControlDB, "kept"},  // shape
      {"SELECT Nonsense FROM SysParam", sLxUnknownCOMError, "kept"},
  };
  for (const Case& k : strings) {
    std::string text = "kept";
    EXPECT_EQ(CLxDbUtils::ReadString(d, k.sql, &text), k.status) << k.sql;
    EXPECT_EQ(text, k.text) << k.sql;
  }

  LxIdNameList names;
  EXPECT_EQ(CLxDbUtils::ReadIdNameList(d, "exec LX_AllCategories", &names), sLxSuccess);
  EXPECT_EQ(names, (LxIdNameList{{1, "CAM"}, {2, "VTR"}, {3, "MON"}, {4, "TX"}}));
  // Three columns where two are needed: the shape is checked before any row is read, so the list
  // stays empty.
  LxIdNameList none;
  EXPECT_EQ(CLxDbUtils::ReadIdNameList(d, "SELECT Router_ID, Router_Name, Router_ID FROM Router", &none),
            sLxConnectControlDB);
  EXPECT_TRUE(none.empty());

  LxIntTable table;
  EXPECT_EQ(CLxDbUtils::ReadIntTable(d, "SELECT LevelSetDetail_LevelSet, LevelSetDetail_VirtualLevel "
                                        "FROM LevelSetDetail ORDER BY 1, 2", 2, &table), sLxSuccess);
  EXPECT_EQ(table, (LxIntTable{{1, 1}, {1, 2}, {1, 3}, {2, 1}}));
  LxIntTable wide;
  EXPECT_EQ(CLxDbUtils::ReadIntTable(d, "SELECT Router_ID, Router_ID FROM Router", 3, &wide), sLxConnectControlDB);
  EXPECT_TRUE(wide.empty());

  std::int32_t count = -1, mode = -1;
  EXPECT_EQ(CLxDbUtils::CountRows(d, "Device", "WHERE Device_Mnemonic LIKE 'src%'", &count), sLxSuccess);
  EXPECT_EQ(count, 31);
  // The table name goes into the statement as it is, so anything but a plain name is refused with
  // 25 before a query runs.
  EXPECT_EQ(CLxDbUtils::CountRows(d, "Device; DROP TABLE Host", "", &count), sLxInvalidArgument);
  EXPECT_EQ(CLxDbUtils::GetHostLocalLogMode(d, &mode), sLxSuccess);
  EXPECT_EQ(mode, 3);
  LxIntList ids;
  // Pasted in unquoted, this name would make the condition true for all hosts. Bound as one value
  // it matches none, hence 80 and an empty list.
  EXPECT_EQ(CLxDbUtils::GetHostID(d, "x' OR '1'='1", &ids), sLxEmptyRecordSet);
  EXPECT_TRUE(ids.empty());

  LxIntList row;
  // Several rows come back but only the first is read, so the descending order decides the result:
  // the row with virtual level 3.
  EXPECT_EQ(CLxDbUtils::ReadIntRow(d, "SELECT LevelSetDetail_LevelSet, LevelSetDetail_VirtualLevel, "
                                      "LevelSetDetail_FreeSource FROM LevelSetDetail ORDER BY 2 DESC", 3, &row),
            sLxSuccess);
  EXPECT_EQ(row, (LxIntList{1, 3, 32}));
  LxIdNameList levels;
  EXPECT_EQ(CLxDbUtils::ReadIdNameTable(d, "VirtualLevel", "Mnemonic", &levels), sLxSuccess);
  EXPECT_EQ(levels, (LxIdNameList{{1, "VIDEO"}, {2, "AUD1"}, {3, "AUD2"}}));
  EXPECT_EQ(CLxDbUtils::ReadIdNameTable(d, "VirtualLevel", "Mnemonic FROM Host --", &levels), sLxInvalidArgument);
  LxDataset set;
  EXPECT_EQ(CLxDbUtils::ReadDataset(d, "SELECT SysParam_Name, SysParam_Value, 7 FROM SysParam WHERE SysParam_Name "
                                       "IN ('PANEL_PRESET_TIMEOUT', 'CLEAN_SWITCH_ON_PHYSLVLS') ORDER BY 1", &set),
            sLxSuccess);
  // Builds an expected cell with the flag left false. A cell fills only the value of its own type:
  // the text "30" leaves the integer at 0, and the integer 7 leaves the text empty.
  auto cell = [](std::int32_t i, std::string t) {
    LxDatasetUtils::CLxVariant v;
    v.m_lValue = i;
    v.m_strValue = std::move(t);
    return v;
  };
  EXPECT_EQ(set, (LxDataset{{cell(0, "CLEAN_SWITCH_ON_PHYSLVLS"), cell(0, ""), cell(7, "")},
                            {cell(0, "PANEL_PRESET_TIMEOUT"), cell(0, "30"), cell(7, "")}}));
}

// The name function gives readable case names such as Db/Readers.TypedReadersAnswerByShape/Sqlite
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Db, Readers, ::testing::Values(lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql),
                         [](const auto& info) { return info.param == lx::db::Backend::Sqlite ? "Sqlite" : "PostgreSql"; });

// What a scripted DoGenericSQL answers: the rows and HRESULT, or an exception.
struct Script {
  HRESULT hr = S_OK;
  ResultTable rows;
  bool throws = false;
  HRESULT Answer(ResultTable* out) const {
    // Thrown before the output is touched, so the caller's rows stay as they were.
    if (throws) throw std::runtime_error("provider failed");
    *out = rows;
    return hr;
  }
};

class ScriptedData : public ComObject<ILxData> {
 public:
  explicit ScriptedData(const Script& s) : m_script(s) {}
  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT DoGenericSQL(const std::string&, const std::string&, ResultTable* rows) override {
    return m_script.Answer(rows);
  }

 private:
  // Held by reference: the script has to outlive the object, so a temporary must not be passed to
  // the constructor.
  const Script& m_script;
};

// The local database object with its query answered by the script.
class ScriptedLocalDb : public CLxLocalDB {
 public:
  explicit ScriptedLocalDb(const Script& s) : m_script(s) {}
  // Only the query is replaced; the rest is the real local database object, so the runner meets
  // the interface it meets in use.
  HRESULT DoGenericSQL(const std::string&, const std::string&, ResultTable* rows) override {
    return m_script.Answer(rows);
  }

 private:
  const Script& m_script;
};

// The cells are given column by column: cell i goes to column i / rows, row i % rows. Table(2, 2,
// {1, 2, 3, 4}) therefore has the rows (1, 3) and (2, 4). With any cells given, rows must not be
// 0, as it is the divisor.
ResultTable Table(std::size_t columns, std::size_t rows, std::vector<Variant> cellsByColumn) {
  ResultTable t(columns, rows);
  for (std::size_t i = 0; i < cellsByColumn.size(); ++i) t.At(i / rows, i % rows) = cellsByColumn[i];
  return t;
}

// A log file manager at level Verbose Debug writing into a folder of its own.
class CapturedLog {
 public:
  CapturedLog() {
    std::filesystem::create_directories(m_roots.UserLocalRoot());
    EXPECT_EQ(m_log.OpenLog(CModuleVersionInfo(), "DBTEST", (m_roots.UserLocalRoot() / "db.log").string(),
                            llmLxVerboseDebug),
              sLxSuccess);
  }
  CLogFileManager2* Get() { return &m_log; }
  // "<level name>|<message>" of each line written after the file's opening line.
  std::vector<std::string> Lines() {
    // Lines still held by the manager would be missing from the file read next.
    m_log.FlushLogFile();
    std::istringstream text(lx::testing::TempInstallRoots::ReadFile(m_log.GetFileName()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      std::vector<std::string> fields;
      std::istringstream columns(line);
      for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
      // A message line has at least four tab-separated fields, the level in the third and the
      // message in the fourth. Shorter lines are passed over.
      if (fields.size() < 4) continue;
      // Cuts the blanks that pad the level name. For an all-blank field the search gives npos, and
      // npos + 1 wraps to 0, which leaves an empty name.
      const std::string level = fields[2].substr(0, fields[2].find_last_not_of(' ') + 1);
      if (level != "System Events") lines.push_back(level + "|" + fields[3]);
    }
    return lines;
  }

 private:
  // Declared before the manager, so the folder outlives it and is still there when the manager is
  // destroyed.
  lx::testing::TempInstallRoots m_roots;
  CLogFileManager2 m_log;
};

TEST(Runners, StatusAndLogLinesByOutcomeOnBothTargets) {
  // Both runners write this same entering line, while their exiting lines differ. The comparison
  // is exact, so a change to either log text has to be made here too.
  const std::string enter = "Verbose Debug|Entering CLxDbUtils::ReadFromControlDatabase(...).";
  struct Case {
    const char* name;
    Script script;
    LxStatus status;
    const char* errorLine;  // between the entering and exiting lines, or none
  } cases[] = {
      {"rows", {S_OK, Table(1, 1, {1}), false}, sLxSuccess, nullptr},
      {"no rows", {E_NOCURRENTRECORD, {}, false}, sLxEmptyRecordSet, nullptr},
      {"failure", {E_FAIL, {}, false},  sLxUnknownCOMError,
       "Errors|DCOM error (0x80004005) calling DoGenericSQL on LxDB for (SELECT x)"},
      {"exception", {S_OK, {}, true}, sLxUnknownSWError, "Errors|Caught an exception in DoGenericSQL on LxDB: provider failed"},
  };
  // Each outcome runs on both kinds of target and must give the same status and the same error
  // line. An empty result has its own status, 80, but writes no error line.
  for (const Case& k : cases) {
    for (bool localDb : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (localDb ? " on the local database object" : " on a data object"));
      CapturedLog log;
      ResultTable rows;
      LxStatus status;
      if (localDb) {
        auto target = MakeComObject<ScriptedLocalDb>(k.script);
        status = CLxDbUtils::ReadFromControlDatabase(target.Get(), "", "SELECT x", &rows, log.Get());
      } else {
        auto target = MakeComObject<ScriptedData>(k.script);
        status = CLxDbUtils::ReadFromDatabase(target->GetUnknown(), "", "SELECT x", &rows, log.Get());
      }
      EXPECT_EQ(status, k.status);
      std::vector<std::string> expected{enter};
      if (k.errorLine) expected.push_back(k.errorLine);
      expected.push_back(localDb ? "Verbose Debug|Exiting CLxDbUtils::ReadFromControlDatabase(...)."
                                 : "Verbose Debug|Exiting CLxDbUtils::ReadFromDatabase(...).");
      EXPECT_EQ(log.Lines(), expected);
    }
  }

  CapturedLog log;
  ResultTable rows;
  auto notData = MakeComObject<NotData>();
  EXPECT_EQ(CLxDbUtils::ReadFromDatabase(notData.Get(), "", "SELECT 1", &rows, log.Get()), sLxUnknownCOMError);
  // A null target is refused after the entering line and before the exiting one, which is why the
  // expected list ends with a lone entering line. The object that is no data object, just above,
  // does get its exiting line, and its failed interface query is logged like a failed call.
  EXPECT_EQ(CLxDbUtils::ReadFromControlDatabase(nullptr, "", "SELECT 1", &rows, log.Get()), sLxInvalidArgument);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             enter, "Errors|DCOM error (0x80004002) calling DoGenericSQL on LxDB for (SELECT 1)",
                             "Verbose Debug|Exiting CLxDbUtils::ReadFromDatabase(...).", enter}));
}

TEST(Readers, IntTableCellsThatAreNotIntegers) {
  const Variant null = Variant::Null();
  // Rows are read cell by cell from left to right. In "text in the middle" the rows are (1, 3) and
  // ("x", 4): the data object goes on after "x" and still reads 4, while the local database object
  // stops there with the rest of that row at 0. In the last case the value 2^40 does not fit, and
  // on the local object the row with 5 is not added at all.
  struct Case {
    const char* name;
    ResultTable rows;
    LxStatus dataStatus;
    LxIntTable dataRows;
    LxStatus localStatus;
    LxIntTable localRows;
  } cases[] = {
      // NULL is 0 wherever it stands, the last cell included.
      {"null cells", Table(2, 2, {1, 2, null, null}), sLxSuccess, {{1, 0}, {2, 0}}, sLxSuccess, {{1, 0}, {2, 0}}},
      {"text in the middle", Table(2, 2, {1, "x", 3, 4}), sLxConnectControlDB, {{1, 3}, {0, 4}},
       sLxConnectControlDB, {{1, 3}, {0, 0}}},
      {"too wide for 32 bits", Table(1, 2, {std::int64_t{1} << 40, 5}), sLxConnectControlDB, {{0}, {5}},
       sLxConnectControlDB, {{0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A named script is needed because both objects keep only a reference to it.
    const Script script{S_OK, k.rows, false};
    auto data = MakeComObject<ScriptedData>(script);
    auto local = MakeComObject<ScriptedLocalDb>(script);
    LxIntTable fromData, fromLocal;
    EXPECT_EQ(CLxDbUtils::ReadIntTable(data->GetUnknown(), "q", k.rows.ColumnCount(), &fromData), k.dataStatus);
    EXPECT_EQ(fromData, k.dataRows);
    EXPECT_EQ(CLxDbUtils::ReadIntTable(local.Get(), "q", k.rows.ColumnCount(), &fromLocal), k.localStatus);
    EXPECT_EQ(fromLocal, k.localRows);
  }
}

TEST(Readers, IntRowStopsAtAFailedCellWith25) {
  // Row 0 is (1, "x", 5): the 1 is stored, "x" stops the reading, and the 5 is not reached. The
  // value already stored stays in the list.
  const Script script{S_OK, Table(3, 2, {1, 2, "x", 4, 5, 6}), false};
  auto data = MakeComObject<ScriptedData>(script);
  LxIntList row;
  EXPECT_EQ(CLxDbUtils::ReadIntRow(data->GetUnknown(), "q", 3, &row), sLxInvalidArgument);
  EXPECT_EQ(row, (LxIntList{1}));
  // Three columns where two are asked for fail with 57 before reading, so the list still holds the
  // 1 from the first call.
  EXPECT_EQ(CLxDbUtils::ReadIntRow(data->GetUnknown(), "q", 2, &row), sLxConnectControlDB);  // shape
  EXPECT_EQ(row, (LxIntList{1}));
}

TEST(Readers, ArraysToIntRowsAndDatasets) {
  // The rows are (1, "a", true) and (2, NULL, 0.5). In the data set, NULL and the fraction both
  // become a cell of defaults.
  ResultTable rows = Table(3, 2, {1, 2, "a", Variant::Null(), true, 0.5});
  LxDataset set;
  EXPECT_TRUE(CLxDbUtils::ArrayToDataset(rows, &set));
  LxDatasetUtils::CLxVariant one, two, a, empty, flag;
  one.m_lValue = 1;
  two.m_lValue = 2;
  a.m_strValue = "a";
  flag.m_bValue = true;
  EXPECT_EQ(set, (LxDataset{{one, a, flag}, {two, empty, empty}}));

  // The row already present shows that the result is appended. As integers, the text, the flag,
  // NULL and the fraction all become 0, so even true does not give 1.
  LxIntTable table{{9}};
  EXPECT_EQ(CLxDbUtils::ArrayToIntRows(&rows, &table), sLxSuccess);
  EXPECT_EQ(table, (LxIntTable{{9}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(rows.ColumnCount(), 0u);  // the array is used up
  // The first call emptied the array, so the second finds no cell and gives 83.
  EXPECT_EQ(CLxDbUtils::ArrayToIntRows(&rows, &table), sLxFailed);
}

TEST(Readers, LocalDatabaseObjectAndErrorMsgsCatalogOnTheSite) {
  // Called for its effect only: it puts the shared site in use, which the objects below connect
  // to.
  SqliteSite();
  auto localDb = MakeComObject<CLxLocalDB>();
  std::string value = "kept";
  EXPECT_EQ(CLxDbUtils::GetSysParam(localDb.Get(), "PANEL_PRESET_TIMEOUT", &value), sLxSuccess);
  EXPECT_EQ(value, "30");
  EXPECT_EQ(CLxDbUtils::GetSysParam(static_cast<ILxLocalDB6Itf*>(nullptr), "PANEL_PRESET_TIMEOUT", &value),
            sLxInvalidArgument);

  const char* text = "select ErrMsgs_ShortEnglish from ErrMsgs where ErrMsgs_ID = 80";
  // A null target makes a connection for the call, the other runs on the local database object.
  // Both have to choose the catalog by the reader called: the same statement fails with 36 through
  // ReadString, because the control catalog has no such table.
  for (CLxDbUtils::Target target : {CLxDbUtils::Target(nullptr), CLxDbUtils::Target(localDb.Get())}) {
    std::string shortText;
    EXPECT_EQ(CLxDbUtils::ReadErrorMsgsString(target, text, &shortText), sLxSuccess);
    EXPECT_EQ(shortText, "Empty Record Set");
    EXPECT_EQ(CLxDbUtils::ReadString(target, text, &shortText), sLxUnknownCOMError);  // not in control
  }
}

TEST(Readers, TargetThatIsNotADataObjectGives36) {
  auto o = MakeComObject<NotData>();
  std::string text;
  EXPECT_EQ(CLxDbUtils::ReadString(o.Get(), "SELECT 1", &text), sLxUnknownCOMError);
  ResultTable rows;
  // The runner that takes a data object and a connect string refuses null with 25. It makes no
  // connection of its own, unlike a reader given a null Target.
  EXPECT_EQ(CLxDbUtils::ReadFromDatabase(nullptr, "", "SELECT 1", &rows), sLxInvalidArgument);
}

TEST(Readers, SplitStringKeepsNonEmptyParts) {
  std::vector<std::string> parts{"before"};
  // The empty parts between the two commas and after the last one are dropped, and the others are
  // added behind what the list already holds.
  CLxDbUtils::SplitString("a,,b,", ',', &parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"before", "a", "b"}));
}

TEST(LxDbConn, TemporaryAndSharedConnectionsReachTheNamedCatalog) {
  SqliteSite();
  std::string value = "kept";
  EXPECT_EQ(CLxDbUtils::GetSysParam("SALVO_BTN_DEBOUNCE", &value), sLxSuccess);
  EXPECT_EQ(value, "250");
  // The quote belongs to the name and must not end the SQL text early: the result is an unknown
  // parameter, 80, not a failed statement, and the value read before stays.
  EXPECT_EQ(CLxDbUtils::GetSysParam("it's", &value), sLxEmptyRecordSet);
  EXPECT_EQ(value, "250");

  CLxDbConn conn;
  // Starts as a non-null pointer, so the check below proves that a refused query clears it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(conn.QueryInterface(lx::Guid("{00000000-0000-0000-0000-000000000001}"), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  const char* errSql = "select ErrMsgs_ShortEnglish from ErrMsgs where ErrMsgs_ID = 80";
  CLxDbConn::OpenSharedConnection();
  ResultTable rows;
  EXPECT_EQ(conn.DoGenericSQL(CLxDbConn::GetErrorMsgsConnectString(), errSql, &rows), S_OK);
  // An empty connect string means the control catalog, here on the shared connection. The string
  // for the messages catalog, just above, still reaches its own catalog while the shared
  // connection is open.
  EXPECT_EQ(conn.DoGenericSQL("", "SELECT COUNT(*) FROM Device", &rows), S_OK);
  // The shared connection writes.
  EXPECT_EQ(conn.DoGenericSQL("", "DELETE FROM Tieline2Reservation", &rows), ADO_E_OBJECTCLOSED);
  // The shared connection is opened and closed through static functions, so left open it would
  // still serve later cases. Once it is closed, the DELETE that ran above is refused, because the
  // connection made for the call is read-only.
  CLxDbConn::CloseSharedConnection();
  EXPECT_EQ(conn.DoGenericSQLOwnConnection(CLxDbConn::GetErrorMsgsConnectString(), errSql, &rows), S_OK);
  EXPECT_EQ(conn.DoGenericSQL("", "DELETE FROM Tieline2Reservation", &rows), DB_SEC_E_PERMISSIONDENIED);
}

// A long statement on the shared connection holds up only other statements on that connection:
// the connection strings and statements on connections of their own go on meanwhile.
TEST(LxDbConn, LongStatementOnTheSharedConnectionBlocksNothingElse) {
  SqliteSite();
  CLxDbConn conn;
  CLxDbConn::OpenSharedConnection();
  // Atomic because the worker thread writes them while this thread reads them.
  std::atomic<bool> started{false}, slowDone{false};
  auto slow = std::async(std::launch::async, [&] {
    ResultTable rows;
    // Set before the call, so it proves only that the thread runs. The pause after the waiting
    // loop gives the statement time to take hold of the connection.
    started = true;
    const HRESULT hr = conn.DoGenericSQL(
        "", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT COUNT(*) FROM c",
        &rows);
    slowDone = true;
    return hr;
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the statement is under way
  ResultTable rows;
  EXPECT_FALSE(CLxDbConn::GetControlConnectString().empty());
  EXPECT_EQ(conn.DoGenericSQL(CLxDbConn::GetErrorMsgsConnectString(),
                              "select ErrMsgs_ShortEnglish from ErrMsgs where ErrMsgs_ID = 80", &rows),
            S_OK);
  // This depends on timing: counting to 3000000 has to outlast the pause and the statement above.
  // With a much smaller count the slow statement could finish first and the check would fail
  // without any blocking.
  EXPECT_FALSE(slowDone) << "the other work waited for the shared connection's statement";
  // Waits for the slow statement, so that the shared connection is not closed while it is still in
  // use.
  EXPECT_EQ(slow.get(), S_OK);
  CLxDbConn::CloseSharedConnection();
}

}  // namespace

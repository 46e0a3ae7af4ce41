/*
 * Checks TranslateSql by comparing its rewritten text, procedure name and bound values with exact
 * expected strings. Values flattens the bound list into one string so that a table row can hold
 * it. The tests cover accepted forms per back end, refused texts, and given values mixed with
 * literals.
 */
#include <gtest/gtest.h>

#include "Platform/Db/SqlDialect.h"

namespace {

using lx::db::Backend;
using lx::db::TranslatedSql;
using lx::db::TranslateSql;

// Inner quotes are not doubled again, so the input 'it''s' has to show as 'it's', which proves the
// translator undid the doubling. A value that is neither integer, text nor null shows as ?.
std::string Values(const TranslatedSql& t) {
  std::string s;
  for (const Variant& v : t.values) {
    if (s.size()) s += ",";
    if (auto* i = v.AsInteger()) s += std::to_string(*i);
    else if (auto* x = v.AsText()) s += "'" + *x + "'";
    else if (v.IsNull()) s += "NULL";
    else s += "?";
  }
  return s;
}

// Blanks count: cutting TOP 1 leaves the blank on each side of it, hence two blanks before
// Host_ID. A nested query gets its LIMIT before its own closing parenthesis, not at the end of the
// statement. The quoted x inside the -- comment must not become a bound value.
TEST(SqlDialect, TranslatesTheFormsTheComponentsSend) {
  struct Case {
    Backend backend;
    const char* in;
    const char* text;
    const char* procedure;
    const char* values;
  } cases[] = {
      {Backend::Sqlite, "Exec LX_SysParamByName 'AUTO_FREESRC'", "", "LX_SysParamByName", "'AUTO_FREESRC'"},
      {Backend::PostgreSql, "Exec LX_SysParamByName 'AUTO_FREESRC'", "SELECT * FROM LX_SysParamByName(:p1)",
       "LX_SysParamByName", "'AUTO_FREESRC'"},
      {Backend::PostgreSql, "EXEC LX_GetApplicableTielinePathsAndDetails 12, 1, -3, 0",
       "SELECT * FROM LX_GetApplicableTielinePathsAndDetails(:p1, :p2, :p3, :p4)",
       "LX_GetApplicableTielinePathsAndDetails", "12,1,-3,0"},
      {Backend::Sqlite, "exec LX_AllSrcDevices", "", "LX_AllSrcDevices", ""},
      {Backend::Odbc, "execute LX_SysParamByName N'X', NULL", "EXEC LX_SysParamByName :p1, :p2", "LX_SysParamByName",
       "'X',NULL"},
      {Backend::Sqlite, "Exec LX_SysParamByName 'it''s'", "", "LX_SysParamByName", "'it's'"},
      {Backend::Sqlite, "SELECT TOP 1 Host_ID FROM HOST", "SELECT  Host_ID FROM HOST LIMIT 1", "", ""},
      {Backend::PostgreSql, "SELECT DISTINCT TOP 5 a FROM t ORDER BY a", "SELECT DISTINCT  a FROM t ORDER BY a LIMIT 5",
       "", ""},
      {Backend::Sqlite, "SELECT x FROM t WHERE y = (SELECT TOP 1 Host_ID FROM Host) AND z = 2",
       "SELECT x FROM t WHERE y = (SELECT  Host_ID FROM Host LIMIT 1) AND z = 2", "", ""},
      {Backend::Odbc, "SELECT TOP 1 Host_ID FROM HOST", "SELECT TOP 1 Host_ID FROM HOST", "", ""},
      {Backend::Sqlite, "SELECT top FROM t", "SELECT top FROM t", "", ""},
      {Backend::Sqlite, "SELECT a FROM t WHERE n = 'O''Brien' AND m LIKE '%.300'",
       "SELECT a FROM t WHERE n = ?1 AND m LIKE ?2", "", "'O'Brien','%.300'"},
      {Backend::PostgreSql, "SELECT a FROM t WHERE id = 12ORDER BY a", "SELECT a FROM t WHERE id = 12 ORDER BY a", "",
       ""},
      {Backend::Sqlite, "SELECT [a b] FROM t -- note 'x'\n;", "SELECT \"a b\" FROM t   ", "", ""},
      {Backend::Sqlite, "SELECT a FROM t WHERE c='E,%'and d=1", "SELECT a FROM t WHERE c=?1and d=1", "", "'E,%'"},
  };
  for (const Case& k : cases) {
    TranslatedSql t;
    std::string error;
    ASSERT_TRUE(TranslateSql(k.backend, k.in, {}, &t, &error)) << k.in << ": " << error;
    EXPECT_EQ(t.text, k.text) << k.in;
    EXPECT_EQ(t.procedure, k.procedure) << k.in;
    EXPECT_EQ(Values(t), k.values) << k.in;
  }
}

TEST(SqlDialect, RefusesTextsThatCannotBeOneSafeStatement) {
  const std::string tooLarge = "Exec P " + std::string(400, '9');  // beyond even a double
  // SELECT ? is refused here because the list of given values is empty, and Exec P x because a
  // bare word is not an argument.
  for (const std::string in : {"SELECT 'open", "SELECT 1; DROP TABLE Host", "SELECT a /* open", "Exec",
                               "Exec P 'a' 'b'", "Exec P 1,", "Exec P x", "SELECT ?", tooLarge.c_str()}) {
    TranslatedSql t;
    std::string error;
    EXPECT_FALSE(TranslateSql(Backend::Sqlite, in, {}, &t, &error)) << in;
    EXPECT_FALSE(error.empty()) << in;
  }
}

TEST(SqlDialect, PlaceholdersTakeTheGivenValuesInOrder) {
  TranslatedSql t;
  std::string error;
  // Literals and given values share one numbering: 'k' stands between the two question marks, so
  // it takes :p2 and the second given value moves to :p3.
  ASSERT_TRUE(TranslateSql(Backend::PostgreSql, "INSERT INTO t VALUES (?, 'k', ?)", {Variant(7), Variant("v")}, &t, &error));
  EXPECT_EQ(t.text, "INSERT INTO t VALUES (:p1, :p2, :p3)");
  EXPECT_EQ(Values(t), "7,'k','v'");
  // Surplus values are refused too: two are given for one placeholder.
  EXPECT_FALSE(TranslateSql(Backend::PostgreSql, "INSERT INTO t VALUES (?)", {Variant(1), Variant(2)}, &t, &error));
}

}  // namespace

// Translation of the SQL texts the system's components send (written for SQL Server) into the
// dialect of the back end, with every literal text turned into a bound value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Com/Variant.h"
#include "Platform/Db/Db.h"

namespace lx::db {

struct TranslatedSql {
  std::string text;             // the statement, with placeholders of the back end
  std::vector<Variant> values;  // bound in placeholder order
  std::string procedure;        // for "Exec <name> <args>": the name; `values` are the arguments
};

// Translates one statement:
//  - 'text' and N'text' literals (quotes doubled inside) become bound text values, "?" becomes
//    a placeholder for the next of `given` values;
//  - "SELECT [DISTINCT] TOP n ..." becomes "... LIMIT n" at the end of that query (SQLite,
//    PostgreSQL); a number glued to a keyword ("12ORDER BY") gets its blank back;
//  - "Exec|Execute <name> [arg, ...]" with text, number or NULL arguments fills `procedure` and
//    `values`; for PostgreSQL `text` becomes "SELECT * FROM <name>(...)".
// ODBC texts keep T-SQL and only get their literals bound. Returns false with a reason for an
// unterminated literal or comment, a second statement after ";", or malformed Exec arguments.
bool TranslateSql(Backend backend, std::string_view sql, const std::vector<Variant>& given,
                  TranslatedSql* out, std::string* error);

}  // namespace lx::db

/*
 * Runs each input as SQL text through TranslateSql for three back ends, without given values;
 * results are ignored, so only a crash or sanitizer report counts.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Db/SqlDialect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  for (auto backend : {lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql, lx::db::Backend::Odbc}) {
    lx::db::TranslatedSql out;
    std::string error;
    lx::db::TranslateSql(backend, sql, {}, &out, &error);
  }
  return 0;
}

// The database settings are the process's, not a module's: a plug-in that the program loads sees
// the settings the program set, and the same object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "Utilities/Db/DbSettings.h"

namespace {

TEST(DbSettingsInModules, TheSettingsAHostSetsReachAPluginItLoads) {
  lx::DbSettings settings;
  settings.backend = lx::db::Backend::PostgreSql;
  settings.sqliteDir = "/nonexistent/lx-module-state";
  settings.port = 6543;
  lx::SetDbSettings(settings);

  void* module = ::dlopen(LX_DB_SETTINGS_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  const auto probe = reinterpret_cast<const lx::DbSettings* (*)()>(::dlsym(module, "LxProbeDbSettings"));
  ASSERT_NE(probe, nullptr);
  const lx::DbSettings* seen = probe();
  EXPECT_EQ(seen, &lx::GetDbSettings());
  EXPECT_EQ(seen->backend, lx::db::Backend::PostgreSql);
  EXPECT_EQ(seen->sqliteDir, settings.sqliteDir);
  EXPECT_EQ(seen->port, 6543);
  ::dlclose(module);
}

}  // namespace

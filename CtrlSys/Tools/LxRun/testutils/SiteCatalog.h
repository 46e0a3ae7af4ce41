// The control catalog of the site this process points at (ControllerSite::Use), opened for
// writing: what a test changes in the site's configuration before the controller starts.
#pragma once

#include <memory>
#include <string>

#include "Platform/Db/Db.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"

namespace lx::run::testing {

// Runs `sql` on the catalog; S_OK, or the failure with the reason in *error.
inline HRESULT ChangeSiteCatalog(const std::string& sql, std::string* error) {
  HRESULT hr = S_OK;
  const auto control = lx::db::Connection::Open(
      lx::ToConnectTarget(CLxDbConn::GetControlConnectString(), lx::LoadDbSettings()), lx::db::AccessMode::ReadWrite,
      &hr, error);
  return control ? control->Execute(sql, {}, error) : hr;
}

}  // namespace lx::run::testing

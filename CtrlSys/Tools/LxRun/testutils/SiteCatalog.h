// The control catalog of the site this process points at (ControllerSite::Use): what a test
// changes in the site's configuration before the controller starts, and what it reads there.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// The first column of what `sql` reads from the catalog, as text; none when it reads nothing.
inline std::vector<std::string> CatalogTexts(const std::string& sql) {
  HRESULT hr = S_OK;
  std::string error;
  const auto control = lx::db::Connection::Open(
      lx::ToConnectTarget(CLxDbConn::GetControlConnectString(), lx::LoadDbSettings()), lx::db::AccessMode::ReadOnly,
      &hr, &error);
  ResultTable rows;
  std::vector<std::string> texts;
  if (!control || FAILED(control->Query(sql, &rows, &error))) return texts;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) rows.At(0, row).ToText(texts.emplace_back());
  return texts;
}

}  // namespace lx::run::testing

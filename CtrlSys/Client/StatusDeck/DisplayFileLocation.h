// Where the control database says this computer's status display file is: the GUI row of the
// computer, else the DEFAULT row, whose path ends in ".390".
#pragma once

#include <optional>
#include <string>

#include "Interfaces/LXLOCALDBOBJLib.h"

namespace lx::statusdeck {

// The path as the controller names it (the path in the database on drive C:); nothing without a
// local database object, on a database error, or when neither row exists.
std::optional<std::string> FindDisplayFilePath(ILxLocalDB6Itf* db, const std::string& computerName);

}  // namespace lx::statusdeck

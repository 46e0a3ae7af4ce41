// A module built as the system's plug-ins are, that answers with the database settings it sees.
#include "Utilities/Db/DbSettings.h"

extern "C" __attribute__((visibility("default"))) const lx::DbSettings* LxProbeDbSettings() {
  return &lx::GetDbSettings();
}

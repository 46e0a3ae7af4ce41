// The distributor's hook: starts the client protocol server with the distributor's services.
#pragma once

#include <functional>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;
class CPresetMapper;
class CLxTielineManagerItf;

namespace lx::eecp::server {

// `makeDistributor` makes a new object of the class LxDistributorItf for each connection;
// `tielines` is the tieline monitor (null when it does not run), which must outlive the server.
// Throws std::string when the server cannot start.
void StartClientProtocolServer(CLogFileManager2* log, ComPtr<ILxLocalDB6Itf> localDb, CPresetMapper* presetMapper,
                               std::function<ComPtr<IUnknown>()> makeDistributor, CLxTielineManagerItf* tielines);

}  // namespace lx::eecp::server

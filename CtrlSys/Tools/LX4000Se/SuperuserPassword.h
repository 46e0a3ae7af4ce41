// The PostgreSQL superuser's password, which /db needs again on every later run: an upgrade runs
// it from apt's maintainer scripts, which have no PGPASSWORD. Given once in PGPASSWORD and let in
// by the server, it is kept where only root reads it (a folder of root's, mode 0700; the file
// 0600), never in a folder the services' account writes, and never logged. The file has
// PostgreSQL's pgpass form, one line "server:port:*:superuser:password" (':' and '\' escaped by
// '\'), so that the password is taken again only for the server, port and superuser it was given
// for.
#pragma once

#include <optional>
#include <string>

#include "SetupContext.h"

namespace lx::setup {

// The file, as the installed system sees it (under the root).
inline constexpr const char* kSuperuserPasswordFile = "/etc/lx4000/pgpass";

// The password for the server, port and superuser `o` names: $PGPASSWORD when it is set, else
// the one kept for them, else none (the server may let the superuser in without one).
std::string SuperuserPassword(SetupContext& c, const SetupOptions& o);

// Keeps $PGPASSWORD, when it is set, for the server, port and superuser `o` names (one the server
// has just let in with it), in place of whatever was kept before. False after a failure line.
bool KeepSuperuserPassword(SetupContext& c, const SetupOptions& o);

// The server, port and superuser (in dbServer, dbPort and dbSuperuser) a password is kept for:
// root's own record of the server it was let into. Nothing when none is kept.
std::optional<SetupOptions> KeptSuperuserServer(SetupContext& c);

// What to do when the server did not let the superuser `o` names in: give the password once in
// PGPASSWORD, when none was kept or the one kept (then perhaps changed on the server since) was
// used; nothing when PGPASSWORD gave the one refused.
std::string SuperuserPasswordHint(SetupContext& c, const SetupOptions& o);

}  // namespace lx::setup

// The agents' own files in their store folder (the master's boot count and record of users, each
// agent's SNMP library store): read without following a link or waiting on a FIFO, replaced as
// a whole (a new file beside it, flushed to the disk, renamed over it), and found at each start
// as regular files or not at all: an entry of another kind at one of their names is no file of
// the agent's, and would hold the agent's start and its stop (a FIFO), keep the library from
// storing (a folder), or send the agent elsewhere (a link).
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace lx::snmp {

// The file's text; nothing when it is missing (`error` empty) or cannot be read, or is no
// regular file of one name (`error` says why).
std::optional<std::string> ReadStoreFile(const std::string& path, std::string& error);

// `text` as the file `path` (mode `mode`), replacing whatever that name held; false, with the
// reason in `error`, when it cannot be written.
bool ReplaceStoreFile(const std::string& path, const std::string& text, mode_t mode, std::string& error);

// At a start, before the file is read: an entry of another kind than a regular file at `path`
// (a FIFO, a socket, a device, a symbolic link, an empty folder) removed, so that the agent makes
// its file anew; `removed` then says what it was, in one line. False, with the reason in
// `error`, when it cannot be removed (a folder that holds entries: someone's, not the agent's).
bool RemoveOtherKind(const std::string& path, std::string& removed, std::string& error);

}  // namespace lx::snmp

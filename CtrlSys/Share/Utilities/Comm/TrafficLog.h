// The narrow traffic log that connections and serial ports keep: time stamps, "Sent", "Received"
// and "Failed to Send" byte dumps.
#pragma once

#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>

namespace lx::comm {

// month/day/year hh:mm:ss:mmm in local time, padded with the stream's fill character.
void WriteTimeStamp(std::ostream& out);

// Label by kind (0/3 sent, 1/4 received, 2 failed to send, other none), then each byte as two
// hexadecimal digits and a blank, a line end and 16 blanks after every 20 bytes, a line end at
// the end; flushed.
void WriteByteDump(std::ostream& out, int kind, const void* bytes, std::size_t count);

// Closes the log (CloseTrafficLog), truncates and opens the file, writes "Log file started: "
// and a time stamp; false when the file cannot be opened.
bool OpenTrafficLog(std::ofstream& log, const std::string& fileName);
// When open: "\nLog File closed: " and a time stamp, then closes.
void CloseTrafficLog(std::ofstream& log);
// When open: a time stamp, flushed.
void LogTrafficTimeStamp(std::ofstream& log);

}  // namespace lx::comm

/*
 * Sends each line through a process-wide atomic pointer, loaded once so that the null test and the
 * call agree.
 */
#include "RtrEcho.h"

#include <atomic>

#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

std::atomic<CLxTelnetLogServer*> g_echo{nullptr};

}  // namespace

void SetRtrTelnetEcho(CLxTelnetLogServer* echo) { g_echo = echo; }

void RtrEcho(const std::string& line) {
  if (CLxTelnetLogServer* echo = g_echo.load()) echo->SendToClients(line);
}

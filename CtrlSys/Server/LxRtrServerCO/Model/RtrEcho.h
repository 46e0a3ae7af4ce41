// The process's telnet echo of the model's trace lines (takes mirrored from the partner,
// virtual crosspoint work, saved states re-applied). The server installs its echo at start-up;
// without one the lines go nowhere.
#pragma once

#include <string>

class CLxTelnetLogServer;

void SetRtrTelnetEcho(CLxTelnetLogServer* echo);
void RtrEcho(const std::string& line);

// Short readable texts of LxStatus values (0 to 117), which the routers put into the error line
// they log when a background step with a router fails. Not the enumerator names of log lines,
// nor the long texts of the error-message catalog.
#pragma once

#include <cstdint>

// The text of `status`; empty for a value without one, also outside 0 to 117.
const char* GetStatusShortText(std::int32_t status);

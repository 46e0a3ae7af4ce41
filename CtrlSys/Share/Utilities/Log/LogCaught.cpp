/*
 * Rethrows the exception being handled inside a nested try to sort it by type; outside a catch
 * block the bare throw would end in std::terminate.
 */
#include "Utilities/Log/LogCaught.h"

#include <exception>

namespace lx {

std::string CaughtExceptionLine(std::string_view context) {
  try {
    throw;
  } catch (const std::exception& e) {
    return "Caught an exception in " + std::string(context) + ": " + e.what();
  } catch (...) {
    return "Caught an unknown exception in " + std::string(context);
  }
}

std::string CaughtExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace lx

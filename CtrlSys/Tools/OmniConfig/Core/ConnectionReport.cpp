/*
 * Lays out the router's connections as a fixed-width text report: a title, the router's type,
 * headings and one line per connection. The mono and ethernet flags choose the headings and the
 * column formats alike, so a changed column width needs its heading text changed too. Each row
 * passes through Row, which formats it cell by cell.
 */
#include "OmniConfig/Core/ConnectionReport.h"

#include <cstdio>

#include "OmniConfig/Core/DeviceTypeNames.h"

namespace lx::omniconfig {

namespace {

// The format of each cell of a row, one %s each.
constexpr const char* kSerialColumns[] = {"%5s", "%7s"};
constexpr const char* kSerialMachineControlColumns[] = {"%5s", "%7s", "%9s"};
constexpr const char* kEthernetColumns[] = {"%5s", "%7s", "%15s", "  %-20s"};
constexpr const char* kMonoSerialColumns[] = {"%5s", "%7s", "%9s", " %s ",
                                         "%5s", "%7s", "%9s"};
constexpr const char* kMonoEthernetColumns[] = {"%5s", "%7s", "%9s",  " %s ",     "%5s",
                                           "%7s", "%9s", " %10s", "   %-20s"};

// The first snprintf only measures, the second writes. The widths are minimums: "%5s" turns "12"
// into three spaces and "12", while a longer text is kept whole and pushes the rest of the line to
// the right.
std::string Cell(const char* format, const std::string& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<std::size_t>(size), '\0');
  // The extra byte is for snprintf's terminating zero, which lands on the string's own terminator;
  // without it the last character would be cut off.
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

// The column formats decide the number of cells: missing ones are printed as blanks of the
// column's width, surplus ones are left out.
template <std::size_t N>
std::string Row(const char* const (&columns)[N], const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < N; ++i) {
    line += Cell(columns[i], i < cells.size() ? cells[i] : std::string());
  }
  return line + "\n";
}

std::string Headings(const ConnectionReportInput& in) {
  // Mono is tested first, so it outranks the machine control headings.
  if (in.mono) {
    return std::string("Inputs:                   Outputs:\n\n") +
           (in.ethernet ? "Mono   Phys   Channel     Mono   Phys   Channel   LPR        Status\n"
                          "-----  -----  -------     -----  -----  -------   ---------- "
                          "------------------\n"
                        : "Mono   Phys   Channel     Mono   Phys   Channel   \n"
                          "-----  -----  -------     -----  -----  -------   \n");
  }
  if (in.ethernet) {
    return "Input  Output    LPR         Status\n"
           "-----  -----     ----------  ---------------------\n";
  }
  if (in.machineControlList) return "Input  Output    Flags\n-----  ------    -----\n";
  return "Input  Output\n-----  ------\n";
}

std::string Rows(const ConnectionReportInput& in) {
  std::string text;
  for (const auto& cells : in.rows) {
    if (in.mono) {
      text += in.ethernet ? Row(kMonoEthernetColumns, cells) : Row(kMonoSerialColumns, cells);
    } else if (in.ethernet) {
      text += Row(kEthernetColumns, cells);
    } else {
      text += in.machineControlRouter ? Row(kSerialMachineControlColumns, cells)
                                      : Row(kSerialColumns, cells);
    }
  }
  return text;
}

}  // namespace

std::string ConnectionReport(const ConnectionReportInput& in) {
  std::string text = "Router Connections in Report (.TXT) format";
  // Without a known product the report ends here, and any rows passed in are not printed.
  if (!in.productKnown) return text + "\n\nDATA NOT VALID";
  text += "\nQuorvex Router: " + DeviceTypeName(in.productId) + "\n\n\n";
  return text + Headings(in) + Rows(in);
}

}  // namespace lx::omniconfig

// The connection report: the rows the connections view's grid shows, as a plain text file
// with the router's model name, headings by the kind of rows and the link, and each cell
// widened to its column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::omniconfig {

struct ConnectionReportInput {
  bool productKnown = false;          // without a product id the report says the data is not valid
  std::uint32_t productId = 0;
  bool mono = false;                  // mono rows (the mono tab)
  bool ethernet = false;              // rows with lock or protect and status
  bool machineControlRouter = false;  // serial rows then carry a flags column
  std::vector<std::vector<std::string>> rows;  // the grid's cells, row by row
  bool machineControlList = false;  // the machine-control list: serial headings name the flags
};

std::string ConnectionReport(const ConnectionReportInput& input);

}  // namespace lx::omniconfig

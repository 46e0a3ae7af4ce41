// The client configuration reader on arbitrary bytes, as the remote and as the local file, and
// the local file written from what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "AppConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lx::kc5300::Configuration config;
  CSourceNameFilter filter(nullptr, &config.filterSources);
  for (lx::kc5300::ConfigFile kind : {lx::kc5300::ConfigFile::Remote, lx::kc5300::ConfigFile::Local}) {
    lx::kc5300::CConfigFileReader reader(config, filter, nullptr, kind, [](const std::string&, const std::string&) {});
    reader.Begin();
    for (const std::string& line : lx::kc5300::ConfigFileLines(bytes)) reader.ParseLine(line);
  }
  lx::kc5300::MergeMultiDestTables(config);
  (void)lx::kc5300::LocalFileContent(config);
  (void)filter.IsAllowed(1);
  return 0;
}

// Reads the lines of one client configuration file into a Configuration. Each keyword is acted
// on as the file kind allows (some only in the remote file); what is wrong with a line is shown
// to the operator through the warning presenter and the reading goes on with the next line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "AppConfiguration.h"
#include "ClientLog.h"
#include "Utilities/Routing/SourceNameFilter.h"

namespace lx::kc5300 {

enum class ConfigFile { Remote, Local };

// The lines of a file's bytes as UTF-8 (each byte a Latin-1 character), without their line ends.
std::vector<std::string> ConfigFileLines(const std::string& bytes);

// The most rows, and the most columns, of a button grid the configuration may ask for.
inline constexpr std::int32_t kMaxGridSide = 32;

class CConfigFileReader {
 public:
  CConfigFileReader(Configuration& config, CSourceNameFilter& filter, ILxLocalDB6Itf* localDb, ConfigFile kind,
                    WarningPresenter warn);

  // Starts a file: the header has not been seen.
  void Begin();
  // One line of 8-bit text widened to UTF-8, without its line end.
  void ParseLine(const std::string& line);

 private:
  class Line;
  struct Keyword {
    const char* text;
    void (CConfigFileReader::*handler)(Line&);
    bool remoteOnly;
    const char* emptyMessage;  // nullptr: the keyword needs no values
    bool emptyShownInLocal;
  };
  static const Keyword kKeywords[24];

  void Show(const std::string& message) const;
  bool Remote() const { return m_kind == ConfigFile::Remote; }
  MultiDestTable& MultiDest() { return Remote() ? m_config.remoteMultiDest : m_config.localMultiDest; }

  // The keyword handlers, each given the rest of its line.
  void MultiDestIndexEntry(Line& line);
  void MultiDestLimit(Line& line);
  void Version(Line& line);
  void FileType(Line& line);
  void XYTakeMode(Line& line);
  void MultiDestTakeMode(Line& line);
  void SystemSalvoIndexEntry(Line& line);
  void LocalSalvoIndexEntry(Line& line);
  void ReleaseMode(Line& line);
  void ButtonAccessEntry(Line& line);
  void CategoryIndexEntry(Line& line);
  void MagicCategoryIndexEntry(Line& line);
  void DefaultDst(Line& line);
  void HoldPresetDefault(Line& line);
  void PanelAccessEntry(Line& line);
  void SavePresetDefault(Line& line);
  void McSrcIsMasterDefault(Line& line);
  void FilterSources(Line& line);
  void UserIndexEntry(Line& line);
  void XYDevicesDim(Line& line);
  void XYCategoriesDim(Line& line);
  void XYTallyStatusDim(Line& line);
  void UserCategoryEntry(Line& line);
  void DeviceButtonPos(Line& line);
  void GridDimensions(Line& line, GridSize& grid, const char* keyword);
  bool TakeMode(Line& line, LxTakeMode& mode);
  bool RequireHeader(const char* keyword);

  Configuration& m_config;
  CSourceNameFilter& m_filter;
  ILxLocalDB6Itf* m_localDb;
  ConfigFile m_kind;
  WarningPresenter m_warn;
  bool m_fileTypeSeen = false;
  bool m_versionAccepted = false;
  bool m_headerComplete = false;
};

}  // namespace lx::kc5300

// CTallyExpanders: the tally expanders of the panel server, one per panel record whose file is
// a tally configuration (path file type 6). They are made and started on a thread of their own,
// so that the checks for devices that do not answer keep no one waiting; an expander whose
// device was not found is logged and left out.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Sys/StoppableThread.h"
#include "TallyExpanderPanel.h"

class CLogFileManager2;

namespace lx::panel {

class CTallyExpanders {
 public:
  static constexpr const char* kQuery =
      "select Path.Path_FilePath, panel.Panel_PanelId, panel.panel_name, LxUser.LxUser_Name, panel.panel_user "
      "from Panel join path on panel.panel_path = path.path_id join LxUser on LxUser.LxUser_ID = panel.panel_user "
      "where path.path_filetype = 6";

  explicit CTallyExpanders(TallyExpanderServices services = TallyExpanderServices::Default(),
                           TallyExpanderTiming timing = {})
      : m_services(std::move(services)), m_timing(timing) {}
  ~CTallyExpanders() { Stop(); }
  CTallyExpanders(const CTallyExpanders&) = delete;
  CTallyExpanders& operator=(const CTallyExpanders&) = delete;

  // Reads the records and starts their expanders; nothing when started before.
  void Start(ComPtr<ILxLocalDB6Itf> localDb, CLogFileManager2& log);
  // Stops the start-up and every expander.
  void Stop();
  std::size_t Count() const;
  // Stands every expander down (called about once a second while the controller is not
  // active, so that only the active controller of a pair drives the devices).
  void GoStandby();

  // A running expander as the panel lists show it.
  struct Listing {
    TallyExpanderRecord record;
    std::uint32_t address = 0;  // network order
    std::string logPath;
  };
  // The expanders that are present (CLxTallyExpanderPanel::Present), in start order.
  std::vector<Listing> PresentExpanders() const;
  // The same expanders as components (the panel server's sub-components).
  std::vector<ComPtr<ILxComponent3Itf>> PresentComponents() const;
  // Waits (at most `timeoutMs`) until the start-up has gone through every record.
  bool WaitForStartup(std::uint32_t timeoutMs);

 private:
  void StartAll(ILxLocalDB6Itf* localDb, CLogFileManager2& log, lx::Event& stop);
  std::vector<TallyExpanderRecord> ReadRecords(ILxLocalDB6Itf* localDb, CLogFileManager2& log);

  const TallyExpanderServices m_services;
  const TallyExpanderTiming m_timing;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  mutable std::mutex m_lock;  // the list
  std::vector<ComPtr<CLxTallyExpanderPanel>> m_expanders;
  lx::StoppableThread m_startup;
};

}  // namespace lx::panel

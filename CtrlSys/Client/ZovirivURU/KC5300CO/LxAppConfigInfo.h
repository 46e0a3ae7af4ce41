// CLxAppConfigInfo: the client configuration object. It reads the workstation's remote
// configuration file (from the controller's tree, on disk or over the client protocol) and the
// user's local file, merges them, answers the client and its controls what to show, and writes
// the local file back. Single-threaded: the host calls it on its user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppConfigReader.h"
#include "AppConfiguration.h"
#include "ClientLog.h"
#include "WarningBox.h"
#include "Interfaces/KC5300CO.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/Routing/SourceNameFilter.h"

class CLxAppConfigInfo : public ComObject<ILxAppConfig5Info> {
 public:
  // Fetches a file of the controller's install tree over the client protocol; the bytes, or
  // nothing when none came.
  using RemoteFetcher = std::function<std::string(const std::string& path)>;

  CLxAppConfigInfo();
  ~CLxAppConfigInfo() override = default;

  void SetWarningPresenter(lx::kc5300::WarningPresenter presenter) { m_warn = std::move(presenter); }
  void SetRemoteFetcher(RemoteFetcher fetcher) { m_fetch = std::move(fetcher); }
  const lx::kc5300::Configuration& Configuration() const { return m_config; }

  // ILxAppConfig5Info
  HRESULT SetLocalConfigFilePath(const std::string& tbsPath, std::int32_t* plStatus) override;
  HRESULT SetRemoteConfigFilePath(const std::string& tbsPath, std::int32_t* plStatus) override;
  HRESULT GetMultiDestConfiguration(std::vector<MultiDestInfo>* ppInfo, std::int32_t* plMaxDisplayIndex,
                                    std::int32_t* plStatus) override;
  HRESULT GetCategoryConfiguration(std::vector<CategoryInfo>* ppInfo, std::int32_t* plStatus) override;
  HRESULT GetSalvoConfiguration(std::vector<SalvoInfo>* ppInfo, std::int32_t* plStatus) override;
  HRESULT GetUserButtonConfiguration(std::vector<UserButtonInfo>* ppInfo, std::int32_t* plStatus) override;
  HRESULT InhaleConfiguration(std::int32_t* plStatus) override;
  HRESULT ExhaleConfiguration(std::int32_t* plStatus) override;
  HRESULT SetMultiDestInfo(std::int32_t lDisplayIndex, std::int32_t lDeviceID, std::int32_t* plStatus) override;
  HRESULT GetXYTakeMode(LxTakeMode* peTakeMode) override;
  HRESULT GetMultiDestTakeMode(LxTakeMode* peTakeMode) override;
  HRESULT SetLocalDB(ILxLocalDB6Itf* poLocalDB) override;
  HRESULT GetReleaseMode(LxLockProtRel* peReleaseMode) override;
  HRESULT GetUserCategoryDeviceCount(std::int32_t* plCount) override;
  HRESULT GetUserCategoryConfiguration(std::vector<UserCategoryInfo>* ppInfo) override;
  HRESULT SetUserCategoryConfiguration(const std::vector<UserCategoryInfo>& pInfo) override;
  HRESULT UserCategoryHasChanged() override;
  HRESULT UseRelativeDeviceButtonPosition() override;
  HRESULT GetMCBroadcastButtonExists() override;
  HRESULT GetMCReverseButtonExists() override;
  HRESULT GetChopButtonExists() override;
  HRESULT GetLevelMapButtonExists() override;
  HRESULT GetSrcLockButtonExists() override;
  HRESULT GetSrcProtectButtonExists() override;
  HRESULT GetDstLockButtonExists() override;
  HRESULT GetDstProtectButtonExists() override;
  HRESULT GetPresetReleaseButtonExists() override;
  HRESULT GetHoldButtonExists() override;
  HRESULT GetSavePresetsButtonExists() override;
  HRESULT GetClearPresetsButtonExists() override;
  HRESULT GetDefaultDstDeviceID(std::int32_t* plDeviceID) override;
  HRESULT HoldPresets() override;
  HRESULT SavePresets() override;
  HRESULT ShowXYPanel(LxBoolean* peShown, LxBoolean* peDefault) override;
  HRESULT ShowMultiDestPanel(LxBoolean* peShown, LxBoolean* peDefault) override;
  HRESULT ShowSalvoPanel(LxBoolean* peShown, LxBoolean* peDefault) override;
  HRESULT ShowUserCategoryPanel(LxBoolean* peShown, LxBoolean* peDefault) override;
  HRESULT GetLocalConfigFilePath(std::string* ptbsPath) override;
  HRESULT GetRemoteConfigFilePath(std::string* ptbsPath) override;
  HRESULT GetPresetTimeout(std::int32_t* plTimeout) override;
  HRESULT MCSrcIsMasterDefault() override;
  HRESULT IsVisibleSource(std::int32_t lDeviceID) override;
  HRESULT GetCatPanelDisplayInfo(std::int32_t* plRows, std::int32_t* plColumns, std::int32_t* plResizable) override;
  HRESULT GetDevPanelDisplayInfo(std::int32_t* plRows, std::int32_t* plColumns, std::int32_t* plResizable) override;
  HRESULT GetTallyStatusDisplayInfo(std::int32_t* plLevelCount) override;

 private:
  // The lines of one file as UTF-8, or nothing when it could not be opened or fetched.
  std::optional<std::vector<std::string>> FileLines(lx::kc5300::ConfigFile kind) const;
  bool ReadFile(lx::kc5300::ConfigFile kind, lx::kc5300::Configuration& into, CSourceNameFilter& filter) const;
  void ReadPresetTimeout(lx::kc5300::Configuration& into) const;
  void WriteLocalFile() const;
  bool LocalFileExists() const;
  HRESULT Yes(lx::kc5300::Button button) const { return m_config.Has(button) ? S_OK : S_FALSE; }
  HRESULT PageQuery(lx::kc5300::Page page, LxBoolean* peShown, LxBoolean* peDefault) const;

  std::string m_localPath;
  std::string m_remotePath;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  lx::kc5300::Configuration m_config;
  CSourceNameFilter m_filter;
  bool m_userCategoryChanged = false;
  bool m_localUnreadable = false;  // the last read found a local file it could not read
  lx::kc5300::WarningPresenter m_warn = lx::kc5300::ShowWarningBox;
  RemoteFetcher m_fetch;
};

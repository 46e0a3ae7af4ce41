// CLxExternal: the class LxExternal. The master creates one object per configured ES-Bus
// application and initialises it with the application's ID; the object reads its application
// and control point rows, binds to the distributor as the engine's router interface and runs the
// ES-Bus engine on the control point's serial line. An object initialised once refuses to be
// initialised again (its engine holds the line); one whose initialisation failed answers the
// failure, keeps nothing running and may be initialised again.
#pragma once

#include "ExternalComponent.h"
#include "Interfaces/LXEXITFLib.h"

class CLxExternal final : public CLxExternalComponent {
 public:
  // App_Type 0: the interface on physical levels, the only kind this component serves.
  static constexpr std::int32_t kEsBusAppType = 0;
  static constexpr std::int32_t kEsBusVirtualLevelAppType = 1;

  CLxExternal();

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;

  // The user ID and salvo list of "UID=<n>" and "SL=<n>" in the application parameters (1 and
  // 0 without them).
  struct AppParams {
    std::int32_t userId = 1;
    std::int32_t salvoList = 0;
  };
  static AppParams ParseAppParams(const std::string& text);

 private:
  // The steps after the log is open; the status Initialize answers.
  LxStatus InitializeApplication(IUnknown* poLxData, std::int32_t appId);
};

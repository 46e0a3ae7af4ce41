// CLxExternalProbelImpl: the class LxExternalProbelImpl. The master creates one object per
// configured Probel application and initialises it with the application's ID; the object reads
// its application and control point rows, starts the Probel engine on them and binds itself to
// the distributor as the engine's router interface.
#pragma once

#include "ExternalComponent.h"
#include "Interfaces/LXEXTERNALPROBELCOLib.h"

class CLxExternalProbelImpl final : public CLxExternalComponent {
 public:
  // The application type of a Probel application in the App table.
  static constexpr std::int32_t kProbelAppType = 1;

  CLxExternalProbelImpl();

  // ILxMajorComponentItf
  HRESULT Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) override;

 private:
  // The steps after the log is open; the status Initialize answers.
  LxStatus InitializeApplication(IUnknown* poLxData, std::int32_t appId, HRESULT* hr);
};

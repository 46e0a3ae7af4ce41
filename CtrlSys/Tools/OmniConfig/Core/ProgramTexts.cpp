#include "OmniConfig/Core/ProgramTexts.h"

#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::omniconfig {

ProgramTexts ReadProgramTexts() {
  const CModuleVersionInfo info;
  ProgramTexts texts;
  info.GetProductName(texts.productName);
  info.GetCompanyName(texts.companyName);
  info.GetFileVersion(texts.fileVersion);
  info.GetProductVersion(texts.productVersion);
  info.GetLegalCopyright(texts.legalNotice);
  return texts;
}

}  // namespace lx::omniconfig

/*
 * Copies five strings of the program's version information into a ProgramTexts and builds the
 * support text from such a copy. ReadProgramTexts must run first, or the support text shows
 * "Uninitialized" for the company and the product.
 */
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

std::string TechnicalSupportText(const ProgramTexts& texts) {
  // Each line ends in CR LF, the last one too.
  return texts.companyName + " technical support\r\n"
         "Telephone: +1 555 0100 (24 hours)\r\n"
         "E-mail: support@quorvex.example\r\n"
         "\r\n"
         "Before you call, please note\r\n"
         "the " + texts.productName + " version shown in the About box,\r\n"
         "the control card's software versions (Configuration view)\r\n"
         "and the message the tool showed.\r\n";
}

}  // namespace lx::omniconfig

// The generated headers: enumerator values and names, records, interfaces and coclass data.
#include <gtest/gtest.h>

#include <cstring>

#include "Interfaces/LXAGENTLib.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxCommon.h"
#include "Interfaces/LxLogFileServerObj.h"

namespace {

// The rows take numbers on both sides of each gap. 75, 76 and 105 lie between named numbers, 118
// follows the last name checked and -1 lies below zero, and for these five GetEnumName must return
// nullptr.
TEST(GeneratedTypes, StatusNamesFollowTheFixedNumbers) {
  struct Case {
    std::int32_t value;
    const char* name;  // nullptr: the number has no enumerator
  } cases[] = {
      {0, "sLxSuccess"},       {17, "sLxDoNotUseThisLxStatus1"}, {52, "sLxRetry"},
      {74, "sLxFailedRouterDll"}, {75, nullptr}, {76, nullptr}, {77, "sLxLocalLogFailed"},
      {104, "sLxDoNotUseThisLxStatus5"}, {105, nullptr}, {106, "sLxXptExcluded"},
      {117, "sLxNonCompatiblePortTypes"}, {118, nullptr}, {-1, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = GetEnumName(static_cast<LxStatus>(c.value));
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.value;
    } else {
      ASSERT_NE(name, nullptr) << c.value;
      EXPECT_STREQ(name, c.name) << c.value;
    }
  }
  // The numbers 0 to 117 are 118 values. Less the three gaps checked above, 75, 76 and 105, that
  // leaves 115 names, so adding or dropping an enumerator has to change this count too.
  EXPECT_EQ(std::size(kLxStatusNames), 115u);
}

TEST(GeneratedTypes, EnumeratorsKeepTheirValuesAndNames) {
  EXPECT_EQ(nesLxCritical, 5);
  // Zero names no severity, so a zeroed severity has no text, and a caller printing the name must
  // allow for nullptr.
  EXPECT_EQ(GetEnumName(static_cast<LxErrSeverity>(0)), nullptr);
  EXPECT_STREQ(GetEnumName(llmLxVerboseDebug), "llmLxVerboseDebug");
  EXPECT_STREQ(GetEnumName(lprLxPathLock), "lprLxPathLock");
  EXPECT_EQ(lprLxPathLock, 5);
  EXPECT_STREQ(GetEnumName(psLxGone), "psLxGone");
  EXPECT_EQ(sizeof(LxStatus), 4u);
}

TEST(GeneratedTypes, RecordsStartZeroAndCompareByValue) {
  // No initializer is given here, so the zeros checked below must come from the record's own
  // definition, down to the nested flags.
  LxDevTakeDataWithRtrID2 a;
  EXPECT_EQ(a.lRtrID, 0);
  EXPECT_EQ(a.oDevTakeData.eTakeMode, tmLxAutomatic);
  EXPECT_EQ(a.oDevTakeData.oTakeFlags.cReserved6, 0);
  LxDevTakeDataWithRtrID2 b = a;
  // 0x83 is 131, which does not fit a signed byte, and 131 - 256 gives the -125 expected below.
  // The change sits two records deep, so the comparison must reach the nested flags to see it.
  b.oDevTakeData.oTakeFlags.cReserved2 = static_cast<std::int8_t>(0x83);
  EXPECT_NE(a, b);
  EXPECT_EQ(b.oDevTakeData.oTakeFlags.cReserved2, -125);
  static_assert(sizeof(LxTakeFlags) == 8);
}

// A class implementing a generated interface answers it and its base through QueryInterface.
class Process : public ComObject<ILxProcessItf> {
 public:
  // Answers one fixed record, which the test below compares as a whole; a null pointer is refused
  // before anything is written.
  HRESULT GetProcessData(LxProcessData* data) override {
    if (data == nullptr) return E_POINTER;
    *data = {"host", 42, psLxOk};
    return S_OK;
  }
  HRESULT RegisterComponent(ILxComponent3Itf*) override { return S_OK; }
  HRESULT UnregisterComponent(ILxComponent3Itf*) override { return S_OK; }
  HRESULT GetComponents(std::int32_t*, std::vector<ComPtr<ILxComponent3Itf>>*) override { return E_NOTIMPL; }
};

TEST(GeneratedTypes, InterfacesCarryTheirIids) {
  EXPECT_EQ(GuidToString(ILxData::kIid), "{B148BBA6-9B69-504B-BDEA-86AFE5023339}");
  EXPECT_EQ(GuidToString(ILxAgent2Itf::kIid), "{EDA9ACFD-DAF9-5FDC-9378-6CEF659E6FAB}");
  ComPtr<ILxProcessItf> process = MakeComObject<Process>();
  ComPtr<ILxProcessItf> again;
  // The second pointer is obtained by asking the object itself, so the data read through it shows
  // that the answered interface reaches the Process implementation.
  ASSERT_EQ(process.As(again), S_OK);
  LxProcessData data;
  ASSERT_EQ(again->GetProcessData(&data), S_OK);
  EXPECT_EQ(data, (LxProcessData{"host", 42, psLxOk}));
  ComPtr<ILxComponent3Itf> none;
  // Process takes ILxComponent3Itf pointers as arguments but does not implement that interface, so
  // the request must be refused.
  EXPECT_EQ(process.As(none), E_NOINTERFACE);
}

TEST(GeneratedTypes, CoclassesDescribeTheirRegistration) {
  EXPECT_EQ(GuidToString(kLxDataClass.clsid), "{C4FCF117-4C3C-519F-9975-18097F6602B4}");
  EXPECT_STREQ(kLxDataClass.progId, "LxData.LxData.1");
  // This is the progId above without its closing ".1", the version part.
  EXPECT_STREQ(kLxDataClass.versionIndependentProgId, "LxData.LxData");
  EXPECT_STREQ(kLxAgentImplClass.server, "LxAgent");
  EXPECT_EQ(GuidToString(kLxLogFileServerClass.appId), "{0339FF1F-2EA6-53AF-AD42-8FD9CB33B57F}");
  EXPECT_EQ(GuidToString(LIBID_LXDBLib), "{407A67D5-3CC0-5C03-8DEF-D136567BCE75}");
}

}  // namespace

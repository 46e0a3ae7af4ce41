/*
 * Checks the lookup from an HRESULT to its symbolic name and message, then the macros that test a
 * code for success or wrap a Win32 error. A table drives the first part, and a code outside the
 * known set covers the fallback.
 */
#include <gtest/gtest.h>

#include "Platform/Com/HResult.h"

TEST(HResult, NamesAndTexts) {
  struct Case {
    HRESULT hr;
    const char* name;
    const char* text;
  };
  // The name can differ from the constant: HRESULT_SERVICE_ALREADY_RUNNING is reported under its
  // Win32 name.
  const Case cases[] = {
      {S_OK, "S_OK", "The operation completed successfully."},
      {E_FAIL, "E_FAIL", "Unspecified error"},
      {E_POINTER, "E_POINTER", "Invalid pointer"},
      {E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied."},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory resources are available to complete this operation."},
      {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
      {CO_E_SERVER_STOPPING, "CO_E_SERVER_STOPPING", "Object server is stopping when OLE service contacts it"},
      {HRESULT_SERVICE_ALREADY_RUNNING, "ERROR_SERVICE_ALREADY_RUNNING", "An instance of the service is already running."},
      {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE", "Cannot change thread mode after it is set."},
      {RPC_S_SERVER_UNAVAILABLE, "RPC_S_SERVER_UNAVAILABLE", "The RPC server is unavailable."},
      {MakeHResult(0x800A0BCD), "E_NOCURRENTRECORD",
       "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
       "record."},
  };
  for (const auto& c : cases) {
    ASSERT_NE(GetHResultName(c.hr), nullptr) << c.name;
    EXPECT_STREQ(GetHResultName(c.hr), c.name);
    EXPECT_EQ(GetHResultText(c.hr), c.text) << c.name;
  }
  // An unknown code has no name, so callers must expect null, yet its text still shows the code in
  // hexadecimal.
  EXPECT_EQ(GetHResultName(MakeHResult(0x80001234)), nullptr);
  EXPECT_EQ(GetHResultText(MakeHResult(0x80001234)), "Unknown error 0x80001234");
}

TEST(HResult, SuccessFailureAndWin32Mapping) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_UNEXPECTED));
  EXPECT_FALSE(FAILED(S_OK));
  // Win32 error 5 becomes 0x80070005.
  EXPECT_EQ(HRESULT_FROM_WIN32(5), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(87), E_INVALIDARG);
  // Zero must stay S_OK and not gain the failure bit.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

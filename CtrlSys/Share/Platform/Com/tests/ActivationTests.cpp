/*
 * Exercises COM activation by three routes: a class linked into the test program, a plug-in
 * library named in the registry, and a local server reached through an activator callback. ValueOf
 * creates an object and reduces the outcome to one number, which the tests compare with a known
 * value or an error code. The fixture gives the activation tests a temporary registry, so they
 * register and unregister what they need themselves. The last test stands apart and covers the
 * counting of apartment initialization.
 */
#include <gtest/gtest.h>

#include "Platform/Com/Activation.h"
#include "Platform/Com/tests/TestInterfaces.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace {

// Answers 7 until set otherwise, which tells its objects from the plug-in's, whose answer is 4000.
class CLinkedValue : public ComObject<ITestValue2> {
 public:
  HRESULT GetValue(long* value) override { return *value = m_value, S_OK; }
  HRESULT SetValue(long value) override { return m_value = value, S_OK; }

 private:
  long m_value = 7;
};

// The tests create this class without ever writing a registry entry for it.
LX_LINKED_CLASS(CLinkedValue, kClsidLinked, "LxComTests.LinkedValue.1");

constexpr CLSID kClsidMissing = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0BFFF}");
constexpr CLSID kClsidLocal = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0B003}");

const lx::ClassRegistration kPluginReg{kClsidPlugin, "PluginValue Class", "LxComTestPlugin.PluginValue.1",
                                       "LxComTestPlugin.PluginValue"};
// The last GUID is the AppID, which the local server test reads back from the registry.
const lx::ClassRegistration kLocalReg{kClsidLocal, "LocalValue Class", "LxComTests.LocalValue.1", "", "Both",
                                      lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0C003}")};

// Returns the object's value, or the failed HRESULT in its place. Failure codes are negative, so
// they cannot be mistaken for the positive values the test classes answer.
long ValueOf(CLSID clsid, DWORD ctx = CLSCTX_ALL) {
  ComPtr<ITestValue> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, ctx, ITestValue::kIid, object.PutVoid());
  if (FAILED(hr)) return hr;
  long value = 0;
  object->GetValue(&value);
  return value;
}

class Activation : public ::testing::Test {
 protected:
  // The activator set by a test captures that test's locals by reference, so it must not stay in
  // place once the test body has ended.
  ~Activation() override { lx::SetLocalServerActivator({}); }
  lx::testing::TempRegistry m_registry;
};

}  // namespace

TEST_F(Activation, CreatesLinkedClassesByClsidAndProgId) {
  EXPECT_EQ(ValueOf(kClsidLinked), 7);
  EXPECT_EQ(ValueOf(kClsidLinked, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);  // linked classes are in-process
  CLSID clsid{};
  // The lower-case spelling shows that ProgIDs are looked up without regard to case.
  ASSERT_EQ(CLSIDFromProgID("lxcomtests.linkedvalue.1", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsidLinked);
  std::string progId;
  ASSERT_EQ(ProgIDFromCLSID(kClsidLinked, &progId), S_OK);
  EXPECT_EQ(progId, "LxComTests.LinkedValue.1");

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kClsidLinked, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::kIid, factory.PutVoid()), S_OK);
  ComPtr<ITestValue2> object;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestValue2::kIid, object.PutVoid()), S_OK);
  ComPtr<IUnknown> aggregated;
  // Any non-null outer object asks for aggregation; the object just created serves as one, and the
  // factory refuses it.
  EXPECT_EQ(factory->CreateInstance(object.Get(), IUnknown::kIid, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  // LockServer moves a count that the test can read, so a lock and its unlock must bring it back
  // to 0.
  EXPECT_EQ(lx::GetServerLockCount(), 1);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(lx::GetServerLockCount(), 0);
}

TEST_F(Activation, LoadsRegisteredPlugins) {
  // Checked before registering, so that the success below is known to come from the registration.
  EXPECT_EQ(ValueOf(kClsidPlugin), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(lx::RegisterInprocClass(kPluginReg, LX_TEST_PLUGIN), S_OK);
  EXPECT_EQ(ValueOf(kClsidPlugin), kPluginValue);
  EXPECT_EQ(ValueOf(kClsidPlugin, CLSCTX_INPROC_SERVER), kPluginValue);

  CLSID clsid{};
  for (const char* progId : {"LxComTestPlugin.PluginValue.1", "LxComTestPlugin.PluginValue"}) {
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    EXPECT_EQ(clsid, kClsidPlugin);
  }
  auto clsidKey = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(kClsidPlugin));
  EXPECT_EQ(clsidKey.OpenSubKey("InprocServer32").ReadString(""), LX_TEST_PLUGIN);
  // The version-independent ProgID names the current versioned one in its CurVer key.
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "LxComTestPlugin.PluginValue\\CurVer").ReadString(""),
            "LxComTestPlugin.PluginValue.1");

  ASSERT_EQ(lx::UnregisterClass(kPluginReg), S_OK);
  EXPECT_EQ(ValueOf(kClsidPlugin), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID("LxComTestPlugin.PluginValue", &clsid), CO_E_CLASSSTRING);
  // A second removal finds nothing left and reports S_FALSE, which is still a success code.
  EXPECT_EQ(lx::UnregisterClass(kPluginReg), S_FALSE);
}

TEST_F(Activation, ReportsBrokenPluginRegistrations) {
  struct Case {
    const char* path;
    HRESULT expected;
  };
  std::string notAPlugin = (m_registry.Dir() / "HKLM.reg").string();  // exists, is not a shared object
  const Case cases[] = {
      {"/nonexistent/libNothing.so", CO_E_DLLNOTFOUND},
      {"libLxComTestPlugin.so", CO_E_DLLNOTFOUND},  // relative: never searched for
      {notAPlugin.c_str(), CO_E_DLLNOTFOUND},
  };
  // Each pass overwrites the same default value, so one CLSID serves all the paths.
  for (const auto& c : cases) {
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(kClsidMissing) + "\\InprocServer32")
                  .WriteString("", c.path),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueOf(kClsidMissing), c.expected) << c.path;
  }
  // A plug-in that does not serve the class it is registered for.
  ASSERT_EQ(lx::RegisterInprocClass({kClsidMissing, "x", "", ""}, LX_TEST_PLUGIN), S_OK);
  // Here the library does load, and the error differs both from a missing library and from an
  // unregistered class.
  EXPECT_EQ(ValueOf(kClsidMissing), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(Activation, LocalServersGoThroughTheActivator) {
  EXPECT_EQ(ValueOf(kClsidLocal), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(lx::RegisterLocalServerClass(kLocalReg, "/opt/quorvex/ardo/bin/LocalValue"), S_OK);
  EXPECT_EQ(ValueOf(kClsidLocal), CO_E_SERVER_EXEC_FAILURE);  // registered, but nothing can start it
  // The context limits the search: a class registered as a local server is not found when an
  // in-process one is asked for.
  EXPECT_EQ(ValueOf(kClsidLocal, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(kClsidLocal)).ReadString("AppID"),
            GuidToString(kLocalReg.appId));

  CLSID asked{};
  // Stands in for starting a server process: it notes the CLSID it was asked for and creates a
  // linked object here, hence the 7 expected below.
  lx::SetLocalServerActivator([&](REFCLSID clsid, REFIID riid, void** ppv) {
    asked = clsid;
    return lx::CreateComInstance<CLinkedValue>(nullptr, riid, ppv);
  });
  EXPECT_EQ(ValueOf(kClsidLocal, CLSCTX_LOCAL_SERVER), 7);
  EXPECT_EQ(asked, kClsidLocal);
  auto outer = MakeComObject<CLinkedValue>();
  ComPtr<IUnknown> object;
  // Aggregation is refused for a local server even with an activator in place.
  EXPECT_EQ(CoCreateInstance(kClsidLocal, outer->GetUnknown(), CLSCTX_LOCAL_SERVER, IUnknown::kIid, object.PutVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(lx::UnregisterClass(kLocalReg), S_OK);
  // Unregistering removes the AppID key as well as the class.
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\" + GuidToString(kLocalReg.appId)));
}

TEST_F(Activation, MissingClassesAndBadArguments) {
  EXPECT_EQ(ValueOf(kClsidMissing), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kClsidLinked, nullptr, CLSCTX_ALL, ITestValue::kIid, nullptr), E_POINTER);
  ComPtr<ITestOther> other;
  // The class exists but lacks the interface, which must not be reported as a missing class.
  EXPECT_EQ(CoCreateInstance(kClsidLinked, nullptr, CLSCTX_ALL, ITestOther::kIid, other.PutVoid()), E_NOINTERFACE);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID("No.Such.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  std::string progId;
  EXPECT_EQ(ProgIDFromCLSID(kClsidMissing, &progId), REGDB_E_CLASSNOTREG);
}

// S_FALSE counts as an initialization and needs its own CoUninitialize, while RPC_E_CHANGED_MODE
// does not. Two calls therefore balance the three attempts, and the thread can then enter the
// other model with S_OK.
TEST(Apartment, InitializationIsCountedPerThreadAndModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

// The router server program on a private bus: its registration switches, its start on demand,
// and the readiness answers of every method of its two classes before it is initialised.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Registry/RegistryKey.h"

namespace {

const std::string kProgram = LX_RTRSERVER_PROGRAM;

// The shell gets the arguments unquoted, so an argument with blanks must bring its own quotes. A
// result of 0 means that the program ran and exited with 0.
int RunProgram(const std::string& arguments) { return std::system(("'" + kProgram + "' " + arguments).c_str()); }

// A key that can't be opened for reading counts as missing, whatever the reason.
bool KeyExists(const std::string& path) { return static_cast<bool>(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, path, KEY_READ)); }

// The file from which the bus knows how to start the program on demand; the registration writes it
// and the unregistration removes it.
std::string ServiceFile() { return lx::bus::ServiceDirectory() + "/com.quorvex.LxRtrServerCO.service"; }

// One object for both kinds of registration, since it implements both sink interfaces. It leaves
// the status arguments alone, as the test only needs a valid sink to hand over and expects no
// event.
class Sink : public ComObject<ILxDevNotifySink2Itf, ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus*) override { return S_OK; }
  HRESULT DevNotifyDisconnect(LxStatus*) override { return S_OK; }
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>&, LxStatus*) override { return S_OK; }
  HRESULT RtrPortNotifyDisconnect(LxStatus*) override { return S_OK; }
};

// The interface type alone selects the IID. A failed query is recorded but doesn't stop the test,
// because a function with a return value can't use ASSERT; the caller then gets an empty pointer.
template <class I>
ComPtr<I> As(IUnknown* object) {
  ComPtr<I> itf;
  EXPECT_EQ(object->QueryInterface(I::kIid, itf.PutVoid()), S_OK);
  return itf;
}

// The bus is set up anew for each test, so each one registers the program itself before it uses
// it.
class LxRtrServerProcess : public ::testing::Test {
 protected:
  void SetUp() override { m_bus.SetUp(); }
  void TearDown() override { m_bus.TearDown(); }
  lx::bus::testing::BusTestEnvironment m_bus;
};

TEST_F(LxRtrServerProcess, RegistrationSwitchesWriteAndRemoveOneClsidPerClassAndTheAppId) {
  ASSERT_EQ(RunProgram("-RegServer"), 0);
  const std::string rtr = "CLSID\\" + GuidToString(CLSID_LxRtr);
  EXPECT_TRUE(KeyExists("CLSID\\" + GuidToString(CLSID_LxRtrServerImpl) + "\\LocalServer32"));
  EXPECT_TRUE(KeyExists(rtr + "\\LocalServer32"));
  CLSID byProgId{};
  // Fatal on failure, as the comparison below means nothing without a CLSID.
  ASSERT_EQ(CLSIDFromProgID("LxRtrServerCO.LxRtr", &byProgId), S_OK);
  EXPECT_EQ(byProgId, CLSID_LxRtr) << "the ProgID leads to the CLSID the class object answers to";
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\" + GuidToString(kLxRtrServerImplClass.appId), KEY_READ)
                .ReadString(""),
            std::optional<std::string>("LxRtrServerCO"));
  EXPECT_TRUE(KeyExists("AppID\\LxRtrServerCO"));
  EXPECT_TRUE(std::filesystem::exists(ServiceFile()));

  // The inner single quotes keep the shell from splitting the text, so the program gets it as one
  // argument.
  ASSERT_EQ(RunProgram("'/unregserver and more'"), 0);  // lower case, after a slash, text after a blank
  EXPECT_FALSE(KeyExists(rtr));
  EXPECT_FALSE(KeyExists("AppID\\LxRtrServerCO"));
  EXPECT_FALSE(std::filesystem::exists(ServiceFile()));
}

TEST_F(LxRtrServerProcess, StartedOnDemandEveryMethodAnswersNotInitialised) {
  ASSERT_EQ(RunProgram("/RegServer"), 0);
  ComPtr<ILxRtrServer6Itf> server;
  // No program is running yet: this call makes the bus start it, which works only after the
  // registration above.
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxRtrServer6Itf::kIid, server.PutVoid()), S_OK);
  LxStatus s = sLxSuccess;
  std::vector<LxStatus> statuses;
  // Starts at -1 so that the 0 expected later proves that the call wrote it.
  std::int32_t count = -1;
  std::vector<std::int32_t> ids;
  std::vector<LxLPRInfo> lpr;
  std::vector<LxDevDstXPTInfo> xpt;
  std::vector<LxDevDstXPTAndLPRInfo> xptLpr;
  // In these calls {{}} is a list of one default item, not an empty list, so the answer can't come
  // from there being nothing to do. The calls are kept as functions so that one loop checks them
  // all and names a failing one by its index.
  const std::vector<std::function<HRESULT()>> serverCalls = {
      [&] { return server->NotifyAll(&s); },
      [&] { return server->NotifyAllForSingleRtr(1, &s); },
      [&] { return server->GetActiveRtrs(&count, &ids, &s); },
      [&] { return server->SetDevLPR(1, {{}}, &statuses, &s); },
      [&] { return server->GetDevLPRInfo({{}}, &lpr, &s); },
      [&] { return server->SetPhysXPT(1, {{}}, &statuses, &s); },
      [&] { return server->SetPhysLPR(1, {{}}, &statuses, &s); },
      [&] { return server->GetPhysLPRInfo({{}}, &lpr, &s); },
      [&] { return server->TakeByMode(1, 33, {{}}, &statuses, &s); },
      [&] { return server->TakeByModeForDsts(1, {{33, {}}}, &statuses, &s); },
      [&] { return server->GetXPTForDsts({{}}, &xpt, &s); },
      [&] { return server->GetXPTAndLPRForDsts({{}}, &xptLpr, &s); },
      [&] { return server->GetPreviousXPTInfo({{}}, &xpt, &s); },
  };
  for (std::size_t i = 0; i < serverCalls.size(); ++i) {
    // Set back before each call; otherwise the sLxNotInitialized of the call before would hide a
    // method that writes no status.
    s = sLxSuccess;
    EXPECT_EQ(serverCalls[i](), S_OK) << "ILxRtrServer6Itf method " << i;
    EXPECT_EQ(s, sLxNotInitialized) << "ILxRtrServer6Itf method " << i;
  }
  EXPECT_EQ(count, 0);
  // These two have no status argument, so all they can show is that they return S_OK without
  // routers.
  EXPECT_EQ(server->NotifyDatabaseChange(), S_OK);
  EXPECT_EQ(server->BindVirtualRouterToPhysical(1, 2), S_OK);

  // The remaining interfaces are queried from the same server object, so they share its
  // uninitialised state.
  auto control = As<ILxRtrControl4Itf>(server.Get());
  std::vector<LxOutputXPT> outputs;
  std::vector<LxOutputXPTExtendedInfo2> extended;
  std::vector<LxGetLogicalSrcData3> logical;
  LxLPR inputLpr{};
  auto sink = MakeComObject<Sink>();
  auto devSource = As<ILxDevNotifySource2Itf>(server.Get());
  auto portSource = As<ILxRtrPortNotifySource4Itf>(server.Get());
  const std::vector<std::function<HRESULT()>> otherCalls = {
      [&] { return control->TakeByMode(1, {{}}, &statuses, &s); },
      [&] { return control->SetLPR(1, {{}}, &statuses, &s); },
      [&] { return control->GetLPRInfo({{}}, &lpr, &s); },
      [&] { return control->GetXPTForOutputs({{}}, &outputs, &s); },
      [&] { return control->GetXPTExtendedInfoForOutputs({{}}, &extended, &s); },
      [&] { return control->GetXPTsAndLPRForInput({}, &ids, &inputLpr, &s); },
      [&] { return control->SetLogicalSrcForInputs({{}}, &statuses, &s); },
      [&] { return control->GetLogicalSrcForInputs({{}}, &logical, &s); },
      [&] { return devSource->DevRegisterNotify(sink.Get(), {{}}, &s); },
      [&] { return devSource->DevUnregisterNotify(sink.Get(), {{}}, &s); },
      [&] { return devSource->DevCancelNotify(sink.Get(), &s); },
      [&] { return portSource->RtrPortRegisterNotify(sink.Get(), {{}}, &s); },
      [&] { return portSource->RtrPortUnregisterNotify(sink.Get(), {{}}, &s); },
      [&] { return portSource->RtrPortCancelNotify(sink.Get(), &s); },
  };
  for (std::size_t i = 0; i < otherCalls.size(); ++i) {
    s = sLxSuccess;
    EXPECT_EQ(otherCalls[i](), S_OK) << "control or notification method " << i;
    EXPECT_EQ(s, sLxNotInitialized) << "control or notification method " << i;
  }

  auto component = As<ILxComponent3Itf>(server.Get());
  std::vector<ComPtr<ILxComponent3Itf>> components;
  // Back to -1, as GetActiveRtrs has already left a 0 here.
  count = -1;
  EXPECT_EQ(component->GetComponentPtrs(&count, &components, &s), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s, sLxNotInitialized);
  EXPECT_EQ(component->GoStandby(&s), S_OK);
  // Not a matter of readiness: this refusal comes even before the server is initialised.
  EXPECT_EQ(s, sLxFeatureNotSupported);
  ComPtr<ILxComponent3Itf> peer;
  // Refused through the HRESULT, unlike the calls above, which return S_OK and put the refusal in
  // the status.
  EXPECT_EQ(component->GetPeerComponent(peer.Put(), &s), E_NOTIMPL);
  LxComponentData data{};
  EXPECT_EQ(component->GetComponentData(&data, &s), S_OK);
  // The component data can be read before the initialisation, and the health state is where a
  // caller sees that it is still to come.
  EXPECT_EQ(data.eHealthState, chsLxUninitialized);

  // Without a control database to build its routers from, the initialisation fails and may be
  // repeated; the server stays uninitialised.
  auto major = As<ILxMajorComponentItf>(server.Get());
  EXPECT_EQ(major->Initialize(nullptr, 0, &s), S_OK);
  EXPECT_EQ(s, sLxFailed);
  EXPECT_EQ(major->ShutdownPendingNotify(), S_OK);
  // Asks again because the status of the failed Initialize alone doesn't show that the server
  // stayed uninitialised.
  EXPECT_EQ(server->NotifyAll(&s), S_OK);
  EXPECT_EQ(s, sLxNotInitialized);

  ComPtr<ILxRtr4Itf> rtr;
  // Created directly from its class and not handed out by the server, so it stands for no router
  // until its own Initialize.
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtr, nullptr, CLSCTX_ALL, ILxRtr4Itf::kIid, rtr.PutVoid()), S_OK);
  std::int32_t id = -1;
  EXPECT_EQ(rtr->GetRtrID(&id, &s), S_OK);
  // The -1 was replaced: an uninitialised router reports the ID 0 along with the status.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(s, sLxNotInitialized);
  LxRtrObjStatus objStatus{};
  EXPECT_EQ(rtr->GetRtrObjStatus(&objStatus, &s), S_OK);
  EXPECT_EQ(s, sLxNotInitialized);
  EXPECT_EQ(As<ILxRtrControl4Itf>(rtr.Get())->TakeByMode(1, {{}}, &statuses, &s), S_OK);
  EXPECT_EQ(s, sLxNotInitialized);
  EXPECT_EQ(rtr->Initialize(5, &s), S_OK);
  // The server's initialisation failed and left it without routers, so there is no router 5 to
  // attach to.
  EXPECT_EQ(s, sLxInvalidRouter);

  // Accepted although Initialize never succeeded. It comes last because the program serves only
  // until it is shut down.
  EXPECT_EQ(major->Shutdown(), S_OK);
}

}  // namespace

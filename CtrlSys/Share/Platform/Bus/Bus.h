// The bus layer's entry points for programs: revoking exported objects, the local-server side of
// activation (class objects, /RegServer, the run loop) and where bus names and service files go.
// README.md in this folder describes how the pieces fit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Com/Activation.h"
#include "Platform/Com/CoClassInfo.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Com/WinTypes.h"

// Cuts every remote connection to the object: its exports are removed, the remote holds on it
// dropped, and later calls through remote proxies answer RPC_E_DISCONNECTED. S_OK also when the
// object was never exported. On return the bus keeps no pointer to the object, so one that counts
// no references of its own may be destroyed right after.
HRESULT CoDisconnectObject(IUnknown* pUnk, DWORD dwReserved);

namespace lx::bus {

// The well-known bus name of a program: the bus prefix, '.' and its file name without folder and
// extension ("/opt/quorvex/ardo/bin/LxRtrServerCO" -> "com.quorvex.LxRtrServerCO").
std::string BusNameForProgram(const std::string& programPath);
// Where the bus in use reads the service files of the programs it starts (and /RegServer writes
// them): LX_BUS_SERVICE_DIR when set (a <servicedir> of the bus's configuration), else for the
// private bus <install root>/share/dbus-1/services, for a session bus
// $XDG_DATA_HOME/dbus-1/services (~/.local/share by default), for the system bus
// /usr/share/dbus-1/system-services.
std::string ServiceDirectory();
// Writes the service file of the program `programPath` into `folder` (made when missing), under
// the bus name BusNameForProgram(programName), replacing what was there; as /RegServer writes it
// into ServiceDirectory(). E_FAIL when it cannot be written.
HRESULT WriteServiceFile(const std::string& folder, const std::string& programName, const std::string& programPath);

// Installs the local-server activator of CoCreateInstance (also done when any generated
// interface library is linked): the class's program comes from its LocalServer32 registration,
// is started through D-Bus activation when not running, and the object arrives as a proxy. A
// class whose class object this process has registered itself is created in the process: the
// caller gets the object, as from an in-process class.
void InstallActivator();
// The activator itself, for tests.
HRESULT ActivateLocalServer(REFCLSID clsid, REFIID iid, void** ppv);

// The number of remote holds the exporting side counts on the object (0 when not exported).
std::size_t RemoteHoldCount(IUnknown* p);

// Whether the process of a remote object has left the bus (its name has no owner any more):
// what tells a dead peer from one that was only slow or failed a call. False for an object of
// this process and while the bus cannot answer.
bool IsRemoteObjectGone(IUnknown* p);

// Holds the bus's activation of the programs (their names, as BusNameForProgram takes them) for
// every process of this account on the bus in use, until ReleaseActivation: a creation request
// for one of them reaches it only while it runs; one that would have the bus start it fails
// (CO_E_SERVER_EXEC_FAILURE). What a controller's stop needs: a late call to a component it has
// shut down must not start that component again. The list is kept beside the bus's socket, in
// the account's own folder (DirectLinkFolder), and outlives the process that wrote it. False
// when it cannot be written.
bool HoldActivation(const std::vector<std::string>& programs);
// After HoldActivation: waits until no creation request that read the list before it was written
// is still under way, so that every copy such a request had the bus start serves its bus name
// (or failed to start) and can be reached and shut down. The requests since start nothing. False
// when one is still waiting for its answer after `limit`, or the wait cannot be had.
bool AwaitStartsUnderWay(std::chrono::milliseconds limit);
void ReleaseActivation();
// Whether HoldActivation holds the program now.
bool IsActivationHeld(const std::string& programName);

// Whether the program's well-known bus name (BusNameForProgram) has an owner: the program runs
// and takes creation requests. Asking never starts it. Nullopt when the bus cannot answer.
std::optional<bool> IsProgramServing(const std::string& programName);

// Whether a failed call through the remote object `p` shows it gone for good: disconnected, or
// the server unavailable because its process has left the bus. A call that only timed out, or
// failed otherwise, tells nothing about the peer.
bool IsGoneAfterCall(HRESULT hr, IUnknown* p);

// One class served by a local server.
struct LocalServerClass {
  const lx::CoClassInfo* info;  // CLSID, ProgIDs, AppID
  std::string description;      // "LxData Class"
  CreateInstanceFn create;      // lx::CreateComInstance<CLxDataImpl>
};

// The life of a local server, as COM servers run it: register the class objects suspended,
// resume them (the bus name is taken; creation requests arrive from then on), run until
// PostQuit (or SIGTERM/SIGINT), revoke.
class LocalServer {
 public:
  LocalServer(std::string programName, std::vector<LocalServerClass> classes);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // "/RegServer" or "/UnregServer" among the arguments (the first such: the token after '-' or
  // '/', up to a blank and at most 100 characters, any case): writes or removes the class
  // registration, the application ID keys (AppID\{appid} named, AppID\<program file> naming it)
  // and the D-Bus service file, and answers the exit code; nullopt when neither is given.
  std::optional<int> HandleRegistrationArgs(int argc, char** argv);
  HRESULT RegisterClassObjects();
  // Takes the program's bus name; HRESULT_SERVICE_ALREADY_RUNNING when another instance has it.
  HRESULT ResumeClassObjects();
  // Removes the class objects. After a resume it also releases the bus name and ends the
  // process's bus runtime: calls in progress finish, exported objects are let go of, and every
  // later call through the bus answers RPC_E_DISCONNECTED. A server revokes once, at its end.
  void RevokeClassObjects();
  // Blocks until PostQuit or a termination signal.
  void RunUntilQuit();

  HRESULT Register(const std::string& programPath);
  HRESULT Unregister();

 private:
  std::string m_programName;
  std::vector<LocalServerClass> m_classes;
  bool m_resumed = false;
};

// Ends RunUntilQuit (the stand-in for posting WM_QUIT to the server's main thread).
void PostQuit();

// The exit code of a server started to serve that could not take its bus name (`resumed`, what
// ResumeClassObjects answered). A start by the bus's activation can race a start by the
// supervisor: an activated instance that finds its name already served by another has nothing
// to do and ends with success (saying so); any other failure, and any other start, fails.
int ExitCodeOfUnservedStart(HRESULT resumed);

// Direct links, for processes whose calls to each other are on a hot path. A process that offers
// them accepts direct connections from peers of the same user (the peer's credentials and the unique
// bus name it claims checked); one that uses them makes such a connection to every peer it calls
// that offers them, on its first call, and again on a call after the link was lost. Calls and
// references between two linked processes, in both directions, then go over the link; the bus
// stays for everything else, and everything behaves as through the bus (a peer that dies fails
// the calls waiting on it at once with RPC_S_SERVER_UNAVAILABLE). Kept across a reconnection to
// the bus. OfferDirectLinks answers E_FAIL when no socket can be made (calls then go through the
// bus).
HRESULT OfferDirectLinks();
void UseDirectLinks();
// The number of direct links this process has now, and of the calls it has sent over links.
std::size_t DirectLinkCount();
std::uint64_t DirectLinkCallCount();

// For tests that give each case a bus of its own: ends this process's bus life as its exit
// would (see the runtime's shut-down) and forgets its connection, so that the next use connects
// to the bus LX_BUS_ADDRESS names then. Proxies still held answer RPC_E_DISCONNECTED.
void EndBusConnectionForTest();

// Everything a local server's main does: registration arguments, or register, resume, run,
// revoke. Answers the process's exit code.
int RunLocalServer(int argc, char** argv, const std::string& programName, std::vector<LocalServerClass> classes);

}  // namespace lx::bus

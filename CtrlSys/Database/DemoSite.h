// The demo site: both catalogs built from the schema scripts and filled with a small but real
// configuration (a virtual router and one on the system's own Ethernet protocol, a video and two
// audio levels, two tielines from the video level to the first audio level, 32 sources and 32
// destinations, categories, users, a salvo, system parameters).
// The run command and the tests of every subsystem start from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Db/Db.h"

namespace lx::demo {

enum class Catalog { Control, ErrorMsgs };

// The schema script of a catalog for a back end (SQLite or PostgreSQL): its tables and procedures.
const std::string& SchemaScript(db::Backend backend, Catalog catalog);

// What the logins may do on a PostgreSQL catalog `catalog`, and no more, granted anew (what
// was granted before taken back): LxDataRdr reads the tables, LxSa reads and writes their rows.
// Neither may make a trigger, a reference or any other object there: the superuser makes and
// migrates the catalogs, and what a login made on a table it writes would run as the superuser.
std::string PostgreSqlLoginGrants(const std::string& catalog);

// The catalogs' names as connection strings give them.
inline constexpr const char* kControlCatalog = "control";
inline constexpr const char* kErrorMsgsCatalog = "ErrorMsgs";
// The TCP port of the demo's Probel SW-P-08 interface (its control point's setup text), served
// to controllers on this host.
inline constexpr int kDemoProbelPort = 10008;
// Its application (App_ID): its log is "ExternalInterface_2.log".
inline constexpr int kDemoProbelApp = 2;
// The S-Bus interface's application (App_ID) for the demo's R80.
inline constexpr int kDemoSBusApp = 3;
// The demo's tally expander: its panel record and the control point whose address it has
// (127.0.0.1; the device's port is 5050).
inline constexpr int kDemoTallyExpanderPanel = 3;
// The demo's 4702 desk panel (single destination DST01, sources SRC01-SRC08, the DEMO salvo).
inline constexpr int kDemo4702Panel = 4702;
// The demo's 4707 desk panel (its file: sources 1-10 feed DST01, salvo DEMO, lock and menu, and
// functions on the keys its set-up menu saves (20) and steps the illumination with (81, 115)).
inline constexpr int kDemo4707Panel = 4707;
// The demo's 4708 desk panel (its file: DST01 and DST02 on the first two cells of its
// multi-destination list, sources SRC01-SRC08, the keypad, presets, salvo list, menu and lock).
inline constexpr int kDemo4708Panel = 4708;
// The demo's one-press desk panels, a 4704 and a 4706: DST01 and DST02 at buttons 0 and 1, SRC01
// to SRC08 at 8 to 15, previous and free source at 16 and 17, the DEMO salvo at 18, the 4706's
// panel lock at 19; DST01 is their XY destination.
inline constexpr int kDemo4704Panel = 4704;
inline constexpr int kDemo4706Panel = 4706;
inline constexpr int kDemoTallyExpanderControlPoint = 6;
// The demo's 4742 desk panel, stacking master of one 4746 expansion panel (stacking position 1,
// its buttons the master's 36 to 81; the 4746 names the 4742 its master, and carries SRC17 to
// SRC24, DST03, DST04 and its own take, lock, salvo, level assign, info, menu and level keys):
// panel records and the path records of their files.
inline constexpr int kDemo4742Panel = 4742;
inline constexpr int kDemo4746Expansion = 4746;
// The demo's 4701 desk panel: its panel record (and the path record of its configuration file).
inline constexpr int kDemo4701Panel = 4701;
// The demo's 4703 desk panel: its panel record and the path record of its configuration file.
inline constexpr int kDemoPanel4703 = 4703;
// The demo's 4709 desk panel: its panel record and the path record of its configuration file.
inline constexpr int kDemoPanel4709 = 4709;
// The demo's graphic desk panels, a 4749 (XY on DST01) and a 4754 (multi-destination on DST01 to
// DST04): their panel records and the path records of their configuration files.
inline constexpr int kDemoPanel4749 = 4749;
inline constexpr int kDemoPanel4754 = 4754;
inline constexpr int kDemoPanel4760 = 4760;
// The demo's 4740 label panel: its panel record and the path record of its configuration file.
inline constexpr int kDemoPanel4740 = 4740;
// The demo's 4741 label panel: its panel record and the path record of its configuration file.
inline constexpr int kDemoPanel4741 = 4741;
// The demo's 4747 desk panel (XY on DST01): its panel record and the path record of its file.
inline constexpr int kDemoPanel4747 = 4747;
// The demo's 4748 desk panel (XY on DST01, on its own): its panel record and its file's path record.
inline constexpr int kDemoPanel4748 = 4748;
// The demo's 4749 in its server behaviour (XY on DST01) and its two 4748 client panels, whose
// three groups stand for DST02-DST04 and DST05-DST07: their panel records and the path records of
// their files.
inline constexpr int kDemoServer4749 = 4750;
inline constexpr int kDemoClient4748A = 4751;
inline constexpr int kDemoClient4748B = 4752;
// The demo's 4749 in its 4709 behaviour (XY on DST01): its panel record and its file's path record.
inline constexpr int kDemoMode4709Panel = 4753;
// The ES-Bus interface's application (App_ID; its log is "extitf_4.log") and the COM port of its
// serial line (the registry's SerialPorts key maps it to a device).
inline constexpr int kDemoEsBusApp = 4;
inline constexpr int kDemoEsBusComPort = 20;
// Its control point is numbered past those that tests add to the demo site for routers of their own.
inline constexpr int kDemoEsBusControlPoint = 40;

// Fills an empty control catalog with the demo configuration.
HRESULT FillDemoConfiguration(db::Connection& control, std::string* error);

// Fills an empty control catalog with a configuration of its own.
using ControlFill = std::function<HRESULT(db::Connection& control, std::string* error)>;

// Creates "<dbDir>/control.db" and "<dbDir>/ErrorMsgs.db" (the folder is made when missing) and
// fills them, each catalog in one transaction (a fill starts none of its own). Fails, changing
// nothing, when either file exists already.
HRESULT BuildSqliteSite(const std::string& dbDir, std::string* error);
// The same with the control catalog filled by `fill` instead of the demo configuration.
HRESULT BuildSqliteSite(const std::string& dbDir, const ControlFill& fill, std::string* error);

// Creates both catalogs on a PostgreSQL server through its superuser, the read-only login
// LxDataRdr and the administration login LxSa with the given passwords, and fills them.
struct Logins {
  std::string readerPassword;
  std::string adminPassword;
};
HRESULT BuildPostgreSqlSite(const db::ConnectTarget& superuser, const Logins& logins, std::string* error);

// A self-contained site in one folder:
//   <site>/install      the install root: etc/HKLM.reg (the registry), db/control.db,
//                       db/ErrorMsgs.db, usersys/live/DEMO.sal (the demo salvo's file),
//                       usersys/live/panels/desk1.cfg and desk2.cfg (panels 1 and 2),
//                       usersys/live/panels/tally1.cfg (the tally expander, panel 3),
//                       tb16.cfg and tb32.cfg (the remote panels), desk4701.cfg and the other
//                       desk<model>.cfg (the text-display desk panels, panel <model>)
//                       snmp/lxRouters.csv (the SNMP agents' store: the router list)
//   <site>/userlocal    the user-local root
// Pointing LX_REGISTRY_DIR at <site>/install/etc, or LX_INSTALL_ROOT at <site>/install, gives
// the whole configuration: the registry names both roots, the controller number and the
// databases. Fails, changing nothing, when the site holds a registry or catalogs already.
HRESULT BuildDemoSite(const std::string& siteDir, std::string* error);
// A site laid out as the demo's whose control catalog `fill` fills (no demo salvo's file).
HRESULT BuildSite(const std::string& siteDir, const ControlFill& fill, std::string* error);
std::string SiteInstallRoot(const std::string& siteDir);
std::string SiteUserLocalRoot(const std::string& siteDir);

// The LXEP router emulator's level arguments (groups of six numbers) for the site's Ethernet
// router: its levels as the site configures them, the tielines' arrivals among the inputs.
std::vector<std::string> EthernetRouterEmulatorLevels();

// The UDP ports of the demo's panel server: panels send to the first, it answers from the second.
inline constexpr std::uint16_t kDemoPanelReceivePort = 10814;
inline constexpr std::uint16_t kDemoPanelSendPort = 10813;

// The demo's SNMP agents run without root, so the trap port is an unprivileged one (162
// otherwise); managers ask on `kDemoSnmpPort`. The router-frame subagent's router
// list (in `kDemoSnmpStoreFolder` under the install root) names one frame at 127.0.0.1, whose
// control card the run command stands in for with a scripted one on `kDemoFrameCardPort`.
inline constexpr std::uint16_t kDemoSnmpPort = 7700;
inline constexpr std::uint16_t kDemoTrapPort = 10162;
inline constexpr std::uint16_t kDemoFrameCardPort = 15194;
inline constexpr const char* kDemoSnmpStoreFolder = "snmp";

// Writes the configuration files of the demo's panels and tally expander under the install root.
HRESULT WritePanelConfigFiles(const std::string& installRoot, std::string* error);
// Those files and the DEMO salvo's file, which the panels' salvo buttons and inputs run.
HRESULT WritePanelSiteFiles(const std::string& installRoot, std::string* error);

// The demo's remote panels: a TB16 (SRC01-08, DST01-08, DST01 current) and a TB32 (SRC01-16,
// DST01-16, DST09 current), each with level, lock and DEMO salvo buttons after them. Their panel
// IDs are also the IDs of their configuration files' paths.
inline constexpr int kDemoTB16Panel = 16;
inline constexpr int kDemoTB32Panel = 32;
// Every file of the demo site under an install root: the DEMO salvo, the status display and the
// client configuration, and the panels' configuration files.
HRESULT WriteDemoSiteFiles(const std::string& installRoot, std::string* error);

// The lines of the demo salvo's file, as the salvo recorders write them (each ends in "\n").
const std::vector<std::string>& DemoSalvoLines();

}  // namespace lx::demo

#include "Database/DemoSite.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Database/SchemaScripts.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegFile.h"
#include "Platform/Registry/Registry.h"
#include "Utilities/Salvo/SalvoWriter.h"

namespace lx::demo {
namespace {

using db::Connection;
using Row = std::vector<Variant>;

constexpr int kSources = 32;
constexpr int kDestinations = 32;
constexpr int kFirstDestination = 33;  // device IDs: sources 1..32, destinations 33..64
constexpr int kBlack = 32;             // the last source is the levels' free source
// The digit suffixes "0" to "9" (IDs 10 to 19): a category's devices carry no suffixes of their
// own, so their descriptors are their index numbers, which these spell.
constexpr int kFirstDigitSuffix = 10;
constexpr const char* kSalvoFile = "usersys/live/DEMO.sal";  // under the install root
// The operator client's configuration for every workstation (the GUI table's DEFAULT row): all
// four pages, the categories, the demo salvo and a local one, a destination list and the default
// destination DST01.
constexpr const char* kClientConfigFile = "usersys/live/DEFAULT.300";
// The router-frame subagent's router list (in its store folder): one frame, its card on this host.
constexpr const char* kRouterListFile = "lxRouters.csv";
constexpr const char* kRouterList = "Demo,Frame 1,127.0.0.1,0\nFATval,2\n";
// Where the SNMP agents read their settings.
constexpr const char* kSnmpSettingsKey = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";
constexpr const char* kClientConfig =
    "FILE_TYPE KC5300\r\nVERSION 1.0\r\n"
    "PANEL_ACCESS_ENTRY X-Y TRUE\r\nPANEL_ACCESS_ENTRY MULTI_DEST FALSE\r\n"
    "PANEL_ACCESS_ENTRY SALVO FALSE\r\nPANEL_ACCESS_ENTRY USER_CATEGORY_CONFIG FALSE\r\n"
    "CATEGORY_INDEX_ENTRY 1 SRC 1\r\nCATEGORY_INDEX_ENTRY 2 SRC 2\r\nCATEGORY_INDEX_ENTRY 3 DST 3\r\n"
    "CATEGORY_INDEX_ENTRY 4 DST 4\r\nCATEGORY_INDEX_ENTRY 5 BOTH -2\r\n"
    "SYSTEM_SALVO_INDEX_ENTRY 1 1\r\nLOCAL_SALVO_INDEX_ENTRY 2 STUDIO\r\n"
    "MULTI_DEST_LIMIT 8\r\nMULTI_DEST_INDEX_ENTRY 1 33 X TRUE\r\nMULTI_DEST_INDEX_ENTRY 2 34 X TRUE\r\n"
    "MULTI_DEST_INDEX_ENTRY 3 35 X TRUE\r\nMULTI_DEST_INDEX_ENTRY 4 36 X TRUE\r\n"
    "USER_INDEX_ENTRY 1 CLEAR 0\r\nUSER_INDEX_ENTRY 2 DEF_STATE 0\r\nUSER_INDEX_ENTRY 3 PREV_SRC 0\r\n"
    "BUTTON_ACCESS_ENTRY SRC_LOCK\r\nBUTTON_ACCESS_ENTRY DST_LOCK\r\nBUTTON_ACCESS_ENTRY DST_PROTECT\r\n"
    "BUTTON_ACCESS_ENTRY PRESET_RELEASE\r\nBUTTON_ACCESS_ENTRY HOLD\r\nBUTTON_ACCESS_ENTRY CLEAR_PRESETS\r\n"
    "DEFAULT_DST 33\r\n";
// The configuration files of the demo's panels 1 and 2, under the install root.
constexpr const char* kPanelConfigFiles[] = {"usersys/live/panels/desk1.cfg", "usersys/live/panels/desk2.cfg"};
// The demo's remote panels TB16 and TB32 (records kDemoTB16Panel and kDemoTB32Panel).
constexpr const char* kTB16ConfigFile = "usersys/live/panels/tb16.cfg";
constexpr const char* kTB32ConfigFile = "usersys/live/panels/tb32.cfg";
// The demo's 4705 desk panel (panel and path 4705, user OPERATOR): page 1 takes SRC01-SRC08 to
// DST01 (keys 0-7) and to DST02 (keys 8-15); the page keys, the DEMO salvo, reverse, previous
// source, default state, the panel lock and the menu on its last keys.
constexpr int kDemo4705Panel = 4705;
constexpr const char* kDemo4705File = "usersys/live/panels/desk4705.cfg";
std::string Demo4705Lines() {
  std::string text = "DEVICE_TYPE\tLX4705\nPANEL_CONFIG\tARDO_4702_MULTI_DEST\t33\tX\tX\tRELEASE_MODE_NORMAL\n"
                     "PAGE_NAME\t1\tDEMO\n";
  const auto button = [&text](const char* function, int index, const std::string& values) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            values + "\n";
  };
  for (int n = 1; n <= 8; ++n) {
    button("SOURCE", n - 1, std::to_string(n) + "\t0\t33\t0");
    button("SOURCE", n + 7, std::to_string(n) + "\t0\t34\t0");
  }
  const std::pair<const char*, int> keys[] = {{"PAGE_UP", 16}, {"SALVO", 30},    {"REVERSE", 31},    {"PREVIOUS_SOURCE", 32},
                                              {"DEFAULT_STATE", 33}, {"PAGE_DOWN", 35}, {"PANEL_LOCK", 36}, {"MENU", 37}};
  for (const auto& [function, index] : keys) button(function, index, index == 30 ? "1\t0\t0\t0" : "0\t0\t0\t0");
  return text;
}
// The status display file that every computer's status client shows, under the install root.
constexpr const char* kStatusDisplayFile = "usersys/live/DEFAULT.390";
// The demo's tally expander (panel 3): a device on this host at control point 6. Its input 1
// runs the DEMO salvo; output 1 is lit while SRC01 feeds DST01's video, output 2 while input 1 is on.
constexpr const char* k4704PanelFile = "usersys/live/panels/desk4704.cfg";
constexpr const char* k4706PanelFile = "usersys/live/panels/desk4706.cfg";
// The demo's one-press desk panels: DST01 (the XY destination) and DST02 at buttons 0 and 1,
// SRC01 to SRC08 at 8 to 15, previous and free source at 16 and 17, the DEMO salvo at 18.
std::string OnePressPanelLines(const std::string& model, int modelValue) {
  std::string text = "DEVICE_TYPE\t" + model + "\n" + model + "\t" + std::to_string(modelValue) +
                     "\n"
                     "PANEL_CONFIG\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\n"
                     "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t0\t33\t0\t0\t0\n"
                     "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t1\t34\t0\t0\t0\n";
  for (int source = 1; source <= 8; ++source) {
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t" + std::to_string(7 + source) + "\t" +
            std::to_string(source) + "\t0\t0\t0\n";
  }
  return text +
         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PREVIOUS_SOURCE\t16\t0\t0\t0\t0\n"
         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_FREE_SOURCE\t17\t0\t0\t0\t0\n"
         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t18\t1\t0\t0\t0\n";
}
constexpr const char* kTallyExpanderFile = "usersys/live/panels/tally1.cfg";
// The 4702 desk: SRC01-SRC08 on buttons 0-7 for DST01, the three levels on 8-10, the DEMO salvo
// on 11, hold, default state, none/all, lock and protect, the menu on 20 and the panel lock on 21.
constexpr int kDemo4702Path = 4702;
constexpr const char* kDemo4702File = "usersys/live/panels/desk4702.cfg";
constexpr const char* kDemo4702Lines =
    "DEVICE_TYPE\tLX4702\nLX4702\t1\n"
    "PANEL_CONFIG\tARDO_4702_SINGLE_DEST\t33\tARDO_4702_NODEST\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t0\t1\t9\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t1\t2\t10\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t2\t3\t11\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t3\t4\t12\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t4\t5\t13\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t5\t6\t14\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t6\t7\t15\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t7\t8\t16\t33\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t8\t1\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t9\t2\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t10\t3\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t11\t1\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_HOLD_PRESET\t12\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEFAULT_STATE\t13\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_NONE_ALL\t14\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t15\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_PROTECT\t16\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_MENU\t20\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t21\t0\t0\t0\t0\n";
constexpr const char* kTallyExpanderLines =
    "FILE_TYPE\tLXTALLYEXP\nVERSION\t1.0\nCONTROL_POINT\t6\nINPUT_OFF_ON\t65\t1\n"
    "OUTPUT_RULE\t1\tROUTE 1 1 33 1\nOUTPUT_RULE\t2\tINPUT 1\n";
// The demo's 4701 desk panel: SRC01-SRC04 and DST01-DST04 on buttons, a category button (CAM on the
// source side, MON on the destination side), the DEMO salvo on the salvo page, and the first four destinations
// on its multi-destination list. Buttons 0-7 are the selection buttons beside the screen.
constexpr const char* k4701File = "usersys/live/panels/desk4701.cfg";
constexpr const char* k4701Lines =
    "DEVICE_TYPE\tLX4701\nLX4701\t1\n"
    "PANEL_CONFIG\tARDO_4701_NORMAL\t-1\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t0\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t1\t1\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t2\t2\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t3\t3\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t4\t4\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t5\t5\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t6\t6\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SELECTION\t7\t7\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t8\t1\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t9\t2\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t10\t3\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t11\t4\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t12\t33\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t13\t34\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t14\t35\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t15\t36\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t16\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_MENU\t17\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t18\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_INFO\t19\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CLEAR\t20\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t21\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t22\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_UP\t23\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_DOWN\t24\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEFAULT_STATE\t25\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_XY_MD_MODE\t26\t0\t0\t0\t0\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t27\t1\t3\t0\t1\n"
    "SALVO_INDEX_ENTRY\t1\t1\nLOCAL_SALVO_PLACEHOLDER\t2\tMY SALVO\nMULTI_DEST_LIMIT\t16\n"
    "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tFALSE\nMULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tFALSE\n"
    "MULTI_DEST_INDEX_ENTRY\t3\t35\tTRUE\tFALSE\nMULTI_DEST_INDEX_ENTRY\t4\t36\tTRUE\tFALSE\n";

// The demo's 4703 desk panel: XY on DST01, sources SRC01-SRC08 and DST01/DST02 on buttons, the
// categories CAM (sources) and MON (destinations), the three levels, and the demo salvo list.
constexpr const char* kPanel4703File = "usersys/live/panels/desk4703.cfg";
constexpr const char* kPanel4703Lines =
    "DEVICE_TYPE\tLX4703\n"
    "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t0\t1\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t1\t2\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t2\t3\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t3\t4\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t4\t5\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t5\t6\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t6\t7\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t7\t8\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t8\t33\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t9\t34\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t10\t1\t3\t0\t-1\t1\t3\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t11\t2\t4\t0\t-1\t2\t4\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t12\t1\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t13\t2\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t14\t3\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_UP\t15\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE_MODE\t16\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_MODE\t17\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t18\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t19\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_MENU\t20\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CLEAR\t21\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t22\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t23\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_PROTECT\t24\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PREVIOUS_SOURCE\t25\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_FREE_SOURCE\t26\t0\t0\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PAGE_DOWN\t34\t0\t0\t0\t0\t0\t0\n"
    "SALVO_LIST\t1\n";

// The demo's 4709 desk panel: XY on DST01, sources SRC01-SRC08 and DST01/DST02 on buttons, the
// category CAM, level selection, the take options and the demo salvo list.
constexpr const char* kPanel4709File = "usersys/live/panels/desk4709.cfg";
std::string Panel4709Lines() {
  std::string text = "DEVICE_TYPE\tLX4709\n";
  auto button = [&](const char* function, int index, const char* parameters) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            parameters + "\n";
  };
  for (int n = 0; n < 8; ++n) button("SOURCE", n, (std::to_string(n + 1) + "\t0\t0\t0").c_str());
  button("DESTINATION", 8, "33\t0\t0\t0");
  button("DESTINATION", 9, "34\t0\t0\t0");
  button("CATEGORY", 10, "1\t3\t0\t-1");
  const char* functions[] = {"LEVEL_MODE", "DEST_MODE", "REVERSE", "BROADCAST", "CHOP", "PAGE_UP",
                             "SOURCE_MODE", "SALVO", "TAKE", "PAGE_DOWN", "MENU", "CLEAR",
                             "PANEL_LOCK", "DEST_LOCK", "DEST_PROTECT", "PREVIOUS_SOURCE", "FREE_SOURCE"};
  int index = 11;
  for (const char* function : functions) button(function, index++, "0\t0\t0\t0");
  return text + "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
                "SALVO_LIST\t1\n";
}

// The demo's graphic desk panels, one page each. The 4749 routes XY on DST01: sources SRC01-SRC08
// at 0-7, DST01/DST02 at 8/9, three level selections, the CAM list at 13, the DEMO salvo at 14,
// the take options and keys at 15-27 (TAKE 26). The 4754 starts in multi-destination operation on
// DST01-DST04: the same sources and destinations, the list's selections at 10-13, then XY/MD
// mode 18, TAKE 19, the DEMO salvo 20, panel lock 21 and menu 22. The 4747 routes XY on DST01: the
// same sources, destinations and selections, then XY/MD mode 18, TAKE 19, the DEMO salvo 20,
// panel lock 21, menu 22, hold 23, the CAM list 24 (its back button is button 0), info 25 and
// level assign 26. The 4748 routes XY on DST01 with the same buttons up to hold 23, then level
// assign 24. Both have a key of no function at 16, the set-up menu's EXIT, so that their menu can
// be left.
constexpr const char* kPanel4749File = "usersys/live/panels/desk4749.cfg";
constexpr const char* kPanel4747File = "usersys/live/panels/desk4747.cfg";
constexpr const char* kPanel4748File = "usersys/live/panels/desk4748.cfg";
constexpr const char* kPanel4754File = "usersys/live/panels/desk4754.cfg";
// The demo's 4760 mixer panel: mixer 1 at 127.0.0.1, its channels 0 to 3 on DST01-DST04 (video),
// the sources of CAM and VTR on its category page.
constexpr const char* kPanel4760File = "usersys/live/panels/mixer4760.cfg";
std::string GraphicPanelLines(const char* deviceType, const std::vector<const char*>& functions, int firstFunction,
                              int selections) {
  std::string text = std::string("DEVICE_TYPE\t") + deviceType + "\nPAGE_NAME\t1\tMAIN\n";
  auto button = [&](const char* function, int index, const std::string& parameters) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            parameters + "\n";
  };
  for (int n = 0; n < 8; ++n) button("SOURCE", n, std::to_string(n + 1) + "\t0\t0\t0");
  button("DESTINATION", 8, std::to_string(kFirstDestination) + "\t0\t0\t0");
  button("DESTINATION", 9, std::to_string(kFirstDestination + 1) + "\t0\t0\t0");
  for (int n = 0; n < selections; ++n) button("SELECTION", 10 + n, std::to_string(n) + "\t0\t0\t0");
  int index = firstFunction;
  for (const char* function : functions) {
    const std::string parameters = std::string(function) == "SALVO" ? "1\t0\t0\t0"
                                   : std::string(function) == "CATEGORY" ? "1\t0\t0\t0"
                                                                          : "0\t0\t0\t0";
    button(function, index++, parameters);
  }
  for (int slot = 1; slot <= 4; ++slot) {
    text += "MULTI_DEST_INDEX_ENTRY\t" + std::to_string(slot) + "\t" + std::to_string(kFirstDestination + slot - 1) +
            "\tTRUE\tTRUE\n";
  }
  return text + "DEFAULT_DST\t" + std::to_string(kFirstDestination) + "\t0\n";
}
std::string Panel4749Lines() {
  return GraphicPanelLines("LX4749",
                           {"CATEGORY", "SALVO", "HOLD_PRESET", "BROADCAST", "REVERSE", "CHOP", "XY_MD_MODE",
                            "CLEAR_PRESET", "MENU", "PANEL_LOCK", "DEST_LOCK", "DEST_PROTECT", "PREVIOUS_SOURCE",
                            "TAKE", "DEFAULT_STATE"},
                           13, 3) +
         "PANEL_CONFIG\tARDO_4701_XY_MODE\n";
}
// The demo's 4749 server: SRC01-SRC08 at 0-7, DST01 at 8, ASSIGN at 24, TAKE ALL at 25, TAKE
// at 26 and MENU at 27 on its own buttons, Set-Ups 0 (DAY) and 3 (EVENING) named in its menu; its
// clients 4751 and 4752 follow in its button array. Each client's group g (its buttons 9g to
// 9g + 8) has SRC0(5+g) on its first button, TAKE on its second and DEST LOCK on its third.
constexpr const char* kServer4749File = "usersys/live/panels/server4749.cfg";
constexpr const char* kClient4748Files[] = {"usersys/live/panels/client4751.cfg", "usersys/live/panels/client4752.cfg"};
std::string Server4749Lines() {
  std::string text = "DEVICE_TYPE\tLX4749\nPANEL_BEHAVIOR_MODEL\tPANEL_SERVER_MODE\nPAGE_NAME\t1\tSERVER\n";
  auto button = [&](const char* function, int index, int device) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            std::to_string(device) + "\t0\t0\t0\n";
  };
  for (int n = 0; n < 8; ++n) button("SOURCE", n, n + 1);
  button("DESTINATION", 8, kFirstDestination);
  button("ASSIGN", 24, 0);
  button("TAKE_ALL", 25, 0);
  button("TAKE", 26, 0);
  button("MENU", 27, 0);
  return text + "DEFAULT_DST\t" + std::to_string(kFirstDestination) + "\t0\nMULTI_DEST_LIMIT\t96\n" +
         "SET_UP_NAME\t0\tDAY\nSET_UP_NAME\t3\tEVENING\n" +
         "LX4748_CLIENT_PANEL\t" + std::to_string(kDemoClient4748A) + "\nLX4748_CLIENT_PANEL\t" +
         std::to_string(kDemoClient4748B) + "\n";
}
std::string Client4748Lines(int client) {
  const int first = kFirstDestination + 1 + 3 * client;
  std::string text = "DEVICE_TYPE\tLX4748\nPANEL_BEHAVIOR_MODEL\tPANEL_CLIENT_MODE\nLX4748_SUBPANEL\t" +
                     std::to_string(kDemoServer4749) + "\nDEFAULT_DESTS_IDS\t" + std::to_string(first) + "\t" +
                     std::to_string(first + 1) + "\t" + std::to_string(first + 2) + "\nPAGE_NAME\t1\tCLIENT\n";
  for (int group = 0; group < 3; ++group) {
    const std::string index = std::to_string(9 * group);
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t" + index + "\t" + std::to_string(5 + group) + "\t0\t0\t0\n";
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t" + std::to_string(9 * group + 1) + "\t0\t0\t0\t0\n";
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t" + std::to_string(9 * group + 2) + "\t0\t0\t0\t0\n";
  }
  return text;
}
// The demo's 4749 in its 4709 behaviour, XY on DST01: the CAM (source side) and MON (destination
// side) category key at 0, the digit suffixes 1 to 8 at 1-8, SRC02 at 9, then CLEAR 10, TAKE 11,
// the side key 12, page up 13 and down 14, the salvo list (DEMO) 15, the level state 16, panel
// lock 17, MENU 18 and DEST LOCK 19; its menu offers the panel-ID change.
constexpr const char* kMode4709File = "usersys/live/panels/mode4709.cfg";
std::string Mode4709Lines() {
  std::string text = "DEVICE_TYPE\tLX4749\nPANEL_BEHAVIOR_MODEL\tPANEL_4709_MODE\nUSER_PROGRAM\tTRUE\nPAGE_NAME\t1\tMAIN\n";
  auto button = [&](const char* function, int index, const std::string& parameters) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            parameters + "\n";
  };
  button("CATEGORY", 0, "1\t3\t0\t0");
  for (int digit = 1; digit <= 8; ++digit) button("CATEGORY", digit, "0\t0\t0\t" + std::to_string(kFirstDigitSuffix + digit));
  button("SOURCE", 9, "2\t0\t0\t0");
  const char* functions[] = {"CLEAR", "TAKE", "SRC_DST_MODE", "PAGE_UP", "PAGE_DOWN", "SALVO",
                             "LEVEL_MODE", "PANEL_LOCK", "MENU", "DEST_LOCK"};
  int index = 10;
  for (const char* function : functions) button(function, index++, "0\t0\t0\t0");
  return text + "DEFAULT_DST\t" + std::to_string(kFirstDestination) + "\t0\nSALVO_LIST\t1\n";
}
constexpr const char* kMenuExitKey = "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_USERDEFINED\t16\t0\t0\t0\t0\n";
std::string Panel4747Lines() {
  return GraphicPanelLines("LX4747",
                           {"XY_MD_MODE", "TAKE", "SALVO", "PANEL_LOCK", "MENU", "HOLD_PRESET", "CATEGORY", "INFO",
                            "LEVEL_ASSIGN"},
                           18,
                           4) +
         // Its list's take and next-page buttons act only where a button is configured.
         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_USERDEFINED\t28\t0\t0\t0\t0\n"
         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_USERDEFINED\t29\t0\t0\t0\t0\n" + kMenuExitKey +
         "PANEL_CONFIG\tARDO_4701_XY_MODE\n";
}
std::string Panel4748Lines() {
  return GraphicPanelLines("LX4748", {"XY_MD_MODE", "TAKE", "SALVO", "PANEL_LOCK", "MENU", "HOLD_PRESET", "LEVEL_ASSIGN"},
                           18, 4) +
         kMenuExitKey + "PANEL_CONFIG\tARDO_4701_XY_MODE\n";
}
std::string Panel4754Lines() {
  return GraphicPanelLines("LX4754", {"XY_MD_MODE", "TAKE", "SALVO", "PANEL_LOCK", "MENU", "HOLD_PRESET"}, 18, 4);
}

// The demo's 4740 label panel: XY on DST01. Page 1: SRC01-SRC08 (green) at buttons 0 to 7, DST01
// and DST02 (amber) at 8 and 9, TAKE (red) at 10, then dest lock, the DEMO salvo, menu, panel
// lock, XY-MD mode, info, clear, default state, a navigation to page 2, the three level
// selections at 20 to 22 and the preset keys; page 2: SRC09-SRC16 at 0 to 7, BACK at 20, and
// LEVELS CONTRACT and LEVEL EXPANDER at 21 and 22.
constexpr const char* kPanel4740File = "usersys/live/panels/desk4740.cfg";
std::string Panel4740Lines() {
  std::string text = "DEVICE_TYPE\tLX4740\nPANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPAGE_NAME\t1\tHOME\n";
  auto button = [&](const char* function, int index, const std::string& parameters) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            parameters + "\n";
  };
  for (int n = 0; n < 8; ++n) button("SOURCE", n, std::to_string(n + 1) + "\t0\t0\t1");
  button("DESTINATION", 8, "33\t0\t0\t3");
  button("DESTINATION", 9, "34\t0\t0\t3");
  button("TAKE", 10, "0\t0\t0\t7");
  const char* functions[] = {"DEST_LOCK", "SALVO", "MENU", "PANEL_LOCK", "XY_MD_MODE", "INFO",
                             "CLEAR", "DEFAULT_STATE", "NAVIGATE"};
  int index = 11;
  for (const char* function : functions) {
    const bool salvo = std::string(function) == "SALVO";
    const bool navigate = std::string(function) == "NAVIGATE";
    button(function, index++, salvo ? "1\t0\t0\t0" : (navigate ? "2\t0\t0\t0" : "0\t0\t0\t0"));
  }
  for (int slot = 0; slot < 3; ++slot) button("SELECTION", 20 + slot, std::to_string(slot) + "\t0\t0\t9");
  const char* presets[] = {"PREVIOUS_SOURCE", "FREE_SOURCE", "BROADCAST", "CHOP", "REVERSE", "HOLD_PRESET",
                           "SAVE_PRESET"};
  index = 23;
  for (const char* function : presets) button(function, index++, "0\t0\t0\t0");
  text += "PAGE_NAME\t2\tMORE\n";
  for (int n = 0; n < 8; ++n) button("SOURCE", n, std::to_string(n + 9) + "\t0\t0\t1");
  button("BACK", 20, "0\t0\t0\t0");
  button("LEVELS_CONTRACT", 21, "0\t0\t0\t0");
  button("LEVEL_EXPANDER", 22, "0\t0\t0\t0");
  return text;
}

// The demo's 4741 label panel: XY on DST01. Page 1: SRC01-SRC08 (green) at buttons 0 to 7, DST01
// and DST02 (amber) at 8 and 9, TAKE (red) at 10, dest lock, the DEMO salvo, menu, panel lock,
// XY-MD mode, the first level's selection and clear at 11 to 17.
constexpr const char* kPanel4741File = "usersys/live/panels/desk4741.cfg";
std::string Panel4741Lines() {
  std::string text = "DEVICE_TYPE\tLX4741\nPANEL_CONFIG\tARDO_4701_XY_MODE\nPANEL_BEHAVIOR_MODE\tLCD_XY_MD_MODE\n"
                     "DEFAULT_DST\t33\t0\nPAGE_NAME\t1\tHOME\n";
  auto button = [&](const char* function, int index, const std::string& parameters) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            parameters + "\n";
  };
  for (int n = 0; n < 8; ++n) button("SOURCE", n, std::to_string(n + 1) + "\t0\t0\t1");
  button("DESTINATION", 8, "33\t0\t0\t3");
  button("DESTINATION", 9, "34\t0\t0\t3");
  button("TAKE", 10, "0\t0\t0\t7");
  button("DEST_LOCK", 11, "0\t0\t0\t0");
  button("SALVO", 12, "1\t0\t0\t0");
  button("MENU", 13, "0\t0\t0\t0");
  button("PANEL_LOCK", 14, "0\t0\t0\t0");
  button("XY_MD_MODE", 15, "0\t0\t0\t0");
  button("SELECTION", 16, "0\t0\t0\t9");
  button("CLEAR", 17, "0\t0\t0\t0");
  return text;
}

// The 4707 desk panel: single destination DST01 (its screen shows the three levels), sources
// SRC01 to SRC10 on buttons 0 to 9, the DEMO salvo on button 19, previous source on 20, then menu,
// lock, info, preview, take and default state, and page up and down on 81 and 115. The set-up
// menu takes only keys that have a function: it saves on 20 and steps the illumination on 81 and
// 115.
constexpr const char* k4707File = "usersys/live/panels/desk4707.cfg";
constexpr int k4707Path = kDemo4707Panel;
std::string Panel4707Lines() {
  std::string text = "DEVICE_TYPE\tLX4707\nLX4707\t1\n"
                     "PANEL_CONFIG\tARDO_4702_SINGLE_DEST\t33\tX\tY\tRELEASE_MODE_NORMAL\n"
                     "EIGHT_LEVEL_MAP\t1\t2\t3\t0\t0\t0\t0\t0\n";
  auto button = [&](const char* function, int index, int parameter) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            std::to_string(parameter) + "\t0\t33\t0\n";
  };
  for (int n = 0; n < 10; ++n) button("SOURCE", n, n + 1);
  button("SALVO", 19, 1);
  button("PREVIOUS_SOURCE", 20, 0);
  button("MENU", 22, 0);
  button("PANEL_LOCK", 23, 0);
  button("INFO", 24, 0);
  button("SRC_PREVIEW", 25, 0);
  button("TAKE", 26, 0);
  button("DEFAULT_STATE", 33, 0);
  button("PAGE_UP", 81, 0);
  button("PAGE_DOWN", 115, 0);
  return text;
}

// The 4742 desk panel, stacking master of the 4746 at position 1, in XY mode on DST01. Page 1:
// SRC01 to SRC08 at buttons 0 to 7, take 8, XY/MD mode 9, the CAM list 10, DST01 and DST02 at 12
// and 13, page 2 at 14, the DEMO salvo 15, menu 17, panel lock 18, default state 19, chop 20,
// info 21, hold 22, the level buttons 24 to 26, BACK 35. Page 2: SRC09 to SRC16 at 0 to 7, BACK
// 35. The 4746's page 1: SRC17 to SRC24 at its buttons 0 to 7, DST03 and DST04 at 8 and 9, take
// 10, panel lock 11, the DEMO salvo 12, level assign 13, info 14, menu 15 and the level buttons
// 16 to 18; it is the 4742's expansion and hands it its presses.
constexpr const char* k4742File = "usersys/live/panels/desk4742.cfg";
constexpr const char* k4746File = "usersys/live/panels/desk4746.cfg";
std::vector<Row> DigitSuffixes() {
  std::vector<Row> rows;
  for (int digit = 0; digit <= 9; ++digit) rows.push_back({kFirstDigitSuffix + digit, std::to_string(digit)});
  return rows;
}

std::string LabelPanelButton(const char* function, int index, int p1 = 0, int p2 = 0, int p3 = 0, int colour = 0) {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         std::to_string(p1) + "\t" + std::to_string(p2) + "\t" + std::to_string(p3) + "\t" +
         std::to_string(colour) + "\n";
}
std::string Panel4742Lines() {
  std::string text = "DEVICE_TYPE\tLX4742\nPANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\n"
                     "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n"
                     "MULTI_DEST_LIMIT\t8\nMULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"
                     "MULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n"
                     "LX4746_SUBPANEL\t1\t" + std::to_string(kDemo4746Expansion) + "\nPAGE_NAME\t1\tMAIN\n";
  for (int n = 0; n < 8; ++n) text += LabelPanelButton("SOURCE", n, n + 1, 0, 0, 1);
  text += LabelPanelButton("TAKE", 8) + LabelPanelButton("XY_MD_MODE", 9) +
          LabelPanelButton("CATEGORY", 10, 1, 0, -1, 5) + LabelPanelButton("DESTINATION", 12, kFirstDestination, 0, 0, 3) +
          LabelPanelButton("DESTINATION", 13, kFirstDestination + 1, 0, 0, 3) + LabelPanelButton("NAVIGATE", 14, 2) +
          LabelPanelButton("SALVO", 15, 1) + LabelPanelButton("MENU", 17) + LabelPanelButton("PANEL_LOCK", 18) +
          LabelPanelButton("DEFAULT_STATE", 19) + LabelPanelButton("CHOP", 20) + LabelPanelButton("INFO", 21) +
          LabelPanelButton("HOLD_PRESET", 22) + LabelPanelButton("CATEGORY", 23, 0, 3, 3, 3);
  for (int slot = 0; slot < 3; ++slot) text += LabelPanelButton("SELECTION", 24 + slot, slot);
  text += LabelPanelButton("BACK", 35) + "PAGE_NAME\t2\tMORE\n";
  for (int n = 0; n < 8; ++n) text += LabelPanelButton("SOURCE", n, n + 9, 0, 0, 9);
  // Page 3: a MON destination named by its number, the digits 1 to 9 and 0 on buttons 0 to 9.
  text += LabelPanelButton("BACK", 35) + "PAGE_NAME\t3\tNAMES\n";
  for (int key = 0; key < 10; ++key) text += LabelPanelButton("CATEGORY", key, 0, 0, kFirstDigitSuffix + (key + 1) % 10);
  return text + LabelPanelButton("CLEAR", 10) + LabelPanelButton("BACK", 35);
}
std::string Panel4746Lines() {
  std::string text = "DEVICE_TYPE\tLX4746\nPANEL_BEHAVIOR_MODEL\tSTACKING_EXPANSION_MODE\nLX4742_MASTER_PANEL\t" +
                     std::to_string(kDemo4742Panel) + "\nPAGE_NAME\t1\tEXPANSION\n";
  for (int n = 0; n < 8; ++n) text += LabelPanelButton("SOURCE", n, n + 17, 0, 0, 5);
  text += LabelPanelButton("DESTINATION", 8, kFirstDestination + 2, 0, 0, 3) +
          LabelPanelButton("DESTINATION", 9, kFirstDestination + 3, 0, 0, 3) + LabelPanelButton("TAKE", 10) +
          LabelPanelButton("PANEL_LOCK", 11) + LabelPanelButton("SALVO", 12, 1) + LabelPanelButton("LEVEL_ASSIGN", 13) +
          LabelPanelButton("INFO", 14) + LabelPanelButton("MENU", 15);
  for (int slot = 0; slot < 3; ++slot) text += LabelPanelButton("SELECTION", 16 + slot, slot);
  return text;
}

// The 4708 desk panel in multi-destination mode: cells 0-15 (the selection buttons), sources
// SRC01-SRC08 at 16-23, the function keys from 24 on and the keypad keys (category buttons
// keyed 1 to 10; key 1 is CAM or MON, key 2 VTR or TX).
constexpr const char* k4708File = "usersys/live/panels/desk4708.cfg";
std::string Panel4708Lines() {
  std::string text =
      "DEVICE_TYPE\tLX4708\n"
      "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_MD_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_NORMAL\n"
      "MULTI_DEST_LIMIT\t16\n"
      "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"
      "MULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n"
      "CONTINUOUS_SCROLLING\tFALSE\n"
      "SALVO_INDEX_ENTRY\t1\t1\n";
  auto button = [&](const char* function, int index, int first, int second = 0, int key = 0) {
    text += std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
            std::to_string(first) + "\t" + std::to_string(second) + "\t0\t" + std::to_string(key) + "\t0\t0\n";
  };
  for (int cell = 0; cell < 16; ++cell) button("SELECTION", cell, cell);
  for (int n = 0; n < 8; ++n) button("SOURCE", 16 + n, n + 1);
  const std::pair<const char*, int> keys[] = {{"GANGTAKE", 24},  {"SAVE_PRESET", 25},  {"LOAD_PRESET", 26},
                                              {"MENU", 27},      {"SALVO", 28},        {"PANEL_LOCK", 29},
                                              {"DEFAULT_STATE", 30}, {"XY_MD_MODE", 31}, {"SRC_DST_MODE", 32},
                                              {"PAGE_DOWN", 33}, {"PAGE_UP", 34},      {"CLEAR", 38},
                                              {"SOURCE_MODE", 39}, {"DEST_MODE", 40},  {"CLEAR_PRESET", 44},
                                              {"HOLD_PRESET", 45}, {"TAKE", 46},       {"REVERSE", 50},
                                              {"BROADCAST", 51}, {"CHOP", 52},         {"FREE_SOURCE", 53},
                                              {"PREVIOUS_SOURCE", 55}, {"DEST_LOCK", 56}, {"DEST_PROTECT", 57}};
  for (const auto& [function, index] : keys) button(function, index, 0);
  const int keypad[] = {35, 36, 37, 41, 42, 43, 47, 48, 49, 54};
  for (int key = 1; key <= 10; ++key) {
    button("CATEGORY", keypad[key - 1], key == 1 ? 1 : key == 2 ? 2 : 0, key == 1 ? 3 : key == 2 ? 4 : 0, key);
  }
  return text;
}

enum : int { kVideo = 1, kAudio1 = 2, kAudio2 = 3 };         // virtual levels
enum : int { kVirtualRouter = 1, kEthernetRouter = 2 };      // routers
enum : int { kProtocolVirtual = 5, kProtocolLxep = 7 };      // RouterControl_Protocol
constexpr int kTielines = 2;
constexpr int kFirstTielinePort = 33;  // on both ends, past the devices' ports
constexpr int kFirstTielinePath = 101;
enum : int { kTielineDownstream = 1, kTielineUpstream = 2 };  // Tieline2PortBinding_Direction
enum : int { kVideoLevel = 1, kAudio1Level = 2 };             // physical levels the tielines join

std::string Panel4760Lines() {
  std::string text = "DEVICE_TYPE\tLX4760\nIP_ADDRESS\t127.0.0.1\nMIXER_NUMBER\t1\nCATEGORY_LIST_ENTRY\t1\t1\n"
                     "CATEGORY_LIST_ENTRY\t2\t2\n";
  for (int channel = 0; channel < 4; ++channel) {
    text += "MIXER_INPUT_DEVICE\t" + std::to_string(channel) + "\t" + std::to_string(kFirstDestination + channel) +
            "\t" + std::to_string(kVideo) + "\n";
  }
  return text;
}

std::string Numbered(const char* prefix, int n) {
  return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

class Filler {
 public:
  Filler(Connection& c, std::string* error) : m_c(c), m_error(error) {}

  // Inserts rows into a table, each a full row in column order.
  bool Insert(const std::string& table, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      std::string sql = "INSERT INTO " + table + " VALUES (";
      for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
      if (FAILED(m_hr = m_c.Execute(sql + ")", row, m_error))) {
        *m_error = table + ": " + *m_error;
        return false;
      }
    }
    return true;
  }
  HRESULT Result() const { return m_hr; }

 private:
  Connection& m_c;
  std::string* m_error;
  HRESULT m_hr = S_OK;
};

// A file's path under the install root as the database holds it: Windows form, rooted in the
// install tree.
std::string PathInDatabase(const char* file) {
  std::string path = "\\quorvex\\ardo\\";
  for (const char* c = file; *c; ++c) path += *c == '/' ? '\\' : *c;
  return path;
}

std::string SalvoPathInDatabase() { return PathInDatabase(kSalvoFile); }

// The physical levels, ports from 1. The video level has the tielines' upstream ends past its
// destinations, the first audio level their downstream ends past its sources.
struct LevelShape {
  int id, router, number;
  const char* name;
  int inputs, outputs;
};
constexpr LevelShape kLevels[] = {
    {1, kVirtualRouter, 1, "VIDEO", kSources, kFirstTielinePort + kTielines - 1},
    {2, kEthernetRouter, 1, "AUDIO1", kFirstTielinePort + kTielines - 1, kDestinations},
    {3, kEthernetRouter, 2, "AUDIO2", kSources, kDestinations},
};
constexpr int kSignalType = 1;

std::vector<Row> PhysLevels() {
  // ID, router, number, name, input start/end, output start/end, input protect/lock, output
  // protect/lock (1 = kept in the server), shared control, chop interval, signal type, virtual
  // crosspoints, their default input, coherent, coherent delay.
  std::vector<Row> rows;
  for (const LevelShape& l : kLevels) {
    rows.push_back(Row{l.id, l.router, l.number, l.name, 1, l.inputs, 1, l.outputs, 1, 1, 1, 1, 0, 0, kSignalType, 0, 0, 0, 0});
  }
  return rows;
}

// Tielines from the virtual router's video level to the Ethernet router's first audio level,
// each with a stored path of its own (the first one cheaper).
bool AddTielines(Filler& f) {
  std::vector<Row> tielines, ports, signals, paths, details;
  for (int t = 1; t <= kTielines; ++t) {
    const int port = kFirstTielinePort + t - 1;
    tielines.push_back({t, "VIDEO-AUD1 " + std::to_string(t)});
    ports.push_back({2 * t - 1, t, kVideoLevel, port, kTielineUpstream});
    ports.push_back({2 * t, t, kAudio1Level, port, kTielineDownstream});
    signals.push_back({2 * t - 1, 1});
    signals.push_back({2 * t, 1});
    const int path = kFirstTielinePath + t - 1;
    paths.push_back({path, kVideoLevel, 1, kAudio1Level, 1, 1, t});
    // Path, segment index, level, input port, output port, input tieline, output tieline, signal type.
    details.push_back({path, 1, kVideoLevel, 0, port, 0, t, 1});
    details.push_back({path, 2, kAudio1Level, port, 0, t, 0, 1});
  }
  return f.Insert("Tieline2", tielines) && f.Insert("Tieline2PortBinding", ports) &&
         f.Insert("Tieline2SignalBinding", signals) && f.Insert("Tieline2Path", paths) &&
         f.Insert("Tieline2PathDetail", details);
}

std::vector<Row> Devices() {
  std::vector<Row> rows;
  for (int n = 1; n <= kSources; ++n) {
    rows.push_back({n, n == kBlack ? std::string("BLACK") : Numbered("SRC", n), "Source " + std::to_string(n), 1});
  }
  for (int n = 1; n <= kDestinations; ++n) {
    // The last four destinations carry video only (level set 2).
    rows.push_back({kFirstDestination + n - 1, Numbered("DST", n), "Destination " + std::to_string(n),
                    n > kDestinations - 4 ? 2 : 1});
  }
  return rows;
}

std::vector<Row> PhysConns() {
  std::vector<Row> rows;
  int id = 1;
  for (int n = 1; n <= kSources; ++n) {
    for (int level : {kVideo, kAudio1, kAudio2}) rows.push_back({id++, "", n, level, 1, n});
  }
  for (int n = 1; n <= kDestinations; ++n) {
    const int device = kFirstDestination + n - 1;
    for (int level : {kVideo, kAudio1, kAudio2}) {
      if (level == kVideo || n <= kDestinations - 4) rows.push_back({id++, "", device, level, 2, n});
    }
  }
  return rows;
}

std::vector<Row> CategoryDetails() {
  std::vector<Row> rows;
  auto add = [&rows](int category, int firstDevice, int count) {
    for (int i = 0; i < count; ++i) {
      rows.push_back({category, firstDevice + i, i + 1, 0, 0, 0, 0, 0, 0, 0, 0});
    }
  };
  add(1, 1, 8);                       // CAM: sources 1-8
  add(2, 9, 8);                       // VTR: sources 9-16
  add(3, kFirstDestination, 16);      // MON: destinations 1-16
  add(4, kFirstDestination + 16, 16); // TX: destinations 17-32
  return rows;
}

}  // namespace

HRESULT FillDemoConfiguration(Connection& c, std::string* error) {
  Filler f(c, error);
  const Variant none = Variant::Null();
  bool ok =
      f.Insert("Host", {{1, GetComputerName(), "", 3}}) &&
      f.Insert("ControlPoint", {{1, 1, "", "Virtual router"}, {2, 1, "E,127.0.0.1", "Router emulator on LXEP"},
                                {3, 1, "N,127.0.0.1", "Native-protocol peer on this host"},
                                {4, 1, "E,127.0.0.1,SSID=7", "R80 router controller on this host"},
                                {5, 1, "E,127.0.0.1:" + std::to_string(kDemoProbelPort) + " !P8", "Probel SW-P-08"},
                                {kDemoTallyExpanderControlPoint, 1, "E,127.0.0.1", "Tally expander on this host"},
                                {kDemoEsBusControlPoint, 1, "S," + std::to_string(kDemoEsBusComPort) + ",38400,N81",
                                 "ES-Bus controller"}}) &&
      // The native-protocol interface's application (type 8), serving a peer on this host on the
      // three levels.
      f.Insert("App", {{1, "QVX_NP", 3, 8, "L={1,2,3}", 0, 0, 5},
                       // The Probel interface's application (type 1): SW-P-08 on TCP from this
                       // host, on the three levels.
                       {kDemoProbelApp, "PROBEL", 5, 1, "OFFSET=1 LS={1,2,3}", 1, 0, 3},
                       // The S-Bus interface's R80 on this host: the video level as Sony level 1.
                       // Its type is one the master starts no component for.
                       {kDemoSBusApp, "SonyROT16", 4, 11, "LS={1} N=4", 0, 0, 5},
                       // The ES-Bus interface (type 0) on a serial line; procedure 1 runs the
                       // demo salvo (salvo list 1).
                       {kDemoEsBusApp, "ESBUS", kDemoEsBusControlPoint, 0, "UID=2,SL=1", 1, 0, 3}}) &&
      f.Insert("Router", {{kVirtualRouter, "VIRTUAL"}, {kEthernetRouter, "LXEP"}}) &&
      f.Insert("RouterControl", {{kVirtualRouter, 1, kProtocolVirtual, "", 1}, {kEthernetRouter, 2, kProtocolLxep, "", 1}}) &&
      f.Insert("PhysLevel", PhysLevels()) && AddTielines(f) &&
      f.Insert("VirtualLevel", {{kVideo, "VIDEO"}, {kAudio1, "AUD1"}, {kAudio2, "AUD2"}}) &&
      f.Insert("VirtualLevelSignalBinding", {{kVideo, 1}, {kAudio1, 1}, {kAudio2, 1}}) &&
      f.Insert("LevelSet", {{1, "STANDARD"}, {2, "VIDEO ONLY"}}) &&
      f.Insert("LevelSetDetail", {{1, kVideo, 1, 1, kBlack}, {1, kAudio1, 2, 2, kBlack},
                                  {1, kAudio2, 3, 3, kBlack}, {2, kVideo, 1, 1, kBlack}}) &&
      f.Insert("Device", Devices()) &&
      f.Insert("PhysConn", PhysConns()) &&
      f.Insert("Suffix", DigitSuffixes()) &&
      f.Insert("Category", {{1, "CAM"}, {2, "VTR"}, {3, "MON"}, {4, "TX"}}) &&
      f.Insert("CategoryDetail", CategoryDetails()) &&
      f.Insert("LxUser", {{1, "ADMIN"}, {2, "OPERATOR"}}) &&
      f.Insert("Path", {{1, SalvoPathInDatabase(), 0},
                        {2, PathInDatabase(kClientConfigFile), 0},
                        {3, PathInDatabase(kPanelConfigFiles[0]), 2},
                        {4, PathInDatabase(kPanelConfigFiles[1]), 2},
                        {5, PathInDatabase(kStatusDisplayFile), 0},
                        {6, PathInDatabase(kTallyExpanderFile), 6},
                        {kDemoTB16Panel, PathInDatabase(kTB16ConfigFile), 2},
                        {kDemoTB32Panel, PathInDatabase(kTB32ConfigFile), 2},
                        {kDemo4701Panel, PathInDatabase(k4701File), 2},
                        {kDemoPanel4703, PathInDatabase(kPanel4703File), 2},
                        {kDemoPanel4709, PathInDatabase(kPanel4709File), 2},
                        {kDemoPanel4749, PathInDatabase(kPanel4749File), 2},
                        {kDemoPanel4754, PathInDatabase(kPanel4754File), 2},
                        {kDemoPanel4760, PathInDatabase(kPanel4760File), 2},
                        {kDemoPanel4740, PathInDatabase(kPanel4740File), 2},
                        {kDemoPanel4741, PathInDatabase(kPanel4741File), 2},
                        {kDemoPanel4747, PathInDatabase(kPanel4747File), 2},
                        {kDemoPanel4748, PathInDatabase(kPanel4748File), 2},
                        {kDemoServer4749, PathInDatabase(kServer4749File), 2},
                        {kDemoClient4748A, PathInDatabase(kClient4748Files[0]), 2},
                        {kDemoClient4748B, PathInDatabase(kClient4748Files[1]), 2},
                        {kDemoMode4709Panel, PathInDatabase(kMode4709File), 2},
                        {kDemo4705Panel, PathInDatabase(kDemo4705File), 2},
                        {kDemo4702Path, PathInDatabase(kDemo4702File), 2},
                        {k4707Path, PathInDatabase(k4707File), 2},
                        {kDemo4708Panel, PathInDatabase(k4708File), 2},
                        {kDemo4704Panel, PathInDatabase(k4704PanelFile), 2},
                        {kDemo4706Panel, PathInDatabase(k4706PanelFile), 2},
                        {kDemo4742Panel, PathInDatabase(k4742File), 2},
                        {kDemo4746Expansion, PathInDatabase(k4746File), 2}}) &&
      f.Insert("Panel", {{1, "DESK 1", 1, 0, 3, "Demo panel 1"},
                         {2, "DESK 2", 2, 0, 4, "Demo panel 2"},
                         {kDemoTallyExpanderPanel, "TALLY 1", 2, 0, 6, "Demo tally expander"},
                         {kDemoTB16Panel, "REMOTE 16", 2, 0, kDemoTB16Panel, "Demo TB16 remote panel"},
                         {kDemoTB32Panel, "REMOTE 32", 2, 0, kDemoTB32Panel, "Demo TB32 remote panel"},
                         {kDemo4701Panel, "DESK 4701", 2, 0, kDemo4701Panel, "Demo 4701 desk panel"},
                         {kDemoPanel4703, "DESK 4703", 2, 0, kDemoPanel4703, "Demo 4703 panel"},
                         {kDemoPanel4709, "DESK 4709", 2, 0, kDemoPanel4709, "Demo 4709 panel"},
                         {kDemoPanel4749, "DESK 4749", 2, 0, kDemoPanel4749, "Demo 4749 panel"},
                         {kDemoPanel4754, "DESK 4754", 2, 0, kDemoPanel4754, "Demo 4754 panel"},
                         {kDemoPanel4760, "MIXER 4760", 2, 0, kDemoPanel4760, "Demo 4760 mixer panel"},
                         {kDemoPanel4740, "DESK 4740", 2, 0, kDemoPanel4740, "Demo 4740 label panel"},
                         {kDemoPanel4741, "DESK 4741", 2, 0, kDemoPanel4741, "Demo 4741 label panel"},
                         {kDemoPanel4747, "DESK 4747", 2, 0, kDemoPanel4747, "Demo 4747 panel"},
                         {kDemoPanel4748, "DESK 4748", 2, 0, kDemoPanel4748, "Demo 4748 panel"},
                         {kDemoServer4749, "SERVER 4749", 2, 0, kDemoServer4749, "Demo 4749 server panel"},
                         {kDemoClient4748A, "CLIENT 4751", 2, 0, kDemoClient4748A, "Demo 4748 client of the 4749 server"},
                         {kDemoClient4748B, "CLIENT 4752", 2, 0, kDemoClient4748B, "Demo 4748 client of the 4749 server"},
                         {kDemoMode4709Panel, "MODE 4709", 2, 0, kDemoMode4709Panel, "Demo 4749 in its 4709 behaviour"},
                         {kDemo4705Panel, "DESK 4705", 2, 0, kDemo4705Panel, "Demo 4705 desk panel"},
                         {kDemo4702Panel, "DESK 4702", 2, 0, kDemo4702Path, "Demo 4702 desk panel"},
                         {kDemo4707Panel, "DESK 4707", 2, 0, k4707Path, "Demo 4707 panel"},
                         {kDemo4708Panel, "DESK 4708", 2, 0, kDemo4708Panel, "Demo 4708 panel"},
                         {kDemo4704Panel, "DESK 4704", 2, 0, kDemo4704Panel, "Demo 4704 panel"},
                         {kDemo4706Panel, "DESK 4706", 2, 0, kDemo4706Panel, "Demo 4706 panel"},
                         {kDemo4742Panel, "DESK 4742", 2, 0, kDemo4742Panel, "Demo 4742 panel"},
                         {kDemo4746Expansion, "EXP 4746", 2, 0, kDemo4746Expansion, "Demo 4746 expansion panel"}}) &&
      f.Insert("Salvo", {{1, "DEMO", 1}}) &&
      f.Insert("SalvoList", {{1}}) &&
      f.Insert("SalvoListDetail", {{1, 1, 1}}) &&
      f.Insert("GUI", {{"DEFAULT", 1, 2}, {"DEFAULT", 1, 5}}) &&
      f.Insert("SysParam", {{"FAILOVER_SALVO_1_TO_2", ""},
                            {"FAILOVER_SALVO_2_TO_1", ""},
                            {"PANEL_PRESET_TIMEOUT", "30"},
                            {"SALVO_BTN_DEBOUNCE", "250"},
                            {"SALVO_BTN_TIMEOUT", "20"},
                            {"AUTO_FREESRC", "0"},
                            {"STATUS_PLACE_HOLDERS", "0"},
                            {"CLEAN_SWITCH_ON_PHYSLVLS", none},
                            {"PERSIST_VIRTUAL_XPT", "1"}});
  return ok ? S_OK : f.Result();
}

const std::string& SchemaScript(db::Backend backend, Catalog catalog) {
  const bool pg = backend == db::Backend::PostgreSql;
  if (catalog == Catalog::Control) return pg ? kSchemaPostgreSql : kSchemaSqlite;
  return pg ? kErrorMsgsPostgreSql : kErrorMsgsSqlite;
}

std::string PostgreSqlLoginGrants(const std::string& catalog) {
  std::string quoted;
  for (char ch : catalog) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return "REVOKE CREATE ON SCHEMA public FROM PUBLIC;"
         "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM \"LxDataRdr\", \"LxSa\";"
         "REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM \"LxDataRdr\", \"LxSa\";"
         "REVOKE CREATE ON SCHEMA public FROM \"LxDataRdr\", \"LxSa\";"
         "GRANT CONNECT ON DATABASE \"" + quoted + "\" TO \"LxDataRdr\", \"LxSa\";"
         "GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"LxDataRdr\";"
         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO \"LxSa\";";
}

namespace {
// Fills a catalog made from its schema script: the control configuration or the status texts.
HRESULT FillCatalog(Connection& c, Catalog catalog, const ControlFill& fill, std::string* error) {
  return catalog == Catalog::Control ? fill(c, error) : c.ExecuteScript(kErrorMsgsRows, error);
}
}  // namespace

HRESULT BuildSqliteSite(const std::string& dbDir, std::string* error) {
  return BuildSqliteSite(dbDir, FillDemoConfiguration, error);
}

HRESULT BuildSqliteSite(const std::string& dbDir, const ControlFill& fill, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dbDir, ec);
  for (const char* name : {kControlCatalog, kErrorMsgsCatalog}) {
    if (std::filesystem::exists(dbDir + "/" + name + ".db")) {
      *error = dbDir + "/" + name + ".db exists already";
      return E_FAIL;
    }
  }
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    db::ConnectTarget target;
    target.backend = db::Backend::Sqlite;
    target.sqliteDir = dbDir;
    target.catalog = catalog == Catalog::Control ? kControlCatalog : kErrorMsgsCatalog;
    HRESULT hr = S_OK;
    auto c = Connection::Open(target, db::AccessMode::Create, &hr, error);
    if (!c) return hr;
    // One transaction for the catalog: statement by statement, each would be a commit of its own
    // that waits for the disk. A failure leaves the transaction open, and the closing connection
    // rolls it back.
    if (FAILED(hr = c->ExecuteScript("BEGIN", error))) return hr;
    if (FAILED(hr = c->ExecuteScript(SchemaScript(db::Backend::Sqlite, catalog), error))) return hr;
    if (FAILED(hr = FillCatalog(*c, catalog, fill, error))) return hr;
    if (FAILED(hr = c->ExecuteScript("COMMIT", error))) return hr;
  }
  return S_OK;
}

HRESULT BuildPostgreSqlSite(const db::ConnectTarget& superuser, const Logins& logins, std::string* error) {
  HRESULT hr = S_OK;
  db::ConnectTarget admin = superuser;
  admin.catalog = "postgres";
  auto server = Connection::Open(admin, db::AccessMode::ReadWrite, &hr, error);
  if (!server) return hr;
  // CREATE DATABASE runs only outside a transaction, so one statement at a time.
  for (const char* statement : {"CREATE ROLE \"LxDataRdr\" LOGIN", "CREATE ROLE \"LxSa\" LOGIN",
                                "CREATE DATABASE control", "CREATE DATABASE \"ErrorMsgs\""}) {
    if (FAILED(hr = server->ExecuteScript(statement, error))) return hr;
  }
  // Role passwords cannot be bound in CREATE ROLE; set them through a bound setting that format() quotes.
  for (const auto& [role, password] : {std::pair{"LxDataRdr", logins.readerPassword}, {"LxSa", logins.adminPassword}}) {
    if (FAILED(hr = server->Execute(std::string("SELECT set_config('lx.pw', ?, false)"), {Variant(password)}, error)) ||
        FAILED(hr = server->ExecuteScript(std::string("DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', '") + role +
                                              "', current_setting('lx.pw')); END $$; RESET lx.pw;",
                                          error))) {
      return hr;
    }
  }
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    db::ConnectTarget target = superuser;
    target.catalog = catalog == Catalog::Control ? kControlCatalog : kErrorMsgsCatalog;
    auto c = Connection::Open(target, db::AccessMode::ReadWrite, &hr, error);
    if (!c) return hr;
    if (FAILED(hr = c->ExecuteScript(SchemaScript(db::Backend::PostgreSql, catalog), error)) ||
        FAILED(hr = c->ExecuteScript(PostgreSqlLoginGrants(target.catalog), error))) {
      return hr;
    }
    if (FAILED(hr = FillCatalog(*c, catalog, FillDemoConfiguration, error))) return hr;
  }
  return S_OK;
}

std::string SiteInstallRoot(const std::string& siteDir) {
  return (std::filesystem::absolute(siteDir) / "install").lexically_normal().string();
}

std::string SiteUserLocalRoot(const std::string& siteDir) {
  return (std::filesystem::absolute(siteDir) / "userlocal").lexically_normal().string();
}

namespace {

// Force-release destination 1, route source 1 to it on all levels, then source 2 video and
// source 3 second audio to destination 2 (the audio as source master), wait half a second and
// lock destination 1's video.
const salvo::Content& DemoSalvo() {
  using salvo::Keyword;
  static const salvo::Content content = {.operations = {
      {.keyword = Keyword::DestLprAll, .device = kFirstDestination, .lockOperation = lprLxForceRel},
      {.keyword = Keyword::TakeAll, .destDevice = kFirstDestination, .sourceDevice = 1},
      {.keyword = Keyword::Take, .destDevice = kFirstDestination + 1, .destLevel = kVideo, .sourceDevice = 2,
       .sourceLevel = kVideo},
      {.keyword = Keyword::Take, .destDevice = kFirstDestination + 1, .destLevel = kAudio2, .sourceDevice = 3,
       .sourceLevel = kAudio2, .master = salvo::Master::Source},
      {.keyword = Keyword::Pause, .milliseconds = 500},
      {.keyword = Keyword::DestLpr, .device = kFirstDestination, .level = kVideo, .lockOperation = lprLxLock},
  }, .buttonLegend = {}};
  return content;
}

HRESULT WriteSalvoFile(const std::string& path, std::string* error) {
  return salvo::SaveSalvoFile(path, DemoSalvo(), error) ? S_OK : E_FAIL;
}

}  // namespace

std::vector<std::string> EthernetRouterEmulatorLevels() {
  std::vector<std::string> arguments;
  for (const LevelShape& l : kLevels) {
    if (l.router != kEthernetRouter) continue;
    for (const int n : {l.number, 1, l.inputs, 1, l.outputs, kSignalType}) arguments.push_back(std::to_string(n));
  }
  return arguments;
}

const std::vector<std::string>& DemoSalvoLines() {
  static const std::vector<std::string> lines = salvo::FileLines(DemoSalvo()).value();
  return lines;
}

namespace {

std::vector<std::uint8_t> Dword(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> Sz(const std::string& text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

// The key at `path` under `root`, made when missing.
reg::Key& SubKeyAt(reg::Key& root, const char* path) {
  reg::Key* key = &root;
  for (const std::string& name : reg::SplitKeyPath(path).value_or(std::vector<std::string>{})) key = &key->SubKey(name);
  return *key;
}

// The SNMP agents' ports and their store folder (which holds the demo's router list).
void WriteSnmpSettings(const std::string& install, reg::Key& root) {
  reg::Key* key = &SubKeyAt(root, kSnmpSettingsKey);
  key->SetValue({"ListeningPort", REG_DWORD, Dword(kDemoSnmpPort)});
  key->SetValue({"TrapPort", REG_DWORD, Dword(kDemoTrapPort)});
  key->SetValue({"FrameCardPort", REG_DWORD, Dword(kDemoFrameCardPort)});
  key->SetValue({"ConfigFolder", REG_SZ, Sz(install + "/" + kDemoSnmpStoreFolder)});
}

// The per-host values the site's programs read.
HRESULT WriteRegistry(const std::string& siteDir, const std::string& file, std::string* error) {
  reg::Document doc;
  reg::Key* key = &SubKeyAt(doc.root, kCtrlSysConfigKey);
  const std::string install = SiteInstallRoot(siteDir);
  key->SetValue({"InstallRoot", REG_SZ, Sz(install)});
  key->SetValue({"UserLocalRoot", REG_SZ, Sz(SiteUserLocalRoot(siteDir))});
  key->SetValue({"ControllerNumber", REG_DWORD, Dword(1)});  // the site's host is controller 1
  key->SetValue({"PrimaryHostIP", REG_SZ, Sz("127.0.0.1")});
  key->SetValue({"Controller1IP", REG_SZ, Sz("127.0.0.1")});
  key->SetValue({"UseAgentLog", REG_DWORD, Dword(1)});  // the agent's own log, as an installed host has it
  key->SetValue({"DbBackend", REG_SZ, Sz("sqlite")});
  key->SetValue({"DbSqliteDir", REG_SZ, Sz(install + "/db")});
  // The panel protocol's ports are privileged (814 and 813): the demo's panel server uses
  // unprivileged ones, so that it runs without root.
  key->SetValue({"PanelReceivePort", REG_DWORD, Dword(kDemoPanelReceivePort)});
  key->SetValue({"PanelSendPort", REG_DWORD, Dword(kDemoPanelSendPort)});
  WriteSnmpSettings(install, doc.root);
  const std::string temporary = file + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << reg::FormatRegText(doc, "HKEY_LOCAL_MACHINE");
    if (!out.flush()) {
      *error = "cannot write " + temporary;
      return E_FAIL;
    }
  }
  std::error_code ec;
  // The registry holds the SNMP agents' pass phrases and communities: no other account reads it.
  namespace fs = std::filesystem;
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, ec);
  if (!ec) fs::rename(temporary, file, ec);
  if (ec) *error = "cannot write " + file + ": " + ec.message();
  return ec ? E_FAIL : S_OK;
}

}  // namespace

namespace {

// Builds a site whose control catalog `fill` fills; `writeFiles` adds the files the catalog
// names under the install root before the registry completes the site.
HRESULT BuildSiteWith(const std::string& siteDir, const ControlFill& fill,
                      const std::function<HRESULT(const std::string& installRoot, std::string* error)>& writeFiles,
                      std::string* error) {
  const std::string install = SiteInstallRoot(siteDir);
  const std::string registry = install + "/etc/HKLM.reg";
  std::error_code ec;
  if (std::filesystem::exists(registry, ec)) {
    *error = registry + " exists already";
    return E_FAIL;
  }
  HRESULT hr = BuildSqliteSite(install + "/db", fill, error);
  if (FAILED(hr)) return hr;
  for (const std::string& dir : {install + "/etc", SiteUserLocalRoot(siteDir)}) {
    if (std::filesystem::create_directories(dir, ec); ec) {
      *error = "cannot create " + dir + ": " + ec.message();
      return E_FAIL;
    }
  }
  if (FAILED(hr = writeFiles(install, error))) return hr;
  // Last: a site with its registry is complete.
  return WriteRegistry(siteDir, registry, error);
}

}  // namespace

namespace {

HRESULT WriteConfigFile(const std::string& install, const char* file, const char* text, std::string* error) {
  const std::filesystem::path path = install + "/" + file;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out.flush()) {
    *error = "cannot write " + path.string();
    return E_FAIL;
  }
  return S_OK;
}

// A remote panel's file: sources from SRC01 on the first `sources` buttons, destinations from
// DST01 on the next ones, then the three levels, destination lock, panel lock and the DEMO salvo;
// `xyDestination` is current at start.
std::string RemotePanelConfig(const char* deviceType, int sources, int xyDestination) {
  std::string text = "DEVICE_TYPE\t" + std::string(deviceType) + "\nPANEL_CONFIG\t" + std::to_string(xyDestination) + "\n";
  int index = 0;
  auto button = [&](const char* function, int parameter) {
    text += "PANEL_BUTTON_FUNCTION\t" + std::string(function) + "\t" + std::to_string(index++) + "\t" +
            std::to_string(parameter) + "\t-1\t-1\t-1\n";
  };
  for (int n = 0; n < sources; ++n) button("PANEL_BUTTON_SOURCE", 1 + n);
  for (int n = 0; n < sources; ++n) button("PANEL_BUTTON_DESTINATION", kFirstDestination + n);
  for (int level : {kVideo, kAudio1, kAudio2}) button("PANEL_BUTTON_LEVEL", level);
  button("PANEL_BUTTON_DEST_LOCK", 0);
  button("PANEL_BUTTON_PANEL_LOCK", 0);
  button("PANEL_BUTTON_SALVO", 1);
  return text;
}

}  // namespace

// The demo panels' configuration files: a panel starts only when its file can be read.
HRESULT WritePanelConfigFiles(const std::string& install, std::string* error) {
  for (const char* file : kPanelConfigFiles) {
    if (FAILED(WriteConfigFile(install, file, "; configuration of a demo panel\n", error))) return E_FAIL;
  }
  const std::pair<const char*, std::string> remotePanels[] = {
      {kTB16ConfigFile, RemotePanelConfig("LXTB16", 8, kFirstDestination)},
      {kTB32ConfigFile, RemotePanelConfig("LXTB32", 16, kFirstDestination + 8)}};
  for (const auto& [file, text] : remotePanels) {
    if (FAILED(WriteConfigFile(install, file, text.c_str(), error))) return E_FAIL;
  }
  if (FAILED(WriteConfigFile(install, k4701File, k4701Lines, error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4703File, kPanel4703Lines, error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4709File, Panel4709Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4749File, Panel4749Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4754File, Panel4754Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4760File, Panel4760Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4740File, Panel4740Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4741File, Panel4741Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4747File, Panel4747Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kPanel4748File, Panel4748Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kServer4749File, Server4749Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kMode4709File, Mode4709Lines().c_str(), error))) return E_FAIL;
  for (int client = 0; client < 2; ++client) {
    if (FAILED(WriteConfigFile(install, kClient4748Files[client], Client4748Lines(client).c_str(), error))) return E_FAIL;
  }
  if (FAILED(WriteConfigFile(install, kDemo4705File, Demo4705Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, kDemo4702File, kDemo4702Lines, error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, k4707File, Panel4707Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, k4708File, Panel4708Lines().c_str(), error))) return E_FAIL;
  if (FAILED(WriteConfigFile(install, k4742File, Panel4742Lines().c_str(), error)) ||
      FAILED(WriteConfigFile(install, k4746File, Panel4746Lines().c_str(), error)))
    return E_FAIL;
  const std::string lines4704 = OnePressPanelLines("LX4704", 4);
  // The 4706 has a panel lock too, at button 19.
  const std::string lines4706 =
      OnePressPanelLines("LX4706", 13) + "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t19\t0\t0\t0\t0\n";
  if (FAILED(WriteConfigFile(install, k4704PanelFile, lines4704.c_str(), error)) ||
      FAILED(WriteConfigFile(install, k4706PanelFile, lines4706.c_str(), error)))
    return E_FAIL;
  return WriteConfigFile(install, kTallyExpanderFile, kTallyExpanderLines, error);
}

// The status display: the three levels of DST01 to DST08, then the video-only DST29 to DST32.
HRESULT WriteStatusDisplayFile(const std::string& install, std::string* error) {
  std::ostringstream text;
  text << "FILE_TYPE KC5390\nVERSION 1.0\nTITLE Demo site destinations\nDISPLAY_PRIMARY_LEVEL FALSE\n"
       << "LEVEL 1 " << kVideo << "\nLEVEL 2 " << kAudio1 << "\nLEVEL 3 " << kAudio2 << "\n";
  int row = 1;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 29, 30, 31, 32}) text << "DEVICE " << row++ << " 1 " << kFirstDestination + n - 1 << "\n";
  return WriteConfigFile(install, kStatusDisplayFile, text.str().c_str(), error);
}

HRESULT WritePanelSiteFiles(const std::string& install, std::string* error) {
  const std::string salvo = install + "/" + kSalvoFile;
  std::error_code ec;
  if (std::filesystem::create_directories(std::filesystem::path(salvo).parent_path(), ec); ec) {
    *error = "cannot create the folder of " + salvo + ": " + ec.message();
    return E_FAIL;
  }
  if (FAILED(WriteSalvoFile(salvo, error))) return E_FAIL;
  return WritePanelConfigFiles(install, error);
}

HRESULT WriteDemoSiteFiles(const std::string& install, std::string* error) {
  if (FAILED(WriteStatusDisplayFile(install, error)) ||
      FAILED(WriteConfigFile(install, kClientConfigFile, kClientConfig, error)) ||
      FAILED(WriteConfigFile(install, (std::string(kDemoSnmpStoreFolder) + "/" + kRouterListFile).c_str(), kRouterList,
                             error)))
    return E_FAIL;
  return WritePanelSiteFiles(install, error);
}

HRESULT BuildDemoSite(const std::string& siteDir, std::string* error) {
  return BuildSiteWith(siteDir, FillDemoConfiguration, WriteDemoSiteFiles, error);
}

HRESULT BuildSite(const std::string& siteDir, const ControlFill& fill, std::string* error) {
  return BuildSiteWith(siteDir, fill, [](const std::string&, std::string*) { return S_OK; }, error);
}

}  // namespace lx::demo

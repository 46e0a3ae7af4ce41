#include "OmniDiag/Core/RouterTables.h"

#include <utility>

namespace lx::omnidiag {

namespace {

constexpr std::pair<int, const char*> kTypeNames[] = {
    {55, "LX6033"}, {60, "LX6039"}, {61, "LX6037"}, {62, "LX6035"}, {8, "LX6231"},
    {64, "LX7048"}, {28, "LX7096"}, {56, "LX7192"}, {12, "LX7384"}, {96, "GT8048"},
    {97, "GT8096"}, {98, "GT8192"}, {69, "GT8678"}, {99, "GT1192"}, {63, "GT3192"},
    {95, "LX4033"}, {90, "LX4000"}};

constexpr std::pair<int, RouterSize> kSizes[] = {
    {8, {16, 8, 0, 2}},         {64, {64, 64, 0, 2}},     {28, {128, 128, 0, 2}},
    {56, {256, 256, 0, 4}},     {12, {2048, 512, 6, 2}},  {96, {64, 64, 4, 2}},
    {97, {128, 128, 4, 4}},     {98, {1024, 1024, 4, 8}}, {69, {1024, 1024, 8, 8}},
    {99, {2048, 2048, 4, 2}},   {63, {256, 256, 2, 8}}};

constexpr const char* kProtocols[] = {"RBP",        "BTS-ESBUS", "UTAH PL320", "VISTEK",
                                      "MERIDOR",    "PESA",      "PROBEL",     "UTAH PL160",
                                      "UTAH AVS2",  "LX SERIAL", "ZMX2400"};

constexpr std::pair<int, const char*> kSignalTypes[] = {
    {1, "AES ASYNC"},     {2, "AES SYNC"},       {3, "RS422/RS232 Data"},
    {4, "Monitor"},       {5, "Data Broadcast"}, {6, "Digital Video"},
    {127, "SD Digital Video"}, {7, "AES Mono"},  {8, "Data Forward"}};

template <typename Table>
const char* Find(const Table& table, int key, const char* otherwise) {
  for (const auto& [code, name] : table) {
    if (code == key) return name;
  }
  return otherwise;
}

}  // namespace

std::string RouterTypeName(int routerType) { return Find(kTypeNames, routerType, "unknown"); }

RouterSize RouterSizeOf(int routerType) {
  for (const auto& [type, size] : kSizes) {
    if (type == routerType) return size;
  }
  return {};
}

bool IsSmallMatrix(int routerType) { return routerType == 28 || routerType == 56; }

bool IsTriStateSource(int routerType, int source) {
  if (routerType != 8 && routerType != 28 && routerType != 56) return false;
  if (source == kTriStateSource) return true;
  return routerType == 56 ? source == 65535 : source == 255 || source == 256;
}

std::string ProtocolName(int code) {
  constexpr int kCount = static_cast<int>(std::size(kProtocols));
  return code >= 0 && code < kCount ? kProtocols[code] : "unknown";
}

std::string SignalTypeName(int code) { return Find(kSignalTypes, code, "unknown"); }

std::string ComponentName(int component, int image) {
  switch (component) {
    case 0: return "Diag";
    case 1: return "Mtrx";
    case 2: return image == 0 ? "Comm Boot" : image == 1 ? "Comm Appl" : "Comm";
    case 16: return "PLD0";
    case 17: return "PLD1";
    case 18: return "PLD2";
    default: return {};
  }
}

}  // namespace lx::omnidiag

// The two text files that describe a hybrid frame: the cards file (which card type sits in each
// input and output slot of each frame) builds the port model; the ports file (which ports lead
// to the core disembedders and re-embedders, the TL, VO and EO designations, the channel count
// and the effective-status switch) refines it. Both are only read, anew for every frame session.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "Server/Hybrid/Model/HybridPortModel.h"

namespace lx::hybrid {

// "HybridCards_<port>.cfg" and "HybridPorts_<port>.cfg".
std::string HybridCardsFileName(std::uint32_t listenPort);
std::string HybridPortsFileName(std::uint32_t listenPort);
// Where a hybrid configuration file lives: the system's C:\quorvex folder.
std::optional<std::string> HybridConfigFilePath(const std::string& fileName);

// Reads a cards file into a model that `Reset` prepared. True when the file was read to its end
// and declared a frame. `fileName` names the file in log lines.
bool ReadHybridCardsFile(std::istream& in, const std::string& fileName, HybridPortModel& model);
// Reads a ports file into a model built from its cards file. True when it held an OUT line.
bool ReadHybridPortsFile(std::istream& in, HybridPortModel& model);

// The same from the router's own files in the configuration folder; a file that cannot be
// opened is logged and answers false.
bool ReadInHybridCardsConfigFile(HybridPortModel& model);
bool ReadInHybridPortConfigFile(HybridPortModel& model);

}  // namespace lx::hybrid

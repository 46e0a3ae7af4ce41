// A file of the controller's install tree, read over the client protocol. The path travels in
// Latin-1, as the protocol's other narrow texts and as the configuration files are written; the
// file's bytes come back as the file holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEECPProtocolClient;

namespace lx::client {

// Over a connection the caller holds; false without an answer.
bool GetControllerFile(CEECPProtocolClient& client, const std::string& path, std::vector<std::uint8_t>& bytes);

// Over a connection of its own to the configured controller; empty when the file cannot be read.
std::string FetchControllerFile(const std::string& path);

}  // namespace lx::client

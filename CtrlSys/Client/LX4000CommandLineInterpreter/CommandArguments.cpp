/*
 * Splits one command's tokens in a single pass into options and positional arguments. The first
 * token that does not fit stores a refusal and ends the loop, so a refused object may hold only
 * part of the command.
 */
#include "LX4000CommandLineInterpreter/CommandArguments.h"

#include <algorithm>
#include <cctype>

namespace lx::cli {

namespace {

const CommandOption* FindOption(std::span<const CommandOption> options, std::string_view token) {
  for (const CommandOption& option : options) {
    if (token == option.name) return &option;
  }
  return nullptr;
}

bool IsNegativeNumber(std::string_view token) {
  return token.size() >= 2 && token[0] == '-' && std::isdigit(static_cast<unsigned char>(token[1]));
}

}  // namespace

bool LooksLikeOption(std::string_view token) {
  // A lone "-" or "/" is too short to be an option and stays an argument.
  return token.size() >= 2 && (token[0] == '-' || token[0] == '/') && !IsNegativeNumber(token);
}

CommandArguments::CommandArguments(std::span<const std::string> own, std::span<const CommandOption> options,
                                   std::string_view command) {
  const std::string prefix = std::string(command) + ": ";
  for (std::size_t i = 0; i < own.size() && m_refusal.empty(); ++i) {
    const std::string& token = own[i];
    const CommandOption* option = FindOption(options, token);
    if (option == nullptr) {
      if (LooksLikeOption(token)) {
        m_refusal = prefix + "unknown option " + token + ".";
      } else {
        m_positional.push_back(token);
      }
    } else if (option->value == nullptr) {
      // Names are stored as typed, which equals the declared name because the match is exact.
      m_options.push_back({token, {}});
    } else if (i + 1 < own.size() && !LooksLikeOption(own[i + 1])) {
      // The increment consumes the value so that the loop does not read it again. With "--X -3",
      // "-3" counts as a negative number and becomes the value of --X.
      m_options.push_back({token, own[++i]});
    } else {
      m_refusal = prefix + token + " without " + option->value + ".";
    }
  }
}

bool CommandArguments::Has(std::string_view name) const {
  return std::any_of(m_options.begin(), m_options.end(), [&](const GivenOption& o) { return o.name == name; });
}

}  // namespace lx::cli

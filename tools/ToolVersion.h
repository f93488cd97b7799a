// The version the duzu2 command reports and writes into its manifests.
#pragma once

#include <string_view>

namespace Norv::Pevo::Tools {

#ifndef DUZU2_VERSION
#define DUZU2_VERSION "unknown"
#endif

inline constexpr std::string_view s_ToolVersion = DUZU2_VERSION;

}  // namespace Norv::Pevo::Tools

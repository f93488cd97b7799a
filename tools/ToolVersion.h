// The version the duzu2 command reports and writes into its manifests.
#pragma once

#include <string_view>

#include "export/format/ExportVersion.h"

namespace Norv::Pevo::Tools {

inline constexpr std::string_view s_ToolVersion = Export::s_DuzU2Version;

}  // namespace Norv::Pevo::Tools

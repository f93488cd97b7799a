// The version of DuzU2 that exports name as their generator (manifests, mzML's software
// list) and that the duzu2 command reports.
#pragma once

#include <string_view>

namespace Norv::Pevo::Export {

#ifndef DUZU2_VERSION
#define DUZU2_VERSION "unknown"
#endif

inline constexpr std::string_view s_DuzU2Version = DUZU2_VERSION;

}  // namespace Norv::Pevo::Export

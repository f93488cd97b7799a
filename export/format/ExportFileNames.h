// ExportFileNames: the names of the files an export writes, made so that no text from an
// acquisition can steer a path (only [a-z0-9-] come from it). Stateless functions.
//
//   TraceFileName(decl, 13, "csv")   // "trace-00-uv-254nm.csv"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "contracts/ITraceDeclaration.h"

namespace Norv::Pevo::Export {

// The file name part made from a trace description: lower-case letters, digits and single
// dashes only ("UV (254nm)" gives "uv-254nm"); "trace" when nothing is left.
std::string FileNameSlug(std::string_view sDescription);

// "trace-NN-<slug>.<extension>", the id with at least two digits and as many as the largest id
// of `nTraces` declarations needs, so that the files sort in table order.
std::string TraceFileName(const Lc::ITraceDeclaration& decl, std::size_t nTraces,
                          std::string_view sExtension);

}  // namespace Norv::Pevo::Export

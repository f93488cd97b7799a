// ExportBinding: the export library's walk (export/walk/Exporter.h) for Python, as
// duzu2._core.export(path, out_dir, formats=["csv"], force=False, salvage=False,
// minutes=False, apply_offsets=False, mzml_compression=None, mzml_precision=None, peaks=None,
// signal=None, jobs=0).
//
// Opens its own analysis of the .unt file, checks the target directory as the duzu2 command
// does (never the acquisition's own directory; a directory that is not empty only with
// force), creates it when missing and runs the walk, all with the GIL released. Returns what
// was written as a dict. jobs: the threads that write the CSV and JSON files (0: one per core).
// Raises the library's errors, InvalidArgumentError for a target that cannot be used or an unknown
// format, FileSystemError for a file that cannot be written.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Pevo::Python {

pybind11::dict ExportAcquisitionTo(const std::string& sUntPath, const std::string& sOutDir,
                                   const std::vector<std::string>& arrFormats, bool bForce,
                                   bool bSalvage, bool bMinutes, bool bApplyOffsets,
                                   const std::optional<std::string>& mzmlCompression,
                                   const std::optional<int>& mzmlPrecision,
                                   const pybind11::object& peaks, const pybind11::object& signal,
                                   std::size_t nJobs);

}  // namespace Norv::Pevo::Python

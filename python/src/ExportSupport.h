// ExportSupport: what the export and convert bindings share: the check of format names, the
// release of the analysis however a call ends, the refusal to write over an input file, the
// record of what was written as a dict, and the command's rule for which .unt file a path names.
// Every error is the library's (InvalidArgumentError), as the bindings' callers expect.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/AcquisitionFiles.h"
#include "contracts/IAnalysis.h"
#include "export/Exporter.h"

namespace Norv::Pevo::Python {

// Raises InvalidArgumentError for a name that is not an export format.
void CheckFormatNames(const std::vector<std::string>& arrFormats);

// Disposes the analysis at the end of the scope, however it is left.
class DisposeAtEnd {
public:
    explicit DisposeAtEnd(Lc::IAnalysis& analysis) : m_analysis(analysis) {}
    DisposeAtEnd(const DisposeAtEnd&) = delete;
    DisposeAtEnd& operator=(const DisposeAtEnd&) = delete;
    ~DisposeAtEnd();

private:
    Lc::IAnalysis& m_analysis;  // the analysis released
};

// The export's check of each file it writes: raises InvalidArgumentError for one of the
// acquisition's own files. Keeps a reference to `files`.
std::function<void(const std::filesystem::path&)> RefuseInputFiles(
    const Lc::DuzU2::AcquisitionFiles& files);

// What an export wrote, for Python: directory, formats, traces, spectra, sample_info, files,
// and for a rescue partial, lost (what, kind, message) and rescued (the summary, or None).
pybind11::dict DescribeRecord(const Export::ExportRecord& record, const std::filesystem::path& dir);

// The .unt file (as bytes) that the path (bytes) names, as the duzu2 command resolves ACQ;
// raises InvalidArgumentError with the command's message when it names none.
pybind11::bytes ResolveUntPathOf(const std::string& sPath);

}  // namespace Norv::Pevo::Python

// Handles: what the C interface's opaque handles hold (include/duzu2/duzu2.h).
//
// An acquisition owns the module's Analysis and a mutex that makes calls on it take turns. Every
// other handle owns a copy of what it read (the module's immutable records, texts kept in
// std::string so that the const char* handed out stay put), so it lives on after the
// acquisition is closed. A handle is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "contracts/ISpectrumSourceDeclaration.h"
#include "contracts/ITraceDataCollection.h"
#include "contracts/ITraceDeclaration.h"
#include "host/AcquisitionMethod.h"
#include "include/duzu2/duzu2.h"
#include "peaks/PeakFinder.h"

struct duzu2_acquisition {
    std::mutex mutex;  // one call into the analysis at a time
    std::unique_ptr<Norv::Pevo::Lc::DuzU2::Analysis> pAnalysis;
    std::string sUntPath;                        // the trace file
    std::optional<std::string> sU2Path;          // the spectra file, when one is used
    std::optional<std::string> sSampleInfoPath;  // sampleinfo.xml, when there is one
};

struct duzu2_declarations {
    std::vector<std::shared_ptr<Norv::Pevo::Lc::ITraceDeclaration>> arrDecls;
    // The texts of each declaration that are not the record's own (kind, unit, unit symbol).
    std::vector<std::string> arrKinds;
    std::vector<std::string> arrUnits;
    std::vector<std::string> arrUnitSymbols;
    std::vector<std::int64_t> arrPoints;
    std::vector<std::int32_t> arrDetectorEntries;
};

struct duzu2_trace {
    std::shared_ptr<Norv::Pevo::Lc::ITraceDataCollection> pData;
    double dTimeOffsetMinutes = 0.0;  // of the trace's declaration
};

struct duzu2_spectrum_sources {
    std::vector<std::shared_ptr<Norv::Pevo::Lc::ISpectrumSourceDeclaration>> arrSources;
    std::vector<std::string> arrAxisUnits;
    std::vector<std::int32_t> arrCounts;
};

struct duzu2_method {
    Norv::Pevo::Export::AcquisitionMethod method;
    std::vector<std::string> arrKindNames;
    std::vector<std::vector<std::int32_t>> arrTraceIds;  // per detector entry
};

struct duzu2_sample_info {
    std::vector<std::uint8_t> arrBytes;
    bool bWellFormed = false;
    std::vector<std::pair<std::string, std::string>> arrFields;  // name, value
};

struct duzu2_peak_table {
    Norv::Pevo::Peaks::PeakTable table;  // times in seconds on the clock it was found on
};

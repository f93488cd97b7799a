#include "tools/SpectraCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "export/format/SpectraSummary.h"
#include "export/tables/SpectraExport.h"
#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"
#include "tools/ProgressBar.h"

namespace Norv::Pevo::Tools {

using Export::CollectionHold;

CLI::App* SpectraCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "spectra",
        "Write the spectra: a row per spectrum and a column per wavelength, or long rows");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option(
           "--layout", m_sLayout,
           "wide: time and one column per wavelength; long: time, wavelength, intensity rows")
        ->check(CLI::IsMember({"wide", "long"}))
        ->capture_default_str();
    sub->add_option("--from", m_dFrom,
                    "first time of the window (included), seconds or with --minutes minutes");
    sub->add_option("--to", m_dTo,
                    "last time of the window (included), seconds or with --minutes minutes");
    AddFormatOption(*sub, m_sFormat, {"csv", "json"}, "csv or json");
    AddTimeOptions(*sub, m_times);
    sub->add_option("-o,--output", m_sOutput,
                    "write to FILE (atomically) instead of standard output");
    sub->footer(
        "Examples:\n  duzu2 spectra build/demo -o spectra.csv\n  duzu2 spectra build/demo --from "
        "60 --to 120 --layout long --format json");
    return sub;
}

int SpectraCommand::Run() {
    const auto checkBound = [](const std::optional<double>& d, const char* pszName) {
        if (d && !std::isfinite(*d))
            throw CliError::Usage(std::string(pszName) + " must be a finite number");
    };
    checkBound(m_dFrom, "--from");
    checkBound(m_dTo, "--to");
    if (m_dFrom && m_dTo && *m_dFrom > *m_dTo) {
        throw CliError::Usage("--from must not be later than --to");
    }
    OpenAcquisition acq(m_sAcq);
    const auto pSource = acq.SpectrumSource();
    const auto& source = *pSource;
    const CollectionHold collection = acq.SpectrumCollection(source);
    Export::SpectraExportOptions options;
    options.format = m_sFormat == "json" ? Export::ExportFormat::Json : Export::ExportFormat::Csv;
    options.layout =
        m_sLayout == "long" ? Export::SpectraLayout::Long : Export::SpectraLayout::Wide;
    options.window = {m_dFrom, m_dTo};
    options.times = m_times;

    OutputTarget output(m_sOutput, &acq);
    // CSV has no place to say it; standard error does.
    if (m_times.bApplyOffsets && m_sFormat != "json") {
        WriteNotice(std::cerr,
                    "the times include the spectrum source's time offset (--apply-offsets)");
    }
    const std::size_t nSpectra =
        static_cast<std::size_t>(std::max(0, collection.Get()->NumberOfSpectra()));
    ProgressBar bar("spectra", nSpectra,
                    output.IsNamed() && nSpectra * source.XAxis().size() >= s_LargeSpectraValues);
    options.progress = [&](std::size_t nDone, std::size_t) { bar.Update(nDone); };
    const std::size_t nWritten =
        Export::WriteSpectra(output.Stream(), *collection.Get(), source, options);
    output.Commit();
    bar.Finish();
    if (nWritten == 0 && (m_dFrom || m_dTo)) {
        const Export::TimeScale scale = Export::TimeScaleFor(m_times, source.TimeOffset());
        const auto bound = [&](const std::optional<double>& d, const char* pszOpen) {
            return d ? fmt::format("{} {}", TableNumber(*d), scale.Symbol()) : std::string(pszOpen);
        };
        WriteNotice(
            std::cerr,
            fmt::format("no spectrum lies in the window from {} to {}; the output holds none",
                        bound(m_dFrom, "the first spectrum"), bound(m_dTo, "the last spectrum")));
    }
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools

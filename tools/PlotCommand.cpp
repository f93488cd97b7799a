#include "tools/PlotCommand.h"

#include <cmath>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "plot/AcquisitionFigure.h"
#include "plot/FigureLayout.h"
#include "plot/FontSet.h"
#include "plot/PictureFile.h"
#include "plot/PlotRequestError.h"
#include "tools/CliError.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"
#include "tools/SignalCommand.h"

namespace Norv::Pevo::Tools {
namespace {

constexpr int s_MaxSide = 10000;  // picture units; a PNG of 10000 x 10000 is 400 MB of pixels

void CheckFinite(const std::optional<double>& d, const char* pszName) {
    if (d && !std::isfinite(*d))
        throw CliError::Usage(std::string(pszName) + " must be a finite time");
}

// The peak search of `duzu2 peaks` with these options, as marks for the picture; a trace it
// cannot take is a data error naming it.
Plot::PeakSearch MarkPeaks(const Peaks::PeakOptions& options) {
    return [options](std::span<const double> arrTimes, std::span<const double> arrValues,
                     const std::string& sWhat) {
        Peaks::PeakTable table;
        try {
            table = Peaks::FindPeaks(arrTimes, arrValues, options);
        } catch (const std::invalid_argument& e) {
            throw CliError::Data(sWhat + ": " + e.what());
        }
        Plot::PeakMarks arrMarks;
        for (const Peaks::Peak& p : table.arrPeaks) {
            arrMarks.push_back(
                {p.dRetention, p.dHeight, p.dStart, p.dBaselineStart, p.dEnd, p.dBaselineEnd});
        }
        return arrMarks;
    };
}

}  // namespace

CLI::App* PlotCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "plot", "Draw the chromatograms, the DAD map or spectra as PNG, SVG or PDF");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option("-o,--output", m_sOutput,
                    "the picture to write: FILE.png, FILE.svg or FILE.pdf")
        ->required();
    sub->add_option("--traces", m_arrTraceIds,
                    "trace ids to draw, as `duzu2 traces` lists them (default: all)")
        ->delimiter(',');
    sub->add_option("--from", m_dFrom,
                    "start of the time window, in seconds (minutes with --minutes)");
    sub->add_option("--to", m_dTo, "end of the time window, in seconds (minutes with --minutes)");
    AddTimeOptions(*sub, m_times);
    auto* pSeconds = sub->add_flag("--seconds", m_bSeconds, "time in seconds (the default)");
    pSeconds->excludes(sub->get_option("--minutes"));
    sub->add_option("--width", m_iWidth, "width in pixels (points for SVG and PDF)")
        ->capture_default_str();
    sub->add_option("--height", m_iHeight, "height in pixels (points for SVG and PDF)")
        ->capture_default_str();
    auto* pMap = sub->add_flag("--dad-map", m_bDadMap,
                               "the DAD spectra as a heat map, the DAD chromatogram above");
    auto* pAt = sub->add_option("--spectrum-at", m_dSpectrumAt, "the spectrum nearest to time T");
    auto* pAtMany = sub->add_option("--spectra-at", m_arrSpectraAt,
                                    "the spectra nearest to times T1,T2,... overlaid")
                        ->delimiter(',');
    pMap->excludes(pAt)->excludes(pAtMany);
    AddPeaksFlag(*sub, m_bPeaks, m_peaks,
                 "mark each detector trace's peaks: the apex with its retention time, the area "
                 "shaded above its baseline (the options of `duzu2 peaks`)");
    AddBandOptions(*sub, m_dWavelength, m_band, m_dReference, false);
    sub->footer(
        "Times are in seconds, or in minutes with --minutes, as in every subcommand.\n"
        "Examples:\n  duzu2 plot build/demo -o demo.png\n  duzu2 plot build/demo -o map.svg "
        "--dad-map\n"
        "  duzu2 plot build/demo -o spectra.pdf --minutes --spectra-at 1.05,2.4,4.3\n"
        "  duzu2 plot build/demo -o peaks.png --traces 0,1 --wavelength 254 --peaks");
    return sub;
}

int PlotCommand::Run() {
    CheckFinite(m_dFrom, "--from");
    CheckFinite(m_dTo, "--to");
    CheckFinite(m_dSpectrumAt, "--spectrum-at");
    for (const double d : m_arrSpectraAt) CheckFinite(d, "--spectra-at");
    if (m_dFrom && m_dTo && !(*m_dFrom < *m_dTo)) {
        throw CliError::Usage("the time window is empty: --from must be earlier than --to");
    }
    using Plot::FigureLayout;
    if (m_iWidth < FigureLayout::s_MinWidth || m_iWidth > s_MaxSide ||
        m_iHeight < FigureLayout::s_MinHeight || m_iHeight > s_MaxSide) {
        throw CliError::Usage("--width must be " + std::to_string(FigureLayout::s_MinWidth) +
                              " to " + std::to_string(s_MaxSide) + " and --height " +
                              std::to_string(FigureLayout::s_MinHeight) + " to " +
                              std::to_string(s_MaxSide));
    }
    const auto format = Plot::PictureFile::FormatOf(m_sOutput);
    if (!format)
        throw CliError::Usage("the output " + m_sOutput + " must end in .png, .svg or .pdf");

    Plot::PlotRequest request;
    request.arrTraceIds = m_arrTraceIds;
    request.dFrom = m_dFrom;
    request.dTo = m_dTo;
    request.timeUnit = m_times.bMinutes ? Plot::TimeUnit::Minutes : Plot::TimeUnit::Seconds;
    request.bApplyOffsets = m_times.bApplyOffsets;
    request.iWidth = m_iWidth;
    request.iHeight = m_iHeight;
    if (m_dSpectrumAt) request.arrSpectrumTimes.push_back(*m_dSpectrumAt);
    request.arrSpectrumTimes.insert(request.arrSpectrumTimes.end(), m_arrSpectraAt.begin(),
                                    m_arrSpectraAt.end());
    if (m_bDadMap) {
        request.picture = Plot::PlotRequest::Picture::DadMap;
    } else if (!request.arrSpectrumTimes.empty()) {
        request.picture = Plot::PlotRequest::Picture::Spectra;
        if (m_dFrom || m_dTo)
            throw CliError::Usage(
                "--from and --to apply to chromatograms and the DAD map, not to spectra");
        if (!m_arrTraceIds.empty())
            throw CliError::Usage(
                "--traces applies to chromatograms and the DAD map, not to spectra");
    }

    if (m_bPeaks) request.findPeaks = MarkPeaks(m_peaks.InSeconds(m_times.bMinutes));
    if (m_dWavelength && request.picture == Plot::PlotRequest::Picture::Spectra)
        throw CliError::Usage("--wavelength applies to chromatograms, not to spectra");
    if (m_dWavelength && request.picture == Plot::PlotRequest::Picture::DadMap)
        throw CliError::Usage("--wavelength applies to chromatograms, not to the DAD map");

    OpenAcquisition acq(m_sAcq);
    if (m_dWavelength) {
        m_band.dWavelength = *m_dWavelength;
        m_band.dReference = m_dReference;
        Export::BandTrace band = ReadBandTrace(acq, m_band);
        request.arrHostTraces.push_back({Export::BandTraceName(m_band), std::move(band.arrTimes),
                                         std::move(band.arrValues), band.dTimeOffset});
    }
    // The same rules as every -o: a regular file replaced atomically, a device or FIFO streamed,
    // links, directories and the acquisition's own files refused, before any drawing.
    OutputTarget output(m_sOutput, &acq);
    try {
        const Plot::FontSet fonts;
        const Plot::Figure figure =
            Plot::AcquisitionFigure::Build(acq.Analysis(), request, acq.Files().sUntPath, fonts);
        Plot::PictureFile::Write(figure, *format, fonts, output.Stream());
        output.Commit();
    } catch (const Plot::PlotRequestError& e) {
        throw CliError::Usage(e.what());
    } catch (const Plot::FontError& e) {
        throw CliError::Data(e.what());
    }
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools

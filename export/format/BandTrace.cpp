/*
 * Reduces an acquisition's spectra to one value each and presents the result as an ordinary trace.
 * ReadBandTrace runs the spectrum collection through Peaks::BandSignal and fills a BandTrace;
 * MakeBandData turns that into a data collection, while MakeBandDeclaration builds the matching
 * declaration from the options and the source. The time offset travels in the declaration, not in
 * the data collection, so both must come from the same source.
 */
#include "export/format/BandTrace.h"

#include <fmt/format.h>

#include <stdexcept>

#include "export/format/ExportSchema.h"
#include "export/format/SpectraSummary.h"

namespace Norv::Pevo::Export {
namespace {

// Six significant digits without trailing zeros: 254.0 prints as 254 and 254.5 as 254.5.
std::string BandNumber(double d) {
    return fmt::format("{:.6g}", d);
}

// Copies the source's strings and offset at construction, so it does not depend on the source
// declaration afterwards.
class BandDeclaration final : public Lc::ITraceDeclaration {
public:
    BandDeclaration(std::int32_t iTraceId, const Peaks::BandOptions& options,
                    const Lc::ISpectrumSourceDeclaration& source)
        : m_sDescription(BandTraceName(options)),
          m_sInstrument(source.Instrument()),
          m_sInstrumentId(source.InstrumentId()),
          m_dTimeOffset(source.TimeOffset()),
          m_iTraceId(iTraceId) {}

    const std::string& Description() const override { return m_sDescription; }
    const std::string& Instrument() const override { return m_sInstrument; }
    const std::string& InstrumentId() const override { return m_sInstrumentId; }
    double TimeOffset() const override { return m_dTimeOffset; }
    std::int32_t TraceId() const override { return m_iTraceId; }
    Lc::TraceType Type() const override { return Lc::TraceType::DadChromatogram; }
    Lc::Unit TraceUnit() const override { return Lc::Unit::DetectorSignal; }
    void Dispose() override {}

private:
    std::string m_sDescription;
    std::string m_sInstrument;
    std::string m_sInstrumentId;
    double m_dTimeOffset;
    std::int32_t m_iTraceId;
};

class BandData final : public Lc::ITraceDataCollection {
public:
    explicit BandData(BandTrace trace)
        : m_arrTimes(trace.arrTimes.begin(), trace.arrTimes.end()),
          m_arrValues(trace.arrValues.begin(), trace.arrValues.end()) {}

    const Lc::DoubleArray& Times() const override { return m_arrTimes; }
    const Lc::DoubleArray& Values() const override { return m_arrValues; }
    void Dispose() override {}

private:
    Lc::DoubleArray m_arrTimes;
    Lc::DoubleArray m_arrValues;
};

}  // namespace

std::string DescribeBand(const Peaks::BandOptions& options) {
    std::string s = fmt::format("{} nm ({} nm)", BandNumber(options.dWavelength),
                                BandNumber(options.dBandwidth));
    if (options.dReference) {
        s += fmt::format(" - {} nm ({} nm)", BandNumber(*options.dReference),
                         BandNumber(options.dReferenceBandwidth));
    }
    return s;
}

std::string BandTraceName(const Peaks::BandOptions& options) {
    return "DAD signal " + DescribeBand(options);
}

BandTrace ReadBandTrace(Lc::IAnalysis& analysis, const Lc::ISpectrumSourceDeclaration& source,
                        const Peaks::BandOptions& options) {
    if (source.XAxisUnit() != Lc::Unit::Wavelength)
        throw std::invalid_argument("the spectra have no wavelength axis");
    // Built once, outside the try below: an std::invalid_argument from here reaches the caller
    // unchanged, while one from Value becomes an ExportDataError naming the spectrum's index.
    const Peaks::BandSignal signal({source.XAxis().data(), source.XAxis().size()}, options);
    BandTrace trace;
    // Set before the early return, so that the empty trace given for a null collection still
    // carries the source's offset.
    trace.dTimeOffset = source.TimeOffset();
    const CollectionHold collection(analysis.GetSpectrumCollection(source.SpectrumCollectionId()));
    if (!collection.Get()) return trace;
    const std::int32_t nSpectra = collection->NumberOfSpectra();
    for (std::int32_t i = 0; i < nSpectra; ++i) {
        const SpectrumHold spectrum(collection->Item(i));
        const Lc::DoubleArray arrIntensity = spectrum->Intensity();
        // The time goes in first; if Value then throws, the whole trace is discarded, so a
        // returned trace has arrays of equal length.
        trace.arrTimes.push_back(spectrum->Time());
        try {
            trace.arrValues.push_back(signal.Value({arrIntensity.data(), arrIntensity.size()}));
        } catch (const std::invalid_argument& e) {
            throw ExportDataError(fmt::format("spectrum {}: {}", i, e.what()));
        }
    }
    return trace;
}

std::shared_ptr<Lc::ITraceDeclaration> MakeBandDeclaration(
    std::int32_t iTraceId, const Peaks::BandOptions& options,
    const Lc::ISpectrumSourceDeclaration& source) {
    return std::make_shared<BandDeclaration>(iTraceId, options, source);
}

std::shared_ptr<Lc::ITraceDataCollection> MakeBandData(BandTrace trace) {
    // The move spares a copy of the vectors; BandData then copies their elements into its own
    // arrays.
    return std::make_shared<BandData>(std::move(trace));
}

}  // namespace Norv::Pevo::Export

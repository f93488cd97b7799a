/*
 * Streams spectra into one of three sinks: wide CSV, long CSV, or JSON in either layout.
 * WriteSpectra walks the collection, tests each spectrum's time against the window and passes the
 * chosen ones to the sink that MakeSpectraSink made. A sink writes its header when constructed,
 * rows in Add and the end of the document in Finish, so Finish must follow the last Add. Sinks
 * take times as the module gives them and scale them themselves. The wide CSV header and row
 * functions stand apart from their sink so that a file written in blocks gets the same text.
 */
#include "export/tables/SpectraExport.h"

#include <memory>
#include <string>
#include <vector>

#include "export/format/SpectraSummary.h"
#include "export/tables/TraceExport.h"
#include "host/CsvWriter.h"
#include "host/HostNames.h"
#include "host/NumberFormat.h"

namespace Norv::Pevo::Export {

using Lc::DoubleArray;
using Lc::ISpectrum;
using Lc::ISpectrumCollection;
using Lc::ISpectrumSourceDeclaration;

namespace {

// Keeps no axis, because a column's place alone ties an intensity to its wavelength. A row is as
// long as the spectrum given, so the caller must see to it that the length matches the header.
class WideCsvSink final : public SpectraSink {
public:
    WideCsvSink(std::ostream& out, const DoubleArray& arrAxis, const TimeScale& scale)
        : m_csv(out), m_scale(scale) {
        WriteWideSpectraHeader(m_csv, arrAxis, scale);
    }
    void Add(std::int32_t, double dTime, const DoubleArray& arrIntensity) override {
        WriteWideSpectrumRow(m_csv, m_scale(dTime), arrIntensity.data(), arrIntensity.size());
    }
    void Finish() override { m_csv.Flush(); }

private:
    CsvWriter m_csv;
    TimeScale m_scale;
};

// Writes one row per intensity, so a spectrum of 3 points becomes 3 rows that repeat the same
// time, and an empty one writes nothing.
class LongCsvSink final : public SpectraSink {
public:
    LongCsvSink(std::ostream& out, const DoubleArray& arrAxis, const TimeScale& scale)
        : m_csv(out), m_arrAxis(arrAxis), m_scale(scale) {
        m_csv.Field(scale.Name("time"))
            .Field(s_WavelengthColumn)
            .Field(s_SpectrumIntensityColumn)
            .EndRow();
    }
    void Add(std::int32_t, double dTime, const DoubleArray& arrIntensity) override {
        const double dShown = m_scale(dTime);
        for (std::size_t k = 0; k < arrIntensity.size(); ++k) {
            // The axis is indexed by the position of the intensity, so a spectrum must not be
            // longer than the axis; WriteSpectra checks this before Add.
            m_csv.Number(dShown).Number(m_arrAxis[k]).Number(arrIntensity[k]).EndRow();
        }
    }
    void Finish() override { m_csv.Flush(); }

private:
    CsvWriter m_csv;
    const DoubleArray& m_arrAxis;  // the source's, outlives the sink
    TimeScale m_scale;
};

// The constructor leaves two levels open, the document's object and its "spectra" or "rows" array.
// Add appends elements to that array and Finish closes both, so no other member can follow the
// data.
class JsonSink final : public SpectraSink {
public:
    JsonSink(std::ostream& out, const ISpectrumSourceDeclaration& source,
             const SpectraExportOptions& options)
        : m_json(out),
          m_arrAxis(source.XAxis()),
          m_layout(options.layout),
          m_scale(TimeScaleFor(options.times, source.TimeOffset())) {
        m_json.BeginObject();
        m_json.MemberInteger("schema_version", s_SchemaVersion);
        m_json.MemberString("kind", s_KindSpectra);
        m_json.MemberString("layout", LayoutName(options.layout));
        WriteTimeMembers(m_json, options.times);
        m_json.MemberString("intensity_unit", s_SpectrumIntensityUnit);
        m_json.Key("source").BeginObject();
        WriteSpectrumSourceMembers(m_json, source);
        m_json.EndObject();
        m_json.Key("window").BeginObject();
        // The bounds are written unscaled because they are already in the shown unit; only the
        // member's name takes the unit from the scale.
        WriteBound(m_scale.Name("from"), options.window.dFromSeconds);
        WriteBound(m_scale.Name("to"), options.window.dToSeconds);
        m_json.EndObject();
        if (m_layout == SpectraLayout::Wide) {
            // The axis is written once ahead of the spectra; the k-th intensity of each spectrum
            // belongs to the k-th wavelength here.
            m_json.Key("wavelengths_nm").BeginArray();
            for (const double d : m_arrAxis) m_json.Number(d);
            m_json.EndArray();
            m_json.Key("spectra").BeginArray();
        } else {
            m_json.Key("columns").BeginArray();
            m_json.String(m_scale.Name("time"))
                .String(s_WavelengthColumn)
                .String(s_SpectrumIntensityColumn);
            m_json.EndArray();
            m_json.Key("rows").BeginArray();
        }
    }
    void Add(std::int32_t iIndex, double dTime, const DoubleArray& arrIntensity) override {
        if (m_layout == SpectraLayout::Wide) {
            m_json.BeginObject();
            // The index is the one the caller passes. From WriteSpectra it is the position in the
            // collection, so with a window the first index written need not be 0.
            m_json.MemberInteger("index", iIndex);
            m_json.MemberNumber(m_scale.Name("time"), m_scale(dTime));
            m_json.Key("intensities").BeginArray();
            for (const double d : arrIntensity) m_json.Number(d);
            m_json.EndArray();
            m_json.EndObject();
            return;
        }
        const double dShown = m_scale(dTime);
        for (std::size_t k = 0; k < arrIntensity.size(); ++k) {
            // A row is a bare array whose order must stay that of "columns": time, wavelength,
            // intensity.
            m_json.BeginArray()
                .Number(dShown)
                .Number(m_arrAxis[k])
                .Number(arrIntensity[k])
                .EndArray();
        }
    }
    void Finish() override {
        m_json.EndArray();
        m_json.EndObject();
        m_json.Finish();
    }

private:
    // A missing bound becomes null instead of being left out, so both members are there whether or
    // not a window was set.
    void WriteBound(std::string_view sKey, const std::optional<double>& dBound) {
        if (dBound)
            m_json.MemberNumber(sKey, *dBound);
        else
            m_json.MemberNull(sKey);
    }

    JsonWriter m_json;
    const DoubleArray& m_arrAxis;  // the source's, outlives the sink
    SpectraLayout m_layout;
    TimeScale m_scale;  // how times are shown
};

}  // namespace

// JSON is decided first because its one sink handles both layouts, while CSV has a class for each.
// The window reaches the JSON header only; no sink filters by it.
std::unique_ptr<SpectraSink> MakeSpectraSink(std::ostream& out,
                                             const ISpectrumSourceDeclaration& source,
                                             const SpectraExportOptions& options) {
    if (options.format == ExportFormat::Json) {
        return std::make_unique<JsonSink>(out, source, options);
    }
    const TimeScale scale = TimeScaleFor(options.times, source.TimeOffset());
    if (options.layout == SpectraLayout::Wide) {
        return std::make_unique<WideCsvSink>(out, source.XAxis(), scale);
    }
    return std::make_unique<LongCsvSink>(out, source.XAxis(), scale);
}

// The comparisons are negated so that a NaN time, for which both are false, is rejected as soon as
// either bound is set. Bounds of 10 and 20 keep 10 and 20 themselves; a lower bound above the
// upper one keeps nothing.
bool SpectrumWindow::Contains(double dTime) const noexcept {
    if (dFromSeconds && !(dTime >= *dFromSeconds)) return false;
    if (dToSeconds && !(dTime <= *dToSeconds)) return false;
    return true;
}

void CheckSpectrumLength(std::int32_t iIndex, const DoubleArray& arrIntensity,
                         const DoubleArray& arrAxis) {
    if (arrIntensity.size() == arrAxis.size()) return;
    throw ExportDataError(
        "spectrum " + std::to_string(iIndex) + " has " + std::to_string(arrIntensity.size()) +
        " intensities but the wavelength axis has " + std::to_string(arrAxis.size()) + " points");
}

std::string WavelengthColumnName(double dWavelength) {
    return FormatNumber(dWavelength) + "nm";
}

void WriteWideSpectraHeader(CsvWriter& csv, const DoubleArray& arrAxis, const TimeScale& scale) {
    csv.Field(scale.Name("time"));
    for (const double dWavelength : arrAxis) csv.Field(WavelengthColumnName(dWavelength));
    csv.EndRow();
}

// The time must already be scaled. The intensities come as a pointer and a count so that a row can
// be taken from the middle of a flat array of several spectra.
void WriteWideSpectrumRow(CsvWriter& csv, double dShownTime, const double* pIntensity,
                          std::size_t nIntensities) {
    csv.Number(dShownTime);
    for (std::size_t k = 0; k < nIntensities; ++k) csv.Number(pIntensity[k]);
    csv.EndRow();
}

void WriteSpectrumSourceMembers(JsonWriter& json, const ISpectrumSourceDeclaration& source) {
    json.MemberInteger("spectrum_collection_id", source.SpectrumCollectionId());
    json.MemberString("description", source.Description());
    json.MemberString("instrument", source.Instrument());
    json.MemberString("instrument_id", source.InstrumentId());
    // The offset is written as declared, whatever unit the times are shown in, which is why its
    // own unit follows it.
    json.MemberNumber("time_offset", source.TimeOffset());
    json.MemberString("time_offset_unit", s_TimeOffsetUnit);
    json.MemberString("x_axis_unit", UnitName(source.XAxisUnit()));
    json.MemberInteger("x_axis_unit_code", static_cast<std::int32_t>(source.XAxisUnit()));
    json.MemberString("x_axis_unit_symbol", UnitSymbol(source.XAxisUnit()));
    json.MemberInteger("points", static_cast<std::int64_t>(source.XAxis().size()));
}

std::size_t WriteSpectra(std::ostream& out, ISpectrumCollection& collection,
                         const ISpectrumSourceDeclaration& source,
                         const SpectraExportOptions& options) {
    const DoubleArray& arrAxis = source.XAxis();
    const std::int32_t nSpectra = collection.NumberOfSpectra();
    const auto pSink = MakeSpectraSink(out, source, options);
    const TimeScale scale = TimeScaleFor(options.times, source.TimeOffset());
    std::size_t nWritten = 0;
    for (std::int32_t i = 0; i < nSpectra; ++i) {
        // Held for one turn of the loop, so a spectrum is released before the next is taken, also
        // when something below throws.
        const SpectrumHold spectrum(collection.Item(i));
        const double dTime = (*spectrum).Time();
        // The scaled time serves this test only. Add gets dTime unscaled, since the sink scales
        // it: 120 s shown in minutes is 2, and scaling twice would divide by 60 again.
        if (options.window.Contains(scale(dTime))) {
            // The intensities are fetched only for spectra inside the window, so those outside
            // cost no more than their time.
            const DoubleArray arrIntensity = (*spectrum).Intensity();
            CheckSpectrumLength(i, arrIntensity, arrAxis);
            pSink->Add(i, dTime, arrIntensity);
            ++nWritten;
        }
        // Reported for skipped spectra too, so the count runs up to the whole collection even when
        // few are written.
        if (options.progress) {
            options.progress(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(nSpectra));
        }
    }
    // Reached only if no spectrum raised an error; after an exception the stream holds a document
    // without its end, which the caller must discard.
    pSink->Finish();
    return nWritten;
}

}  // namespace Norv::Pevo::Export

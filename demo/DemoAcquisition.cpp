#include "demo/DemoAcquisition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Tools {
namespace {

namespace Layout = Lc::AcquisitionLayout;

using Component::SpectrumRecord;
using Component::TraceRecord;

// Raw trace codes of the .unt file.
constexpr std::int16_t s_CodeUv = 4;
constexpr std::int16_t s_CodeDad = 2;
constexpr std::int16_t s_CodeMs = 128;
constexpr std::int16_t s_CodeUvTime = 16;
constexpr std::int16_t s_CodeDadTime = 32;
constexpr std::int16_t s_CodeMsTime = 64;
constexpr std::int16_t s_CodePumpTime = 257;
constexpr std::int16_t s_CodePump1Pressure = 258;
constexpr std::int16_t s_CodePump2Pressure = 259;
constexpr std::int16_t s_CodeColumnPressure = 260;
constexpr std::int16_t s_CodeFlow = 261;
constexpr std::int16_t s_CodeSolventA = 262;

// Detector kinds of the method record's detector table.
constexpr std::int32_t s_KindLc1 = 1;
constexpr std::int32_t s_KindLc2 = 2;
constexpr std::int32_t s_KindMs = 3;

constexpr double s_RunMinutes = 10.0;
constexpr double s_SecondsPerMinute = 60.0;
constexpr double s_MillisecondsPerMinute = 60000.0;
constexpr double s_WavelengthMin = 190.0;
constexpr double s_WavelengthMax = 600.0;
constexpr std::int32_t s_Uv1Wavelength = 254;
constexpr std::int32_t s_Uv2Wavelength = 280;
constexpr std::int32_t s_DadWavelength = 230;
constexpr int s_MinimumSize = 2;

struct Band {
    double dCentre;  // nm
    double dWidth;   // nm, one standard deviation
    double dHeight;  // relative to the compound's strongest band
};

struct Compound {
    double dRetention;   // min
    double dSigma;       // min, the leading half of the peak
    double dHeight;      // mAU at the strongest band
    double dMsResponse;  // counts at the peak's apex
    std::array<Band, 3> arrBands;
};

// Uracil, caffeine, acetophenone, a yellow azo dye and naphthalene.
constexpr std::array<Compound, 5> s_Compounds = {{
    {1.05, 0.035, 350.0, 2.0e5, {{{202, 18, 1.0}, {259, 14, 0.9}, {0, 1, 0}}}},
    {2.40, 0.040, 500.0, 1.2e6, {{{205, 15, 1.0}, {273, 13, 0.55}, {0, 1, 0}}}},
    {4.30, 0.045, 420.0, 8.0e5, {{{245, 12, 1.0}, {280, 10, 0.08}, {320, 15, 0.02}}}},
    {5.60, 0.050, 180.0, 3.0e5, {{{258, 16, 0.5}, {427, 35, 1.0}, {0, 1, 0}}}},
    {7.20, 0.050, 650.0, 1.5e5, {{{220, 8, 1.0}, {275, 10, 0.06}, {311, 4, 0.01}}}},
}};

constexpr double s_TailingFactor = 1.4;  // the trailing half of a peak is this much wider

// A deterministic value in [-1, 1) for (seed, index): the same on every platform.
double Noise(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull + index + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double Gaussian(double x, double dCentre, double dWidth) {
    const double u = (x - dCentre) / dWidth;
    return std::exp(-0.5 * u * u);
}

// Relative amount of the compound at the detector at time t (min): a slightly tailing peak.
double Elution(const Compound& compound, double t) {
    const double dSigma =
        t < compound.dRetention ? compound.dSigma : compound.dSigma * s_TailingFactor;
    return Gaussian(t, compound.dRetention, dSigma);
}

double Absorption(const Compound& compound, double dWavelength) {
    double d = 0.0;
    for (const Band& band : compound.arrBands)
        d += band.dHeight * Gaussian(dWavelength, band.dCentre, band.dWidth);
    return d;
}

// Percent B of the gradient at time t (min): 5 % for 0.5 min, to 95 % at 8 min, held to
// 9 min, back to 5 % at 9.2 min.
double PercentB(double t) {
    constexpr double s_Low = 5.0;
    constexpr double s_High = 95.0;
    if (t < 0.5) return s_Low;
    if (t < 8.0) return s_Low + (s_High - s_Low) * (t - 0.5) / 7.5;
    if (t < 9.0) return s_High;
    if (t < 9.2) return s_High - (s_High - s_Low) * (t - 9.0) / 0.2;
    return s_Low;
}

// Absorbance (mAU) of the eluate at time t and one wavelength, with the gradient's drift.
double Absorbance(double t, double dWavelength) {
    double d = 0.0;
    for (const Compound& compound : s_Compounds) {
        d += compound.dHeight * Elution(compound, t) * Absorption(compound, dWavelength);
    }
    const double dDrift =
        8.0 * PercentB(t) / 100.0 * std::exp(-(dWavelength - s_WavelengthMin) / 15.0);
    return d + dDrift;
}

double FlowAt(double t) {
    return s_DemoFlowRate * std::min(1.0, t / 0.1);
}

// System pressure (bar) from the viscosity of the water/acetonitrile mixture.
double PressureAt(double t) {
    const double x = PercentB(t) / 100.0;
    const double dViscosity = 0.89 * (1 - x) + 0.34 * x + 1.1 * x * (1 - x) * (1 - x);
    return 420.0 * dViscosity * FlowAt(t) / s_DemoFlowRate;
}

int Scaled(int nPoints, int iDivisor) {
    return std::max(s_MinimumSize, nPoints / iDivisor);
}

double TimeOfPoint(int i, int nPoints) {
    return s_RunMinutes * i / (nPoints - 1);
}

// A trace of n points whose value at each point is f(time in minutes, index).
template <typename F>
TraceRecord MakeTrace(std::int16_t code, int nPoints, F f) {
    TraceRecord trace;
    trace.kwTraceType = code;
    trace.dSliceWidth = (nPoints - 1) / (s_RunMinutes * s_SecondsPerMinute);
    trace.arrValues.reserve(static_cast<std::size_t>(nPoints));
    for (int i = 0; i < nPoints; ++i) {
        trace.arrValues.push_back(
            static_cast<float>(f(TimeOfPoint(i, nPoints), static_cast<std::uint64_t>(i))));
    }
    return trace;
}

TraceRecord MakeTimeTrace(std::int16_t code, int nPoints) {
    return MakeTrace(code, nPoints, [](double t, std::uint64_t) { return t; });
}

Lc::DuzU2::PROCEDURESTRUCT MakeMethod() {
    Lc::DuzU2::PROCEDURESTRUCT method{};
    method.SetFlowRate(s_DemoFlowRate);
    const auto setEntry = [&](int k, std::int32_t iKind, std::int32_t iWavelength,
                              std::string_view sName) {
        method.SetDetectorKind(k, iKind);
        method.SetDetectorWavelength(k, iWavelength);
        method.SetDetectorName(k, sName);
    };
    setEntry(0, s_KindLc1, s_Uv1Wavelength, "VWD1");
    setEntry(1, s_KindLc1, s_Uv2Wavelength, "VWD2");
    setEntry(2, s_KindLc1, s_DadWavelength, "DAD1");
    setEntry(3, s_KindMs, 0, "TIC");
    setEntry(4, s_KindLc2, 0, "AIN1");
    method.SetInstrumentName(s_KindLc1, "DuzU2 Demo LC");
    method.SetInstrumentName(s_KindLc2, "Analog only");
    method.SetInstrumentName(s_KindMs, "DuzU2 Demo MS");
    return method;
}

Lc::DuzU2::SHORTHWDSETUP_2 MakeInstrument() {
    // Used by the module only without a .kws file; the demo's .kws file takes precedence.
    Lc::DuzU2::SHORTHWDSETUP_2 instrument{};
    instrument.SetOffsetLc2(2.0 * s_DemoKwsOffsetLc2);
    instrument.SetOffsetMs(2.0 * s_DemoKwsOffsetMs);
    return instrument;
}

void AddDetectorTraces(DemoContent& content, int n) {
    auto& traces = content.unt.traces;
    const auto uv = [](double dWavelength, std::uint64_t seed) {
        return [=](double t, std::uint64_t i) {
            return Absorbance(t, dWavelength) + 0.05 * Noise(seed, i);
        };
    };
    traces.push_back(MakeTimeTrace(s_CodeUvTime, n));                   // 0
    traces.push_back(MakeTrace(s_CodeUv, n, uv(s_Uv1Wavelength, 1)));   // 1
    traces.push_back(MakeTrace(s_CodeUv, n, uv(s_Uv2Wavelength, 2)));   // 2
    traces.push_back(MakeTimeTrace(s_CodeDadTime, n));                  // 3
    traces.push_back(MakeTrace(s_CodeDad, n, uv(s_DadWavelength, 3)));  // 4
    const int nMs = Scaled(n, 2);
    traces.push_back(MakeTimeTrace(s_CodeMsTime, nMs));                        // 5
    traces.push_back(MakeTrace(s_CodeMs, nMs, [](double t, std::uint64_t i) {  // 6
        // The eluate reaches the MS s_DemoMsDelayMinutes after it passed the UV cells.
        const double tAtUv = t - s_DemoMsDelayMinutes;
        double d = 1.5e5 + 4.0e4 * PercentB(tAtUv) / 100.0 + 3.0e3 * Noise(4, i);
        for (const Compound& compound : s_Compounds)
            d += compound.dMsResponse * Elution(compound, tAtUv);
        return d;
    }));
    traces.push_back(MakeTrace(s_CodeUv, n, [](double t, std::uint64_t i) {  // 7
        const double dMarker = t < 0.05 ? 4.0 : 0.0;                         // the injection marker
        return 1.0 + dMarker + 0.01 * std::sin(t) + 0.001 * Noise(5, i);
    }));
    content.arrTraces.push_back({0, 1, "UV (254nm)"});
    content.arrTraces.push_back({0, 2, "UV (280nm)"});
    content.arrTraces.push_back({3, 4, "DAD (DAD1)"});
    content.arrTraces.push_back({5, 6, "MS (TIC)"});
    content.arrTraces.push_back({0, 7, "Analog Only"});
}

void AddPumpTraces(DemoContent& content, int n) {
    auto& traces = content.unt.traces;
    const int nPump = Scaled(n, 4);
    const int iTime = static_cast<int>(traces.size());
    traces.push_back(MakeTimeTrace(s_CodePumpTime, nPump));
    const auto pressure = [](double dFactor, double dShift, std::uint64_t seed) {
        return [=](double t, std::uint64_t i) {
            return dFactor * PressureAt(t) + dShift + 0.3 * Noise(seed, i);
        };
    };
    traces.push_back(MakeTrace(s_CodePump1Pressure, nPump, pressure(1.0, 2.0, 6)));
    traces.push_back(MakeTrace(s_CodePump2Pressure, nPump, pressure(1.0, -1.0, 7)));
    traces.push_back(MakeTrace(s_CodeColumnPressure, nPump, pressure(0.92, 0.0, 8)));
    traces.push_back(MakeTrace(s_CodeFlow, nPump, [](double t, std::uint64_t i) {
        return std::max(0.0, FlowAt(t) + 0.0002 * Noise(9, i));
    }));
    traces.push_back(MakeTrace(s_CodeSolventA, nPump,
                               [](double t, std::uint64_t) { return 100.0 - PercentB(t); }));
    traces.push_back(
        MakeTrace(s_CodeSolventA + 1, nPump, [](double t, std::uint64_t) { return PercentB(t); }));
    traces.push_back(
        MakeTrace(s_CodeSolventA + 2, nPump, [](double, std::uint64_t) { return 0.0; }));
    traces.push_back(
        MakeTrace(s_CodeSolventA + 3, nPump, [](double, std::uint64_t) { return 0.0; }));
    const std::array<const char*, 8> arrNames = {
        "LC Pump 1 Pressure", "LC Pump 2 Pressure", "LC Column Pressure", "Flow",
        "Solvent A",          "Solvent B",          "Solvent C",          "Solvent D"};
    for (int k = 0; k < static_cast<int>(arrNames.size()); ++k) {
        content.arrTraces.push_back({iTime, iTime + 1 + k, arrNames[static_cast<std::size_t>(k)]});
    }
}

Component::U2Content MakeSpectra(const DemoSize& size) {
    Component::U2Content u2;
    u2.dUvMin = s_WavelengthMin;
    u2.dUvMax = s_WavelengthMax;
    u2.iPointsPerSpectrum = size.iPointsPerSpectrum;
    u2.dTimeMinMinutes = 0.0;
    u2.dTimeMaxMinutes = s_RunMinutes;
    const double dStep = (s_WavelengthMax - s_WavelengthMin) / (size.iPointsPerSpectrum - 1);
    u2.spectra.reserve(static_cast<std::size_t>(size.iSpectra));
    for (int i = 0; i < size.iSpectra; ++i) {
        const double t = TimeOfPoint(i, size.iSpectra);
        SpectrumRecord spectrum;
        spectrum.dTimeMs = t * s_MillisecondsPerMinute;
        spectrum.arrIntensities.reserve(static_cast<std::size_t>(size.iPointsPerSpectrum));
        for (int k = 0; k < size.iPointsPerSpectrum; ++k) {
            const double dWavelength = s_WavelengthMin + k * dStep;
            const auto iNoise =
                static_cast<std::uint64_t>(i) * 4096u + static_cast<std::uint64_t>(k);
            spectrum.arrIntensities.push_back(
                static_cast<float>(Absorbance(t, dWavelength) + 0.05 * Noise(10, iNoise)));
        }
        u2.spectra.push_back(std::move(spectrum));
    }
    return u2;
}

std::string MakeSampleInfo() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<SampleInfo>\n"
           "  <SampleName>DuzU2 demo mix</SampleName>\n"
           "  <Vial>P1-A-01</Vial>\n"
           "  <Method>Gradient 5-95 % B in 7.5 min, 0.4 mL/min, 254/280 nm, DAD 190-600 "
           "nm</Method>\n"
           "  <InjectionVolume unit=\"\xC2\xB5L\">2</InjectionVolume>\n"
           "  <Operator>demo</Operator>\n"
           "</SampleInfo>\n";
}

void CheckSize(const DemoSize& size) {
    if (size.iPointsPerTrace < s_MinimumSize || size.iSpectra < s_MinimumSize ||
        size.iPointsPerSpectrum < s_MinimumSize) {
        throw std::invalid_argument(
            "the demo needs at least 2 points per trace, 2 spectra and 2 points per spectrum");
    }
}

bool HasExtension(const std::filesystem::path& file, std::string_view sExtension) {
    std::string sFound = file.extension().string();
    std::transform(sFound.begin(), sFound.end(), sFound.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return sFound == sExtension;
}

// Another acquisition's .unt or .kws file in `dir` would make the directory ambiguous.
void CheckNoOtherAcquisition(const std::filesystem::path& dir) {
    const std::string sOwn(s_DemoBaseName);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto& file = entry.path();
        if (!HasExtension(file, Layout::s_TraceFileExtension) &&
            !HasExtension(file, Layout::s_SampleFileExtension))
            continue;
        if (file.stem().string() == sOwn) continue;
        throw std::invalid_argument("the directory " + dir.string() + " already holds " +
                                    file.filename().string() + "; choose an empty directory");
    }
}

}  // namespace

DemoContent BuildDemoContent(const DemoSize& size) {
    CheckSize(size);
    DemoContent content;
    content.unt.method = MakeMethod();
    content.unt.instrument = MakeInstrument();
    AddDetectorTraces(content, size.iPointsPerTrace);
    AddPumpTraces(content, size.iPointsPerTrace);
    content.u2 = MakeSpectra(size);
    content.sKws = Component::MakeKwsDocument(s_DemoKwsOffsetLc2, s_DemoKwsOffsetMs);
    content.sSampleInfo = MakeSampleInfo();
    return content;
}

void WriteDemoAcquisition(const std::filesystem::path& dir, const DemoSize& size) {
    const DemoContent content = BuildDemoContent(size);
    std::filesystem::create_directories(dir);
    CheckNoOtherAcquisition(dir);
    const std::string sBase(s_DemoBaseName);
    Component::WriteU2File(dir / (sBase + std::string(Layout::s_SpectraFileExtension)), content.u2);
    Component::WriteFileAtomically(dir / (sBase + std::string(Layout::s_SampleFileExtension)),
                                   content.sKws);
    Component::WriteFileAtomically(dir / std::string(Layout::s_SampleInfoFilename),
                                   content.sSampleInfo);
    Component::WriteUntFile(dir / (sBase + std::string(Layout::s_TraceFileExtension)), content.unt);
}

}  // namespace Norv::Pevo::Tools

// capi_fixtures DIR: the acquisitions the C interface's tests read, and what the C++ host reads
// from them, for the C tests to compare with.
//
// DIR/demo        the demo acquisition (our own writer), small
// DIR/damaged     the demo with the second declared trace's data block and the last spectrum's
//                 block damaged (their checksums fail)
// DIR/broken      the demo with its method record damaged: it does not open
// DIR/badkws      the demo with a .kws sample file that is not well-formed
// DIR/bare        the demo without its .u2 file and sampleinfo.xml
// DIR/empty       a directory without a .unt file
// DIR/nan, DIR/backwards
//                 a DAD run whose trace 0 holds a NaN, or whose times go back: the peak search
//                 refuses them
// DIR/ref/        the C++ host's reading of DIR/demo, through the module's host interfaces and
//                 the exports' own functions: declarations.tsv, trace_<id>.bin (u64 times,
//                 u64 values, the times, the values), wavelengths.bin, spectra.bin (u64 rows,
//                 u64 columns, the times, the row-major matrix), method.tsv, sample_fields.tsv
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "demo/DemoAcquisition.h"
#include "host/AcquisitionMethod.h"
#include "host/DisposeHold.h"
#include "host/HostNames.h"
#include "host/SampleInfoFields.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"
#include "tests/support_acquisition/BlockDamage.h"

namespace {

namespace fs = std::filesystem;
using namespace Norv::Pevo;
using namespace DuzU2Test;

void WriteDoubles(std::ofstream& out, const std::vector<double>& arr) {
    out.write(reinterpret_cast<const char*>(arr.data()),
              static_cast<std::streamsize>(arr.size() * sizeof(double)));
}

void WriteCount(std::ofstream& out, std::size_t n) {
    const std::uint64_t u = n;
    out.write(reinterpret_cast<const char*>(&u), sizeof u);
}

std::string Number(double d) {
    std::ostringstream text;
    text.precision(17);
    text << d;
    return text.str();
}

void WriteReference(const fs::path& unt, const fs::path& ref) {
    fs::create_directories(ref);
    Lc::DuzU2::Analysis analysis(unt.string());
    const auto arrDecls = analysis.GetTraceDeclarations();
    const Export::AcquisitionMethod method = Export::ReadAcquisitionMethod(unt.string());
    std::ofstream decls(ref / "declarations.tsv");
    for (std::size_t i = 0; i < arrDecls.size(); ++i) {
        const Lc::ITraceDeclaration& decl = *arrDecls[i];
        auto pData = analysis.GetTraceDataCollection(decl.TraceId());
        const auto* pDetector = Export::DetectorOfDeclaration(method, arrDecls, i);
        decls << decl.TraceId() << '\t' << decl.Description() << '\t' << decl.Instrument() << '\t'
              << decl.InstrumentId() << '\t' << Export::TraceTypeName(decl.Type()) << '\t'
              << Export::UnitName(decl.TraceUnit()) << '\t' << Export::UnitSymbol(decl) << '\t'
              << Number(decl.TimeOffset()) << '\t' << pData->Values().size() << '\t'
              << (pDetector ? pDetector->iEntry : -1) << '\n';
        std::ofstream trace(ref / ("trace_" + std::to_string(decl.TraceId()) + ".bin"),
                            std::ios::binary);
        WriteCount(trace, pData->Times().size());
        WriteCount(trace, pData->Values().size());
        WriteDoubles(trace, {pData->Times().begin(), pData->Times().end()});
        WriteDoubles(trace, {pData->Values().begin(), pData->Values().end()});
        pData->Dispose();
    }
    const auto pSource = analysis.GetSpectrumSourceDeclarations().at(0);
    std::ofstream axis(ref / "wavelengths.bin", std::ios::binary);
    WriteCount(axis, pSource->XAxis().size());
    WriteDoubles(axis, {pSource->XAxis().begin(), pSource->XAxis().end()});
    Export::DisposeHold<Lc::ISpectrumCollection> collection(
        analysis.GetSpectrumCollection(pSource->SpectrumCollectionId()));
    std::vector<double> arrTimes;
    std::vector<double> arrMatrix;
    for (std::int32_t i = 0; i < collection->NumberOfSpectra(); ++i) {
        Export::DisposeHold<Lc::ISpectrum> spectrum(collection->Item(i));
        arrTimes.push_back(spectrum->Time());
        const auto arrIntensity = spectrum->Intensity();
        arrMatrix.insert(arrMatrix.end(), arrIntensity.begin(), arrIntensity.end());
    }
    std::ofstream spectra(ref / "spectra.bin", std::ios::binary);
    WriteCount(spectra, arrTimes.size());
    WriteCount(spectra, pSource->XAxis().size());
    WriteDoubles(spectra, arrTimes);
    WriteDoubles(spectra, arrMatrix);
    std::ofstream methodOut(ref / "method.tsv");
    methodOut << Number(method.dFlowRate) << '\n';
    for (const auto& detector : method.arrDetectors) {
        methodOut << detector.iEntry << '\t' << detector.iKind << '\t' << detector.KindName()
                  << '\t' << detector.sName << '\t' << detector.sInstrument << '\t'
                  << (detector.HasWavelength() ? detector.iWavelength : 0) << '\n';
    }
    const auto arrBytes = analysis.SampleInfo();
    std::ofstream fields(ref / "sample_fields.tsv");
    const auto arrFields = Export::FlattenSampleInfo(Export::ReadSampleInfoDocument(arrBytes));
    if (!arrFields) throw std::runtime_error("the demo's sampleinfo.xml does not read");
    for (const auto& field : *arrFields) fields << field.sName << '\t' << field.sValue << '\n';
    analysis.Close();
}

// A DAD run of one trace with these times (minutes) and values, copied into `dir`.
void WriteHostileTrace(const fs::path& dir, std::vector<float> arrMinutes,
                       std::vector<float> arrValues) {
    DuzU2Test::AcquisitionBuilder acq;
    acq.Detector(0, 2, 0, "DAD1").Instrument(2, "LC DAD").FlowRate(0.5);
    acq.TimeTrace(32, std::move(arrMinutes)).Trace(2, std::move(arrValues));
    acq.Write();
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(acq.Directory()))
        fs::copy_file(entry.path(), dir / entry.path().filename());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: capi_fixtures DIR\n";
        return 2;
    }
    try {
        const fs::path dir = argv[1];
        fs::remove_all(dir);
        const Tools::DemoSize size{
            .iPointsPerTrace = 240, .iSpectra = 40, .iPointsPerSpectrum = 26};
        Tools::WriteDemoAcquisition(dir / "demo", size);
        Tools::WriteDemoAcquisition(dir / "damaged", size);
        const fs::path damaged = dir / "damaged" / "demo.unt";
        DamageBlock(dir / "damaged" / "demo.u2", s_SpectrumBlock, -1);
        Tools::WriteDemoAcquisition(dir / "broken", size);
        DamageBlock(dir / "broken" / "demo.unt", s_MethodBlock, 0);
        Tools::WriteDemoAcquisition(dir / "badkws", size);
        WriteBytes(dir / "badkws" / "demo.kws", "<Sample><broken");
        Tools::WriteDemoAcquisition(dir / "bare", size);
        fs::remove(dir / "bare" / "demo.u2");
        fs::remove(dir / "bare" / "sampleinfo.xml");
        fs::create_directories(dir / "empty");
        const float fNaN = std::numeric_limits<float>::quiet_NaN();
        WriteHostileTrace(dir / "nan", {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f},
                          {0.0f, 1.0f, fNaN, 1.0f, 0.0f, 0.0f});
        WriteHostileTrace(dir / "backwards", {0.0f, 0.1f, 0.2f, 0.15f, 0.4f, 0.5f},
                          {0.0f, 1.0f, 2.0f, 1.0f, 0.0f, 0.0f});
        WriteReference(dir / "demo" / "demo.unt", dir / "ref");
    } catch (const std::exception& e) {
        std::cerr << "capi_fixtures: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

#include "bench/CApiRun.h"

#include <stdexcept>
#include <string>

#include "analysis/Analysis.h"
#include "bench/Floors.h"
#include "include/duzu2/duzu2.h"

namespace Norv::Pevo::Bench {
namespace {

void Check(duzu2_status status, const char* pszCall) {
    if (status != DUZU2_OK) {
        throw std::runtime_error(std::string(pszCall) + ": " + duzu2_last_error_message());
    }
}

}  // namespace

CApiFigures MeasureCApiTrace(const std::filesystem::path& untPath, std::size_t nPoints,
                             int nRounds) {
    Lc::DuzU2::Analysis analysis(untPath.string());
    duzu2_acquisition* pAcq = nullptr;
    Check(duzu2_open(untPath.c_str(), &pAcq), "duzu2_open");
    TouchedBuffer<double> times(nPoints);
    TouchedBuffer<double> values(nPoints);
    auto cpp = [&] {
        auto pData = analysis.GetTraceDataCollection(0);
        Touch(pData->Values().data());
    };
    auto borrowed = [&] {
        duzu2_trace* pTrace = nullptr;
        Check(duzu2_trace_read(pAcq, 0, &pTrace), "duzu2_trace_read");
        const double* pTimes = nullptr;
        const double* pValues = nullptr;
        std::size_t nTimes = 0;
        std::size_t nValues = 0;
        Check(duzu2_trace_borrow(pTrace, &pTimes, &nTimes, &pValues, &nValues),
              "duzu2_trace_borrow");
        if (nValues != nPoints) throw std::runtime_error("the borrowed trace has the wrong length");
        Touch(pValues);
        duzu2_trace_free(pTrace);
    };
    auto copied = [&] {
        duzu2_trace* pTrace = nullptr;
        Check(duzu2_trace_read(pAcq, 0, &pTrace), "duzu2_trace_read");
        std::size_t nTimes = nPoints;
        std::size_t nValues = nPoints;
        Check(duzu2_trace_copy(pTrace, 0, times.Data(), &nTimes, values.Data(), &nValues),
              "duzu2_trace_copy");
        Touch(values.Data());
        duzu2_trace_free(pTrace);
    };
    const std::vector<Samples> arrSamples = SamplesInTurn(nRounds, {cpp, borrowed, copied});
    duzu2_close(pAcq);
    analysis.Close();
    analysis.Dispose();
    return CApiFigures{arrSamples[0], arrSamples[1], arrSamples[2]};
}

}  // namespace Norv::Pevo::Bench

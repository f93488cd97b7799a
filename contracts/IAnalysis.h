// The host's view of one open acquisition.
//
// Arrays returned are the caller's; the records in them are shared and immutable. Every member
// but Dispose fails with an invalid operation once the analysis is closed. Use one analysis and
// everything taken from it from one thread at a time.
//
//   Analysis analysis("/data/run7/run7.unt");
//   for (const auto& pDecl : analysis.GetTraceDeclarations()) {
//       auto pData = analysis.GetTraceDataCollection(pDecl->TraceId());
//       plot(pDecl->Description(), pData->Times(), pData->Values());
//   }
//   analysis.Close();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/ISpectrumCollection.h"
#include "contracts/ISpectrumSourceDeclaration.h"
#include "contracts/ITraceDataCollection.h"
#include "contracts/ITraceDeclaration.h"

namespace Norv::Pevo::Lc {

class IAnalysis {
public:
    virtual ~IAnalysis() = default;

    virtual std::vector<std::shared_ptr<ITraceDeclaration>> GetTraceDeclarations() = 0;
    virtual std::shared_ptr<ITraceDataCollection> GetTraceDataCollection(std::int32_t traceId) = 0;
    virtual std::vector<std::shared_ptr<ISpectrumSourceDeclaration>>
    GetSpectrumSourceDeclarations() = 0;
    // Null when the acquisition offers no spectra.
    virtual std::shared_ptr<ISpectrumCollection> GetSpectrumCollection(
        std::int32_t spectrumCollectionId) = 0;
    virtual void Refresh() = 0;
    virtual void Close() = 0;
    // The bytes of the acquisition's sample information, read anew at every call.
    virtual std::vector<std::uint8_t> SampleInfo() = 0;
    virtual void Dispose() = 0;
};

}  // namespace Norv::Pevo::Lc

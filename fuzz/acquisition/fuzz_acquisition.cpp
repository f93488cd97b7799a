// libFuzzer target: the input is a whole acquisition directory (see AcquisitionInput.h for the
// split into run.unt, run.u2, run.kws and sampleinfo.xml); a host session runs over it with the
// real reader component. A failure must be one of the module's failure kinds; any other
// exception, a crash, a sanitizer report or a platform resource left alive after the session
// (task memory, BSTRs, SAFEARRAYs, error objects, reader objects) is a finding. Its mutator
// makes the checksums of the mutated .unt and .u2 files right (LLVMFuzzerCustomMutator below),
// so that mutations get past them; the inputs are written to one scratch directory of the
// process (FuzzScratch.h), removed when it ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "component/ReaderComponent.h"
#include "contracts/Errors.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/acquisition/AcquisitionInput.h"
#include "fuzz/acquisition/HostSession.h"
#include "fuzz/acquisition/InputChecksums.h"
#include "platform/Bstr.h"
#include "platform/ErrorInfo.h"
#include "platform/TaskMemory.h"
#include "platform/Variant.h"

namespace {

namespace P = Norv::Pevo::Platform;

struct LiveCounts {
    std::int64_t nTaskMem = P::TaskMemLiveCount();
    std::int64_t nBstrs = P::BstrLiveCount();
    std::int64_t nSafeArrays = P::SafeArrayLiveCount();
    std::int64_t nErrorInfos = (P::SetErrorInfo(0, nullptr), P::ErrorInfoLiveCount());
    std::int64_t nReaders = Norv::Pevo::Component::LiveObjectCount();
    bool operator==(const LiveCounts&) const = default;
};

const std::string& WorkDirectoryPath() {
    return DuzU2Fuzz::FuzzScratch::Path("acq");
}

[[noreturn]] void Finding(const char* pszWhat, const std::string& sDetail) {
    std::fprintf(stderr, "fuzz_acquisition: %s: %s\n", pszWhat, sDetail.c_str());
    DuzU2Fuzz::FuzzScratch::Remove();
    std::abort();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* pData, std::size_t cbData, std::size_t cbMax);

// libFuzzer's own mutations, then, seven times in eight, every checksum of the two container
// files made right: the checks behind the checksums are reached, and a finding is an input
// that shows its fault as it stands. The eighth keeps checksum mismatches in the corpus.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* pData, std::size_t cbData,
                                               std::size_t cbMax, unsigned int uSeed) {
    cbData = LLVMFuzzerMutate(pData, cbData, cbMax);
    if (uSeed % 8 != 0) DuzU2Fuzz::RepairInputChecksums(pData, cbData);
    return cbData;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    Norv::Pevo::Component::RegisterReaderComponent();
    const std::string sUntPath = DuzU2Reliability::WriteAcquisitionFiles(
        DuzU2Reliability::SplitAcquisitionInput(pData, cbData), WorkDirectoryPath());
    const LiveCounts before;
    try {
        DuzU2Reliability::RunHostSession(sUntPath);
    } catch (const Norv::Pevo::Lc::DuzU2::DuzU2Error&) {
        // One of the module's failure kinds: what a hostile acquisition may cause.
    } catch (const std::exception& e) {
        Finding("an exception that is no failure kind of the module", e.what());
    } catch (...) {
        Finding("an exception that is no failure kind of the module", "not a std::exception");
    }
    if (!(LiveCounts{} == before)) Finding("platform resources left alive", sUntPath);
    return 0;
}

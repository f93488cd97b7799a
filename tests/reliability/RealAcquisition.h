// Helpers of the reliability tests that run on the real reader component: a whole DAD run
// written with the project's writer, the outcome of a call as a value, and a probe for whether
// file permissions can stop this process at all (they cannot stop a privileged one).
// Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "contracts/Errors.h"
#include "tests/support_acquisition/AcquisitionBuilder.h"

namespace DuzU2Test {

// A DAD run with a UV trace, a trace without time trace, pressure and flow, spectra of the
// given .u2 version (0x100 computed times, 0x101 stored times), a sample file and sample
// information.
void WriteDadRun(AcquisitionBuilder& acq, std::uint32_t uU2Version = 0x101);

// What a call raised, or nothing.
struct Outcome {
    bool bRaised = false;
    bool bDuzU2Error = false;  // one of the module's failure kinds
    Norv::Pevo::Lc::DuzU2::ErrorKind kind = Norv::Pevo::Lc::DuzU2::ErrorKind::Component;
    std::string sMessage;
    std::optional<std::int32_t> hr;           // component errors
    std::optional<std::string> sDescription;  // component errors with an error object
    std::optional<std::error_code> code;      // file-system errors
};

Outcome OutcomeOf(const std::function<void()>& fn);
// "ok", or "<kind>: <message>[ (status 0x..., <description>)]" for messages in test output.
std::string ToString(const Outcome& outcome);

// Whether a file with no permissions at all is unreadable to this process.
bool PermissionsApply();

}  // namespace DuzU2Test

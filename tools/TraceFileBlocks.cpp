#include "tools/TraceFileBlocks.h"

#include "contracts/Errors.h"

namespace Norv::Pevo::Tools {

namespace DuzU2 = Lc::DuzU2;

TraceFileBlocks::TraceFileBlocks(const std::string& sUntPath) : m_reader(sUntPath) {}

TraceFileBlocks::~TraceFileBlocks() = default;

std::int16_t TraceFileBlocks::Count() {
    return m_reader.TraceCount();
}

TraceBlockCheck TraceFileBlocks::Check(std::int16_t i) {
    TraceBlockCheck check;
    try {
        const Export::TraceBlock block = m_reader.ReadTrace(i);
        check.code = block.code;
        check.nPoints = static_cast<std::int32_t>(block.arrValues.size());
    } catch (const DuzU2::DuzU2Error& e) {
        check.problem = ProblemOf(e);
    }
    return check;
}

}  // namespace Norv::Pevo::Tools

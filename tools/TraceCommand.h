// TraceCommand: `duzu2 trace ACQ ID... [--format csv|json] [-o FILE]`, the times (seconds)
// and values of the traces named by their ids.
//
// CSV of one trace: "time_s,<unit>"; of several: "trace_id,time_s,value" rows. Each trace is
// read, written and dropped before the next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/IAnalysis.h"
#include "contracts/ITraceDeclaration.h"
#include "tools/Command.h"

namespace Norv::Pevo::Tools {

// A trace id as typed: decimal digits only (no sign, no "0x"), within the range of an id.
// Raises CliError (usage) otherwise.
std::int32_t ParseTraceId(const std::string& sId);
// The declarations of the ids as typed, in their order. Raises CliError for an id that is not
// a number, the module's out-of-range error for one the acquisition does not declare.
std::vector<std::shared_ptr<Lc::ITraceDeclaration>> ChooseDeclarations(
    Lc::IAnalysis& analysis, const std::vector<std::string>& arrIds);

class TraceCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                    // ACQ
    std::vector<std::string> m_arrIds;     // ID..., as typed
    std::string m_sFormat;                 // --format (or --json)
    Export::TimeOptions m_times;           // --minutes, --apply-offsets
    std::optional<std::string> m_sOutput;  // -o
};

}  // namespace Norv::Pevo::Tools

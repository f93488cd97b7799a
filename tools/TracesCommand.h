// TracesCommand: `duzu2 traces ACQ [--json]`, the trace declarations of an acquisition with
// their points and time ranges, as a table or as a JSON document.
#pragma once

#include <string>

#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class TracesCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;     // ACQ
    bool m_bJson = false;   // --json
};

}  // namespace Norv::Pevo::Tools

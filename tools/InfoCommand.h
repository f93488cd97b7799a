// InfoCommand: `duzu2 info ACQ`, an overview of one acquisition for people: the files in use,
// the trace declarations with their points and time ranges, the spectrum source and the size
// of the sample information.
#pragma once

#include <string>

#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class InfoCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;  // ACQ
};

}  // namespace Norv::Pevo::Tools

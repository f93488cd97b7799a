// DemoCommand: `duzu2 demo DIR`, writes the bundled demo acquisition into DIR (see
// DemoAcquisition.h), optionally larger or smaller than the default run.
#pragma once

#include <string>

#include "tools/Command.h"
#include "tools/DemoAcquisition.h"

namespace Norv::Pevo::Tools {

class DemoCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sDir;  // DIR
    DemoSize m_size;     // --points, --spectra, --spectrum-points
};

}  // namespace Norv::Pevo::Tools

// DemoCommand: `duzu2 demo DIR`, writes the bundled demo acquisition into DIR (see
// DemoAcquisition.h), optionally larger or smaller than the default run. Files of the demo's
// names already in DIR are replaced only with --force.
#pragma once

#include <string>

#include "demo/DemoAcquisition.h"
#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class DemoCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sDir;     // DIR
    DemoSize m_size;        // --points, --spectra, --spectrum-points
    bool m_bForce = false;  // --force: replace the demo's files
};

}  // namespace Norv::Pevo::Tools

// SampleInfoCommand: `duzu2 sampleinfo ACQ [-o FILE]`, the bytes of the acquisition's
// sampleinfo.xml exactly as they are, to standard output or a file.
#pragma once

#include <optional>
#include <string>

#include "tools/Command.h"

namespace Norv::Pevo::Tools {

class SampleInfoCommand final : public Command {
public:
    CLI::App* Register(CLI::App& app) override;
    int Run() override;

private:
    std::string m_sAcq;                    // ACQ
    std::optional<std::string> m_sOutput;  // -o
};

}  // namespace Norv::Pevo::Tools

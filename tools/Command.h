// Command: one subcommand of the duzu2 command: its options and what it does.
//
// main registers every command with the parser, then runs the one the command line chose.
// A command raises its failures; main's edge turns them into the error line and exit status.
#pragma once

#include <CLI/CLI.hpp>

namespace Norv::Pevo::Tools {

class Command {
public:
    virtual ~Command() = default;

    // Adds the subcommand and its options to `app` and returns it.
    virtual CLI::App* Register(CLI::App& app) = 0;
    // Carries the subcommand out; returns the exit status.
    virtual int Run() = 0;
};

// The option every subcommand that reads an acquisition has first.
inline CLI::Option* AddAcquisitionOption(CLI::App& sub, std::string& sAcq) {
    return sub.add_option("ACQ", sAcq, "the acquisition: a .unt file, or a directory holding exactly one")
        ->required();
}

}  // namespace Norv::Pevo::Tools

// Command: one subcommand of the duzu2 command: its options and what it does.
//
// main registers every command with the parser, then runs the one the command line chose.
// A command raises its failures; main's edge turns them into the error line and exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/TimeScale.h"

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
    return sub
        .add_option("ACQ", sAcq, "the acquisition: a .unt file, or a directory holding exactly one")
        ->required();
}

// A former name of a --format choice, still accepted and read as the choice it became.
struct FormatAlias {
    std::string sOld;  // "table"
    std::string sNow;  // "text"
};

// --format with the choices given (the first is the default) and --json, its short form for
// "--format json": the one spelling of JSON output in every subcommand. The form for people
// is "text" wherever there is one.
inline CLI::Option* AddFormatOption(CLI::App& sub, std::string& sFormat,
                                    const std::vector<std::string>& arrChoices,
                                    const std::string& sHelp,
                                    const std::vector<FormatAlias>& arrAliases = {}) {
    sFormat = arrChoices.front();
    CLI::Option* pFormat = sub.add_option("--format", sFormat, sHelp)
                               ->check(CLI::IsMember(arrChoices))
                               ->capture_default_str();
    if (!arrAliases.empty()) {
        // Runs before the check above.
        pFormat->transform([arrAliases](std::string sValue) {
            for (const auto& alias : arrAliases) {
                if (sValue == alias.sOld) return alias.sNow;
            }
            return sValue;
        });
    }
    CLI::Option* pJson = sub.add_flag_callback(
        "--json", [&sFormat] { sFormat = "json"; }, "short for --format json");
    pJson->excludes(pFormat);
    return pFormat;
}

// --minutes and --apply-offsets, for every subcommand that shows times.
inline void AddTimeOptions(CLI::App& sub, Export::TimeOptions& times) {
    sub.add_flag("--minutes", times.bMinutes, "show and write times in minutes instead of seconds");
    sub.add_flag("--apply-offsets", times.bApplyOffsets,
                 "add each declaration's time offset (minutes) to its times; off by default");
}

// --salvage, for the subcommands that export: rescue what a damaged acquisition still holds.
inline void AddSalvageOption(CLI::App& sub, bool& bSalvage) {
    sub.add_flag("--salvage", bSalvage,
                 "rescue a damaged acquisition: export every trace and spectrum that reads, list "
                 "the others in manifest.json and exit with status 1");
}

}  // namespace Norv::Pevo::Tools

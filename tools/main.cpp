// The duzu2 command: reads an LC acquisition through the host interfaces and shows or exports
// what it holds. Everything thrown below is caught here and becomes one error line and an exit
// status: 0 success, 1 a data or file error, 2 a usage error. Standard output is checked at
// the end: a write that failed there fails the command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "export/io/Signals.h"
#include "platform/DebugOutput.h"
#include "tools/CliError.h"
#include "tools/CommandLineErrors.h"
#include "tools/ConvertCommand.h"
#include "tools/DemoCommand.h"
#include "tools/ErrorReport.h"
#include "tools/ExportCommand.h"
#include "tools/InfoCommand.h"
#include "tools/PeaksCommand.h"
#include "tools/PlotCommand.h"
#include "tools/SampleInfoCommand.h"
#include "tools/SignalCommand.h"
#include "tools/SpectraCommand.h"
#include "tools/StandardOutput.h"
#include "tools/ToolVersion.h"
#include "tools/TraceCommand.h"
#include "tools/TracesCommand.h"
#include "tools/VerifyCommand.h"

namespace {

using namespace Norv::Pevo::Tools;

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> arrCommands;
    arrCommands.push_back(std::make_unique<InfoCommand>());
    arrCommands.push_back(std::make_unique<TracesCommand>());
    arrCommands.push_back(std::make_unique<TraceCommand>());
    arrCommands.push_back(std::make_unique<SpectraCommand>());
    arrCommands.push_back(std::make_unique<SampleInfoCommand>());
    arrCommands.push_back(std::make_unique<ExportCommand>());
    arrCommands.push_back(std::make_unique<ConvertCommand>());
    arrCommands.push_back(std::make_unique<VerifyCommand>());
    arrCommands.push_back(std::make_unique<PlotCommand>());
    arrCommands.push_back(std::make_unique<SignalCommand>());
    arrCommands.push_back(std::make_unique<PeaksCommand>());
    arrCommands.push_back(std::make_unique<DemoCommand>());
    return arrCommands;
}

void ShowDebugLines() {
    SetDebugLinesShown(true);
    Norv::Pevo::Platform::SetDebugSink([](std::string_view sLine) { WriteDebugLine(sLine); });
}

using RegisteredCommands = std::vector<std::pair<CLI::App*, Command*>>;

// The subcommand the command line names, in pGiven (null when it names none), found before
// CLI11 parses it: CLI11 would only say that a subcommand is required, so the word or the
// option before the subcommand that it did not know is named here, with the usage. False
// after that error line.
bool ScanForSubcommand(int argc, char** argv, CLI::App& app,
                       const RegisteredCommands& arrRegistered, const CLI::App*& pGiven) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view sArg = argv[i];
        if (sArg.empty() || sArg == "--") continue;
        if (sArg.front() == '-') {
            const std::string sOption(sArg.substr(0, sArg.find('=')));
            if (app.get_option_no_throw(sOption) != nullptr) continue;
            WriteErrorLine(std::cerr, s_KindUsage,
                           "unknown option " + sOption + "; usage: " + std::string(UsageLine("")) +
                               HelpHint());
            return false;
        }
        const auto it = std::find_if(
            arrRegistered.begin(), arrRegistered.end(),
            [&](const auto& entry) { return entry.first->check_name(std::string(sArg)); });
        if (it == arrRegistered.end()) {
            WriteErrorLine(std::cerr, s_KindUsage,
                           "unknown subcommand '" + std::string(sArg) +
                               "'; usage: " + std::string(UsageLine("")) + HelpHint());
            return false;
        }
        pGiven = it->first;
        SetHelpSubcommand(std::string(sArg));
        break;
    }
    return true;
}

int RunCommandLine(int argc, char** argv) {
    CLI::App app(
        "duzu2 reads a liquid-chromatography acquisition (.unt traces, .u2 spectra, "
        "sampleinfo.xml, .kws)\n"
        "and shows or exports what it holds.",
        "duzu2");
    app.set_version_flag("--version", "duzu2 " + std::string(s_ToolVersion));
    bool bDebug = false;
    app.add_flag("--debug", bDebug,
                 "show the reader's internal trace (and component statuses) on standard error");
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(
        "Run 'duzu2 SUBCOMMAND --help' for a subcommand's options; docs/cli.md describes them "
        "all.\n"
        "Example:\n  duzu2 demo build/demo && duzu2 info build/demo");

    const auto arrCommands = MakeCommands();
    RegisteredCommands arrRegistered;
    for (const auto& pCommand : arrCommands)
        arrRegistered.emplace_back(pCommand->Register(app), pCommand.get());

    const CLI::App* pGiven = nullptr;  // the subcommand the command line names
    if (!ScanForSubcommand(argc, argv, app, arrRegistered, pGiven)) return s_ExitUsageError;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        WriteErrorLine(std::cerr, s_KindUsage, DescribeParseError(e, pGiven) + HelpHint());
        return s_ExitUsageError;
    }
    if (bDebug) ShowDebugLines();
    for (const auto& [pSub, pCommand] : arrRegistered) {
        if (!pSub->parsed()) continue;
        SetHelpSubcommand(pSub->get_name());
        const int iStatus = pCommand->Run();
        FlushStandardOutput();
        return iStatus;
    }
    WriteErrorLine(std::cerr, s_KindUsage,
                   "no subcommand given; usage: " + std::string(UsageLine("")) + HelpHint());
    return s_ExitUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    InstallStandardOutput();
    Norv::Pevo::Export::InstallTemporaryFileCleanup();
    try {
        return RunCommandLine(argc, argv);
    } catch (...) {
        return ReportError(std::current_exception(), std::cerr);
    }
}

#include "tools/ErrorReport.h"

#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <system_error>

#include "contracts/Errors.h"
#include "export/io/FileSystemMessage.h"
#include "host/HostError.h"
#include "tools/CliError.h"
#include "tools/TerminalText.h"

namespace Norv::Pevo::Tools {
namespace {

using Lc::DuzU2::ComponentError;
using Lc::DuzU2::DuzU2Error;

bool s_bDebugLines = false;     // --debug given
std::string s_sHelpSubcommand;  // the subcommand being run, once known

void DebugComponent(const ComponentError& e) {
    WriteDebugLine(fmt::format("component status 0x{:08x}: {}",
                               static_cast<std::uint32_t>(e.Status()), e.what()));
}

// The whole text of a system_error: our message and the system's reason after it, which
// what() has already joined.
std::string SystemMessage(const std::system_error& e) {
    return e.what();
}

// Whether a message already ends by pointing to what to read, "(see 'duzu2 traces')".
bool EndsWithPointer(std::string_view sMessage) {
    const auto iOpen = sMessage.rfind("(see '");
    return iOpen != std::string_view::npos && sMessage.ends_with("')") &&
           sMessage.find(')', iOpen) == sMessage.size() - 1;
}

}  // namespace

std::string OneLineText(std::string_view sText) {
    std::string sLine(sText);
    for (char& c : sLine) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!sLine.empty() && sLine.back() == ' ') sLine.pop_back();
    return EscapeForTerminal(sLine);
}

std::string DescribeModuleError(const DuzU2Error& error) {
    if (const auto* pComponent = dynamic_cast<const ComponentError*>(&error)) {
        if (pComponent->Description() && !pComponent->Description()->empty())
            return *pComponent->Description();
    }
    return error.what();
}

std::string DescribeModuleErrorWithKind(const DuzU2Error& error) {
    return std::string(Lc::DuzU2::KindName(error.Kind())) + ": " + DescribeModuleError(error);
}

std::string ComponentStatusText(const DuzU2Error& error) {
    if (const auto* pComponent = dynamic_cast<const ComponentError*>(&error)) {
        return fmt::format("0x{:08x}", static_cast<std::uint32_t>(pComponent->Status()));
    }
    return {};
}

void WriteErrorLine(std::ostream& err, std::string_view sKind, std::string_view sMessage) {
    err << "duzu2: error: " << sKind << ": " << OneLineText(sMessage) << '\n';
    err.flush();
}

void WriteNotice(std::ostream& err, std::string_view sMessage) {
    err << "duzu2: notice: " << OneLineText(sMessage) << '\n';
    err.flush();
}

void SetDebugLinesShown(bool bShown) {
    s_bDebugLines = bShown;
}
bool DebugLinesShown() {
    return s_bDebugLines;
}

void WriteDebugLine(std::string_view sLine) {
    if (!s_bDebugLines) return;
    std::cerr << "duzu2: debug: " << OneLineText(sLine) << '\n';
    std::cerr.flush();
}

void SetHelpSubcommand(std::string sSubcommand) {
    s_sHelpSubcommand = std::move(sSubcommand);
}

std::string HelpHint() {
    if (s_sHelpSubcommand.empty()) return " (see 'duzu2 --help')";
    return " (see 'duzu2 " + s_sHelpSubcommand + " --help')";
}

ErrorDescription DescribeError(std::exception_ptr error) {
    const auto make = [](std::string_view sKind, std::string_view sMessage,
                         int iExitStatus = s_ExitDataError) {
        return ErrorDescription{std::string(sKind), std::string(sMessage), iExitStatus};
    };
    try {
        std::rethrow_exception(error);
    } catch (const CliError& e) {
        return make(e.Kind(), e.what(), e.ExitStatus());
    } catch (const ComponentError& e) {
        DebugComponent(e);
        return make(Lc::DuzU2::KindName(e.Kind()), DescribeModuleError(e));
    } catch (const DuzU2Error& e) {
        return make(Lc::DuzU2::KindName(e.Kind()), e.what());
    } catch (const Export::HostError& e) {
        switch (e.Kind()) {
            case Export::HostErrorKind::Usage:
            case Export::HostErrorKind::TargetRefused: {
                const CliError usage = CliError::Usage(e.what());
                return make(usage.Kind(), e.what(), usage.ExitStatus());
            }
            case Export::HostErrorKind::InvalidArgument:
                return make(CliError::InvalidArgument(e.what()).Kind(), e.what());
            case Export::HostErrorKind::PlaceTaken:
                return make(s_KindFileSystem, e.what());
            case Export::HostErrorKind::Data:
                return make(s_KindData, e.what());
        }
        return make(s_KindInternal, e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        return make(s_KindFileSystem, Export::FileSystemMessage(e));
    } catch (const std::system_error& e) {
        return make(s_KindFileSystem, SystemMessage(e));
    } catch (const std::invalid_argument& e) {
        return make("invalid argument", e.what());
    } catch (const std::bad_alloc&) {
        return make(s_KindOutOfMemory, "the acquisition does not fit in memory");
    } catch (const std::exception& e) {
        return make(s_KindInternal, e.what());
    } catch (...) {
        return make(s_KindInternal, "an unknown failure");
    }
}

int ReportError(std::exception_ptr error, std::ostream& err) {
    const ErrorDescription description = DescribeError(error);
    // A usage error ends with the help to read, unless it already points to something closer.
    const bool bHint =
        description.iExitStatus == s_ExitUsageError && !EndsWithPointer(description.sMessage);
    WriteErrorLine(err, description.sKind,
                   bHint ? description.sMessage + HelpHint() : description.sMessage);
    return description.iExitStatus;
}

}  // namespace Norv::Pevo::Tools

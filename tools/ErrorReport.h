// ErrorReport: turns whatever a subcommand threw into the one error line on standard error and
// the exit status.
//
// The line is "duzu2: error: <kind>: <message>". The kinds are a fixed set of words, listed in
// docs/cli.md; the kind is everything before the second ": ". A component error shows the
// component's own description of the failure (its message when it gave none); its status and
// the module's message go to a "duzu2: debug: " line, shown with --debug. Control characters
// in a message are spelled out (TerminalText.h). A usage error ends with the help to read
// ("see 'duzu2 trace --help'") unless it already points to what to read. Call ReportError only
// from inside a catch block.
#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "contracts/Errors.h"

namespace Norv::Pevo::Tools {

// The word of each kind the command prints.
inline constexpr std::string_view s_KindUsage = "usage error";
inline constexpr std::string_view s_KindData = "data error";
inline constexpr std::string_view s_KindFileSystem = "file system error";  // the module's word too
inline constexpr std::string_view s_KindOutOfMemory = "out of memory";
inline constexpr std::string_view s_KindInternal = "internal error";

// What a failure is, in the words of the error line.
struct ErrorDescription {
    std::string sKind;     // "usage error", "invalid argument", ...
    std::string sMessage;  // as raised; WriteErrorLine makes it one line
    int iExitStatus;       // 1 or 2
};

// The kind, message and exit status of `error`; never throws.
ErrorDescription DescribeError(std::exception_ptr error);

// A message as one line for a terminal: line breaks become spaces, then control characters are
// spelled out.
std::string OneLineText(std::string_view sText);

// Writes the line for `error` to `err` and returns the exit status (1 or 2).
int ReportError(std::exception_ptr error, std::ostream& err);

// A module error for people: the component's description, or the message.
std::string DescribeModuleError(const Lc::DuzU2::DuzU2Error& error);
// "<kind>: <message>" of a module error, as DescribeModuleError words it.
std::string DescribeModuleErrorWithKind(const Lc::DuzU2::DuzU2Error& error);
// The component's status of a component error as "0x80040204", else empty.
std::string ComponentStatusText(const Lc::DuzU2::DuzU2Error& error);

// Writes "duzu2: error: <kind>: <message>" with the message made one line and escaped.
void WriteErrorLine(std::ostream& err, std::string_view sKind, std::string_view sMessage);
// Writes "duzu2: notice: <message>": something set aside or empty, not a failure.
void WriteNotice(std::ostream& err, std::string_view sMessage);

// Whether --debug was given: debug lines are then shown (set once, by main).
void SetDebugLinesShown(bool bShown);
bool DebugLinesShown();
// Writes "duzu2: debug: <line>" on standard error when debug lines are shown.
void WriteDebugLine(std::string_view sLine);

// The subcommand whose help a usage error points to (set by main once it is known).
void SetHelpSubcommand(std::string sSubcommand);
// " (see 'duzu2 <sub> --help')", or " (see 'duzu2 --help')" before a subcommand is known.
std::string HelpHint();

}  // namespace Norv::Pevo::Tools

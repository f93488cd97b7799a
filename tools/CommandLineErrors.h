// CommandLineErrors: what the argument parser refused, in the command's own words, with the
// usage line of the subcommand it was given to.
//
// The parser's texts ("--output: 1 required TEXT missing", "Could not convert: --from = abc")
// name its types, not what the user should change; each becomes one sentence ("--output needs
// a value", "--from: 'abc' is not a number") followed by "; usage: " and the subcommand's
// synopsis as docs/cli.md shows it. A text of a form not known here is kept as it is.
//
//   catch (const CLI::ParseError& e) {
//       WriteErrorLine(std::cerr, s_KindUsage, DescribeParseError(e, pSub) + HelpHint());
//   }
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace Norv::Pevo::Tools {

// The synopsis of `sSubcommand` ("duzu2 demo DIR [--points N] ..."), or of the command itself
// ("duzu2 [--debug] SUBCOMMAND [OPTIONS] ARGS...") for "" or a name that is no subcommand.
std::string_view UsageLine(std::string_view sSubcommand);

// What `error` says is wrong, then "; usage: " and the usage line of `pSub` (the subcommand
// being parsed; null before one is known). Never throws for a message of an unknown form.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App* pSub);

}  // namespace Norv::Pevo::Tools

#include "tools/CommandLineErrors.h"

#include <array>
#include <optional>
#include <regex>
#include <utility>

namespace Norv::Pevo::Tools {
namespace {

// Each subcommand's synopsis, as the heading of its section in docs/cli.md shows it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> s_UsageLines = {{
    {"info", "duzu2 info ACQ [--format text|json] [--minutes] [--apply-offsets]"},
    {"traces", "duzu2 traces ACQ [--format text|json] [--minutes] [--apply-offsets]"},
    {"trace", "duzu2 trace ACQ ID... [--format csv|json] [--minutes] [--apply-offsets] [-o FILE]"},
    {"spectra",
     "duzu2 spectra ACQ [--layout wide|long] [--from TIME] [--to TIME] [--format csv|json]"},
    {"sampleinfo", "duzu2 sampleinfo ACQ [-o FILE]"},
    {"export",
     "duzu2 export ACQ -o DIR [--format csv,json,mzml,andi] [--json] [--minutes] "
     "[--apply-offsets] [--force] [--salvage]"},
    {"convert",
     "duzu2 convert SOURCE... -o OUTDIR [--format csv,json,...] [-r] [-j N] [--skip-existing] "
     "[--salvage]"},
    {"verify", "duzu2 verify ACQ [--format text|json]"},
    {"demo", "duzu2 demo DIR [--points N] [--spectra N] [--spectrum-points N] [--force]"},
    {"plot",
     "duzu2 plot ACQ -o FILE [--traces ID,...] [--from T] [--to T] [--minutes|--seconds] "
     "[--apply-offsets]"},
    {"signal",
     "duzu2 signal ACQ --wavelength NM [--bandwidth NM] [--reference NM --reference-bandwidth NM] "
     "[--format csv|json] [--minutes] [--apply-offsets] [-o FILE]"},
    {"peaks",
     "duzu2 peaks ACQ [TRACE...] [--wavelength NM ...] [PEAK OPTIONS] [--format text|csv|json] "
     "[--minutes] [--apply-offsets] [-o FILE]"},
}};
constexpr std::string_view s_CommandUsage = "duzu2 [--debug] SUBCOMMAND [OPTIONS] ARGS...";

std::optional<std::smatch> Match(const std::string& sText, const char* pszPattern) {
    std::smatch match;
    if (std::regex_match(sText, match, std::regex(pszPattern))) return match;
    return std::nullopt;
}

std::string Quoted(const std::string& sValue) {
    return "'" + sValue + "'";
}

// What a value of the option named must be, from the type the parser converts it to.
std::string ExpectedValue(const std::string& sName, const CLI::App* pSub) {
    const CLI::Option* pOption = pSub ? pSub->get_option_no_throw(sName) : nullptr;
    const std::string sType = pOption ? pOption->get_type_name() : std::string();
    if (sType.rfind("UINT", 0) == 0) return "a whole number from 0 up";
    if (sType.rfind("INT", 0) == 0) return "a whole number";
    if (sType.rfind("FLOAT", 0) == 0) return "a number";
    return "a value it takes";
}

// "xml not in {csv,json}" (a choice) and "Value 1 not in range 2 to 100" (a range), the two
// checks the subcommands use; anything else as the parser put it.
std::string DescribeRejectedValue(const std::string& sName, const std::string& sReason) {
    if (const auto m = Match(sReason, R"((.*) not in \{(.*)\})")) {
        std::string sChoices = (*m)[2].str();
        for (std::size_t i = sChoices.find(','); i != std::string::npos;
             i = sChoices.find(',', i + 2))
            sChoices.replace(i, 1, ", ");
        return sName + ": " + Quoted((*m)[1].str()) + " is not one of " + sChoices;
    }
    if (const auto m = Match(sReason, R"(Value (.*) not in range (.*) to (.*))"))
        return sName + " must be from " + (*m)[2].str() + " to " + (*m)[3].str() + ", not " +
               Quoted((*m)[1].str());
    return sName + ": " + sReason;
}

std::string DescribeFailure(const CLI::ParseError& error, const CLI::App* pSub) {
    const std::string sText = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        if (sText.find("subcommand") != std::string::npos) return "no subcommand given";
        if (const auto m = Match(sText, "(.*) is required")) return (*m)[1].str() + " is missing";
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        if (const auto m = Match(sText, R"((.*): (\d+) required .* missing)"))
            return (*m)[1].str() + ((*m)[2] == "1" ? " needs a value" : " needs more values");
        if (const auto m = Match(sText, R"(Expected exactly (\d+) arguments to (.*), got (\d+))"))
            return (*m)[2].str() + " takes " + (*m)[1].str() + " values, not " + (*m)[3].str();
        if (const auto m = Match(sText, R"((.*): At least (\d+) required but received (\d+))"))
            return (*m)[1].str() + " needs at least " + (*m)[2].str() + " values, not " +
                   (*m)[3].str();
        if (const auto m = Match(sText, R"((.*): At Most (\d+) required but received (\d+))"))
            return (*m)[1].str() + " takes at most " + (*m)[2].str() + " values, not " +
                   (*m)[3].str();
        if (const auto m = Match(sText, "(.*) was given a disallowed flag override"))
            return (*m)[1].str() + " takes no value";
    } else if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        if (const auto m = Match(sText, "Could not convert: (.*) = (.*)"))
            return (*m)[1].str() + ": " + Quoted((*m)[2].str()) + " is not " +
                   ExpectedValue((*m)[1].str(), pSub);
        if (const auto m = Match(sText, "The value (.*) is not an allowed value for (.*)"))
            return (*m)[2].str() + ": " + Quoted((*m)[1].str()) + " is not allowed";
        if (const auto m =
                Match(sText, "(.*): (too many inputs for a flag|Should be true/false or a number)"))
            return (*m)[1].str() + " is a flag and takes no value";
    } else if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        if (const auto m = Match(sText, "(-*[^: ]+): (.*)"))
            return DescribeRejectedValue((*m)[1].str(), (*m)[2].str());
    } else if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        if (const auto m = Match(sText, "The following argument was not expected: (.*)")) {
            const std::string sArg = (*m)[1].str();
            return sArg.rfind('-', 0) == 0 ? "unknown option " + sArg
                                           : "unexpected argument " + Quoted(sArg);
        }
        if (const auto m = Match(sText, "The following arguments were not expected: (.*)"))
            return "unexpected arguments: " + (*m)[1].str();
    } else if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        if (const auto m = Match(sText, "(.*) excludes (.*)"))
            return (*m)[1].str() + " and " + (*m)[2].str() + " cannot be given together";
    } else if (dynamic_cast<const CLI::RequiresError*>(&error)) {
        if (const auto m = Match(sText, "(.*) requires (.*)"))
            return (*m)[1].str() + " needs " + (*m)[2].str() + " as well";
    }
    return sText;
}

}  // namespace

std::string_view UsageLine(std::string_view sSubcommand) {
    for (const auto& [sName, sUsage] : s_UsageLines) {
        if (sName == sSubcommand) return sUsage;
    }
    return s_CommandUsage;
}

std::string DescribeParseError(const CLI::ParseError& error, const CLI::App* pSub) {
    std::string sUsage(UsageLine(pSub ? pSub->get_name() : std::string()));
    try {
        return DescribeFailure(error, pSub) + "; usage: " + sUsage;
    } catch (const std::exception&) {  // std::regex_error, std::bad_alloc
        return std::string(error.what()) + "; usage: " + sUsage;
    }
}

}  // namespace Norv::Pevo::Tools

#include "tools/TracesCommand.h"

#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"

namespace Norv::Pevo::Tools {

CLI::App* TracesCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("traces",
                                       "List the trace declarations: id, description, instrument, "
                                       "kind, unit, time offset, points, first and last time");
    AddAcquisitionOption(*sub, m_sAcq);
    AddFormatOption(*sub, m_sFormat, {"text", "json"},
                    "text for people (a table; its former name 'table' is accepted too), or json "
                    "(schema in docs/cli.md)",
                    {{"table", "text"}});
    AddTimeOptions(*sub, m_times);
    sub->footer(
        "Examples:\n  duzu2 traces build/demo\n  duzu2 traces build/demo --json > traces.json");
    return sub;
}

int TracesCommand::Run() {
    OpenAcquisition acq(m_sAcq);
    const auto arrRows = ReadDeclarationRows(acq.Analysis());
    OutputTarget output(std::nullopt, &acq);
    if (m_sFormat == "json")
        WriteDeclarationsJson(output.Stream(), arrRows, m_times);
    else
        PrintDeclarationTable(output.Stream(), arrRows, m_times);
    output.Commit();
    return CountProblems(arrRows) == 0 ? s_ExitOk : s_ExitDataError;
}

}  // namespace Norv::Pevo::Tools

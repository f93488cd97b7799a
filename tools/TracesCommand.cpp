#include "tools/TracesCommand.h"

#include "tools/CliError.h"
#include "tools/DeclarationTable.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"

namespace Norv::Pevo::Tools {

CLI::App* TracesCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("traces", "List the trace declarations: id, description, instrument, kind, unit, time offset, points, first and last time");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_flag("--json", m_bJson, "write the list as JSON (schema in docs/cli.md)");
    sub->footer("Examples:\n  duzu2 traces build/demo\n  duzu2 traces build/demo --json > traces.json");
    return sub;
}

int TracesCommand::Run() {
    OpenAcquisition acq(m_sAcq);
    const auto arrRows = ReadDeclarationRows(acq.Analysis());
    OutputTarget output(std::nullopt, &acq);
    if (m_bJson) WriteDeclarationsJson(output.Stream(), arrRows);
    else PrintDeclarationTable(output.Stream(), arrRows);
    output.Commit();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools

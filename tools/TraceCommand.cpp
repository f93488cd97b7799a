#include "tools/TraceCommand.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>

#include "export/tables/TraceExport.h"
#include "tools/CliError.h"
#include "tools/ErrorReport.h"
#include "tools/OpenAcquisition.h"
#include "tools/OutputTarget.h"

namespace Norv::Pevo::Tools {
namespace {

// The declaration with the id, or none (the module then reports the id as out of range).
std::shared_ptr<Lc::ITraceDeclaration> FindDeclaration(
    const std::vector<std::shared_ptr<Lc::ITraceDeclaration>>& arrDecls, std::int32_t id) {
    for (const auto& pDecl : arrDecls) {
        if (pDecl->TraceId() == id) return pDecl;
    }
    return nullptr;
}

}  // namespace

std::int32_t ParseTraceId(const std::string& sId) {
    const bool bDigits = !sId.empty() && std::all_of(sId.begin(), sId.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (bDigits && sId.size() <= 10) {
        const long long iValue = std::stoll(sId);
        if (iValue <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(iValue);
    }
    throw CliError::Usage("the trace id '" + sId +
                          "' is not a whole number from 0 up, as 'duzu2 traces' lists them");
}

std::vector<std::shared_ptr<Lc::ITraceDeclaration>> ChooseDeclarations(
    Lc::IAnalysis& analysis, const std::vector<std::string>& arrIds) {
    std::vector<std::int32_t> arrNumbers;
    for (const auto& sId : arrIds) arrNumbers.push_back(ParseTraceId(sId));
    const auto arrDecls = analysis.GetTraceDeclarations();
    std::vector<std::shared_ptr<Lc::ITraceDeclaration>> arrChosen;
    for (const std::int32_t id : arrNumbers) {
        auto pDecl = FindDeclaration(arrDecls, id);
        if (!pDecl) analysis.GetTraceDataCollection(id);  // raises the module's out-of-range error
        if (!pDecl) throw CliError::InvalidArgument("no trace with id " + std::to_string(id));
        arrChosen.push_back(std::move(pDecl));
    }
    return arrChosen;
}

CLI::App* TraceCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("trace",
                                       "Write the times (seconds, or minutes with --minutes) and "
                                       "values of the traces named by id");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option("ID", m_arrIds, "trace ids, as `duzu2 traces` lists them")->required();
    AddFormatOption(*sub, m_sFormat, {"csv", "json"}, "csv or json");
    AddTimeOptions(*sub, m_times);
    sub->add_option("-o,--output", m_sOutput,
                    "write to FILE (atomically) instead of standard output");
    sub->footer(
        "Examples:\n  duzu2 trace build/demo 0 > uv254.csv\n  duzu2 trace build/demo 0 2 5 "
        "--format json -o traces.json");
    return sub;
}

int TraceCommand::Run() {
    for (const auto& sId : m_arrIds) ParseTraceId(sId);  // usage errors before the file opens
    OpenAcquisition acq(m_sAcq);
    auto& analysis = acq.Analysis();
    // Every id is checked (by the module) before anything is written.
    const auto arrChosen = ChooseDeclarations(analysis, m_arrIds);

    OutputTarget output(m_sOutput, &acq);
    // CSV has no place to say it; standard error does.
    if (m_times.bApplyOffsets && m_sFormat != "json")
        WriteNotice(std::cerr, "the times include each trace's time offset (--apply-offsets)");
    std::ostream& out = output.Stream();
    const auto read = [&](const Lc::ITraceDeclaration& decl) {
        return analysis.GetTraceDataCollection(decl.TraceId());
    };
    if (m_sFormat == "json") {
        Export::TraceJsonWriter json(out, m_times);
        for (const auto& pDecl : arrChosen) json.Add(*pDecl, *read(*pDecl));
        json.Finish();
    } else if (arrChosen.size() == 1) {
        Export::WriteTraceCsv(out, *arrChosen.front(), *read(*arrChosen.front()), m_times);
    } else {
        Export::TraceCsvLongWriter csv(out, m_times);
        for (const auto& pDecl : arrChosen) csv.Add(*pDecl, *read(*pDecl));
        csv.Finish();
    }
    output.Commit();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools

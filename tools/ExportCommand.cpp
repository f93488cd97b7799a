#include "tools/ExportCommand.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "export/AtomicFile.h"
#include "export/JsonWriter.h"
#include "export/SpectraExport.h"
#include "export/TraceExport.h"
#include "tools/CliError.h"
#include "tools/OpenAcquisition.h"
#include "tools/ProgressBar.h"
#include "tools/SpectraSummary.h"
#include "tools/ToolVersion.h"

namespace Norv::Pevo::Tools {
namespace {

namespace fs = std::filesystem;
using Export::ExportFormat;

constexpr std::string_view s_ManifestName = "manifest.json";
constexpr std::string_view s_SampleInfoName = "sampleinfo.xml";
constexpr std::string_view s_SpectraBaseName = "spectra";
constexpr std::size_t s_LargeSpectraValues = 2'000'000;  // above this the bar is worth showing
constexpr std::size_t s_LargeTraceCount = 100;

struct WrittenFile {
    std::string sName;
    std::string sContent;                 // "trace", "spectra", "sample_info"
    std::optional<std::int32_t> traceId;  // for a trace file
};

struct TraceEntry {
    std::shared_ptr<Lc::ITraceDeclaration> pDecl;
    Export::TraceSummary summary;
    std::string sFile;
};

// Everything the manifest lists, gathered while the files are written.
struct ExportRecord {
    std::vector<TraceEntry> arrTraces;
    std::optional<SpectraSummary> spectra;
    std::optional<std::string> sSpectraFile;
    std::optional<std::string> sSampleInfoFile;
    std::vector<WrittenFile> arrFiles;
};

bool IsEmptyDirectory(const fs::path& dir) { return fs::directory_iterator(dir) == fs::directory_iterator(); }

void CheckTargetDirectory(const fs::path& dir, bool bForce, const OpenAcquisition& acq) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return;
    if (!fs::is_directory(dir, ec)) {
        throw CliError::Usage("the export target " + dir.string() + " exists and is not a directory");
    }
    if (fs::equivalent(dir, acq.Directory(), ec) && !ec) {
        throw CliError::Usage("refusing to export into the acquisition's own directory " + dir.string());
    }
    if (!bForce && !IsEmptyDirectory(dir)) {
        throw CliError::Usage("the directory " + dir.string() +
                              " is not empty; pass --force to write into it (files of the same name are replaced)");
    }
}

std::string TraceFileName(const Lc::ITraceDeclaration& decl, std::size_t nTraces, ExportFormat format) {
    const int iDigits = std::max<int>(2, static_cast<int>(std::to_string(nTraces).size()));
    return fmt::format("trace-{:0{}}-{}.{}", decl.TraceId(), iDigits, FileNameSlug(decl.Description()),
                       Export::FormatExtension(format));
}

class Exporter {
public:
    Exporter(OpenAcquisition& acq, fs::path dir, ExportFormat format)
        : m_acq(acq), m_dir(std::move(dir)), m_format(format) {}

    ExportRecord Run() {
        auto& analysis = m_acq.Analysis();
        const auto arrDecls = analysis.GetTraceDeclarations();
        m_record.spectra = ReadSpectraSummary(analysis);
        const std::size_t nSpectra = m_record.spectra ? static_cast<std::size_t>(m_record.spectra->nSpectra) : 0;
        const std::size_t nAxis = m_record.spectra ? m_record.spectra->pSource->XAxis().size() : 0;
        ProgressBar bar("export", arrDecls.size() + nSpectra,
                        nSpectra * nAxis >= s_LargeSpectraValues || arrDecls.size() >= s_LargeTraceCount);
        for (std::size_t k = 0; k < arrDecls.size(); ++k) {
            WriteTrace(arrDecls[k], arrDecls.size());
            bar.Update(k + 1);
        }
        if (m_record.spectra) {
            WriteSpectra([&](std::size_t nDone, std::size_t) { bar.Update(arrDecls.size() + nDone); });
        }
        bar.Finish();
        WriteSampleInfo();
        WriteManifest();
        return m_record;
    }

private:
    fs::path Target(const std::string& sName) const {
        const fs::path path = m_dir / sName;
        m_acq.RefuseToOverwrite(path);
        return path;
    }

    void WriteTrace(const std::shared_ptr<Lc::ITraceDeclaration>& pDecl, std::size_t nTraces) {
        const std::string sName = TraceFileName(*pDecl, nTraces, m_format);
        Export::AtomicFile file(Target(sName));
        const auto pData = m_acq.Analysis().GetTraceDataCollection(pDecl->TraceId());
        if (m_format == ExportFormat::Json) {
            Export::TraceJsonWriter json(file.Stream());
            json.Add(*pDecl, *pData);
            json.Finish();
        } else {
            Export::WriteTraceCsv(file.Stream(), *pDecl, *pData);
        }
        file.Commit();
        m_record.arrTraces.push_back({pDecl, Export::Summarize(*pData), sName});
        m_record.arrFiles.push_back({sName, "trace", pDecl->TraceId()});
    }

    void WriteSpectra(const std::function<void(std::size_t, std::size_t)>& progress) {
        const std::string sName = std::string(s_SpectraBaseName) + "." + std::string(Export::FormatExtension(m_format));
        const auto& source = *m_record.spectra->pSource;
        const CollectionHold collection(m_acq.Analysis().GetSpectrumCollection(source.SpectrumCollectionId()));
        if (!collection.Get()) return;
        Export::AtomicFile file(Target(sName));
        Export::SpectraExportOptions options;
        options.format = m_format;
        options.progress = progress;
        Export::WriteSpectra(file.Stream(), *collection.Get(), source, options);
        file.Commit();
        m_record.sSpectraFile = sName;
        m_record.arrFiles.push_back({sName, "spectra", std::nullopt});
    }

    void WriteSampleInfo() {
        if (!m_acq.Files().sSampleInfoPath) return;
        const std::vector<std::uint8_t> arrBytes = m_acq.Analysis().SampleInfo();
        const std::string sName(s_SampleInfoName);
        Export::WriteFileAtomically(Target(sName), std::string_view(reinterpret_cast<const char*>(arrBytes.data()), arrBytes.size()));
        m_record.sSampleInfoFile = sName;
        m_record.arrFiles.push_back({sName, "sample_info", std::nullopt});
    }

    void WriteManifest();

    OpenAcquisition& m_acq;    // the acquisition being exported
    fs::path m_dir;            // where the files go
    ExportFormat m_format;     // of the trace and spectra files
    ExportRecord m_record;     // what was written
};

void WriteOptionalPath(Export::JsonWriter& json, std::string_view sKey, const std::optional<std::string>& sPath) {
    if (sPath) json.MemberString(sKey, *sPath);
    else json.MemberNull(sKey);
}

void Exporter::WriteManifest() {
    Export::AtomicFile file(Target(std::string(s_ManifestName)));
    Export::JsonWriter json(file.Stream());
    const auto& files = m_acq.Files();
    json.BeginObject();
    json.MemberInteger("schema_version", Export::s_SchemaVersion);
    json.MemberString("kind", Export::s_KindManifest);
    json.MemberString("generator", "duzu2 " + std::string(s_ToolVersion));
    json.MemberString("format", Export::FormatExtension(m_format));
    json.Key("acquisition").BeginObject();
    json.MemberString("unt", files.sUntPath);
    WriteOptionalPath(json, "u2", files.sU2Path);
    WriteOptionalPath(json, "sample_info", files.sSampleInfoPath);
    WriteOptionalPath(json, "kws", files.arrKwsPaths.empty() ? std::nullopt : std::optional(files.arrKwsPaths.front()));
    json.EndObject();

    json.Key("declarations").BeginArray();
    for (const auto& entry : m_record.arrTraces) {
        json.BeginObject();
        Export::WriteDeclarationMembers(json, *entry.pDecl);
        Export::WriteSummaryMembers(json, entry.summary);
        json.MemberString("file", entry.sFile);
        json.EndObject();
    }
    json.EndArray();

    json.Key("spectrum_sources").BeginArray();
    if (m_record.spectra) {
        const auto& spectra = *m_record.spectra;
        json.BeginObject();
        Export::WriteSpectrumSourceMembers(json, *spectra.pSource);
        json.MemberInteger("spectra", spectra.nSpectra);
        if (spectra.dFirstTime) json.MemberNumber("first_time_s", *spectra.dFirstTime);
        else json.MemberNull("first_time_s");
        if (spectra.dLastTime) json.MemberNumber("last_time_s", *spectra.dLastTime);
        else json.MemberNull("last_time_s");
        WriteOptionalPath(json, "file", m_record.sSpectraFile);
        json.Key("wavelengths_nm").BeginArray();
        for (const double d : spectra.pSource->XAxis()) json.Number(d);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();

    WriteOptionalPath(json, "sample_info_file", m_record.sSampleInfoFile);
    json.Key("files").BeginArray();
    for (const auto& written : m_record.arrFiles) {
        json.BeginObject();
        json.MemberString("path", written.sName);
        json.MemberString("content", written.sContent);
        if (written.traceId) json.MemberInteger("trace_id", *written.traceId);
        json.MemberInteger("bytes", static_cast<std::int64_t>(fs::file_size(m_dir / written.sName)));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
    file.Commit();
}

}  // namespace

std::string FileNameSlug(std::string_view sDescription) {
    std::string sSlug;
    for (const char c : sDescription) {
        const bool bLetter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (bLetter) sSlug += c;
        else if (c >= 'A' && c <= 'Z') sSlug += static_cast<char>(c - 'A' + 'a');
        else if (!sSlug.empty() && sSlug.back() != '-') sSlug += '-';
    }
    while (!sSlug.empty() && sSlug.back() == '-') sSlug.pop_back();
    return sSlug.empty() ? "trace" : sSlug;
}

CLI::App* ExportCommand::Register(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export", "Write everything at once: a file per trace, the spectra matrix, sampleinfo.xml and manifest.json");
    AddAcquisitionOption(*sub, m_sAcq);
    sub->add_option("-o,--output", m_sOutDir, "the directory to write into (created when missing)")->required();
    sub->add_option("--format", m_sFormat, "csv or json, for the trace and spectra files")
        ->check(CLI::IsMember({"csv", "json"}))->capture_default_str();
    sub->add_flag("--force", m_bForce, "write into a directory that is not empty, replacing files of the same name");
    sub->footer("Examples:\n  duzu2 export build/demo -o build/demo-export\n  duzu2 export run7 -o run7-json --format json --force");
    return sub;
}

int ExportCommand::Run() {
    OpenAcquisition acq(m_sAcq);
    const fs::path dir(m_sOutDir);
    CheckTargetDirectory(dir, m_bForce, acq);
    fs::create_directories(dir);
    Exporter exporter(acq, dir, m_sFormat == "json" ? ExportFormat::Json : ExportFormat::Csv);
    const ExportRecord record = exporter.Run();
    std::cout << fmt::format("exported {} traces, {} spectra{} to {}\n", record.arrTraces.size(),
                             record.spectra && record.sSpectraFile ? record.spectra->nSpectra : 0,
                             record.sSampleInfoFile ? " and sampleinfo.xml" : "", dir.string());
    std::cout.flush();
    return s_ExitOk;
}

}  // namespace Norv::Pevo::Tools

/*
 * Turns a list of sources into acquisitions with export directories. Add checks one source, sends
 * a lone .unt file straight to AddDirectory and a directory through Walk, and both paths append to
 * m_arrFound. Found compares the export directories of the whole list, so it runs after the last
 * Add, and it moves the list out, so it runs once. IsWithin never touches the disk, which is why
 * paths are resolved by CanonicalOutputDirectory before they are compared.
 */
#include "export/batch/ArchiveSearch.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "contracts/AcquisitionLayout.h"

namespace Norv::Pevo::Export {
namespace {

namespace fs = std::filesystem;

constexpr int s_MaxDepth = 64;  // deeper trees are not archives but loops

// Folds only A to Z, whatever the locale, so "RUN.UNT" matches as long as the layout's constant is
// in lower case.
bool HasUntExtension(const fs::path& path) {
    std::string sExtension = path.extension().string();
    std::transform(sExtension.begin(), sExtension.end(), sExtension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return sExtension == Lc::AcquisitionLayout::s_TraceFileExtension;
}

// Compares whole components, so /a/bc is not within /a/b, while a path is within itself. Purely
// lexical: both paths must already be absolute with links resolved.
bool IsWithin(const fs::path& path, const fs::path& dir) {
    const auto [itDir, itPath] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
    return itDir == dir.end();
}

// The name a source gets under the output: its own last component.
fs::path SourceName(const fs::path& source) {
    // Resolved first, so "." gets the real directory's name and a link its target's; only a path
    // like "/" has no last component.
    fs::path name = CanonicalOutputDirectory(source).filename();
    return name.empty() ? fs::path("root") : name;
}

// A listing that fails ends the count without an error, where Walk raises. Links to .unt files
// count too, since is_regular_file follows them.
std::size_t UntFileCount(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ecEntry;
        if (it->is_regular_file(ecEntry) && HasUntExtension(it->path())) ++n;
    }
    return n;
}

class Search {
public:
    Search(const fs::path& outDir, bool bRecursive, std::string_view sRecursiveHint)
        : m_outDir(CanonicalOutputDirectory(outDir)),
          m_bRecursive(bRecursive),
          m_sRecursiveHint(sRecursiveHint) {}

    void Add(const std::string& sSource) {
        const fs::path source(sSource);
        std::error_code ec;
        const auto status = fs::status(source, ec);
        if (ec || !fs::exists(status))
            throw ArchiveSourceError("the source " + sSource + " does not exist");
        if (fs::is_regular_file(status)) {
            if (!HasUntExtension(source))
                throw ArchiveSourceError("the source " + sSource + " is not a .unt file");
            // A bare "a.unt" has an empty parent path, which cannot be listed; "." can, and
            // SourceName resolves it.
            const fs::path parent =
                source.parent_path().empty() ? fs::path(".") : source.parent_path();
            AddDirectory(sSource, parent, SourceName(parent), {source});
            return;
        }
        if (!fs::is_directory(status)) {
            throw ArchiveSourceError("the source " + sSource +
                                     " is neither a file nor a directory");
        }
        const fs::path canonical = CanonicalOutputDirectory(source);
        // A source inside the output is refused here, except the output directory itself when it
        // holds .unt files: that one goes on to Walk, which refuses it with its own message.
        if (IsWithin(canonical, m_outDir) && !(canonical == m_outDir && UntFileCount(source) > 0)) {
            throw ArchiveSourceError(
                "the source " + sSource +
                (canonical == m_outDir ? " is the output directory itself"
                                       : " lies inside the output directory " + m_outDir.string()) +
                " (choose an output directory outside the sources)");
        }
        // Only what this source adds counts; otherwise an empty source after a good one would go
        // unnoticed.
        const std::size_t nBefore = m_arrFound.size();
        Walk(sSource, source, SourceName(source), 0);
        if (m_arrFound.size() == nBefore) {
            throw ArchiveSourceError("the source " + sSource + " holds no .unt file" +
                                     (m_bRecursive ? std::string()
                                                   : " (pass " + m_sRecursiveHint +
                                                         " to search the directories below it)"));
        }
    }

    // An acquisition whose export directory is an earlier one's, or lies inside another's,
    // gets the reason it is not converted: its export would replace that one or land in it.
    std::vector<FoundAcquisition> Found() {
        // emplace keeps the first index: with /x/run and /y/run both going to OUT/run, acquisition
        // 1 refers to 0, and a third would too.
        std::map<fs::path, std::size_t> mapFirst;
        for (std::size_t i = 0; i < m_arrFound.size(); ++i) {
            FoundAcquisition& found = m_arrFound[i];
            const auto [it, bNew] = mapFirst.emplace(found.exportDir, i);
            if (!bNew) {
                found.sharesExportWith = it->second;
                found.sRefusal = "its export directory " + found.exportDir.string() +
                                 " is that of " + m_arrFound[it->second].untPath.string() +
                                 " too; convert the two sources separately";
            }
        }
        // Needs its own pass because the enclosing export may come later in the list: OUT/run/sub
        // at 0 is refused for OUT/run at 1. The climb starts at the nearest parent, so OUT/a/b/c
        // names OUT/a/b even if that is refused for OUT/a.
        for (auto& found : m_arrFound) {
            if (found.sharesExportWith) continue;
            for (fs::path dir = found.exportDir.parent_path();
                 IsWithin(dir, m_outDir) && dir != m_outDir; dir = dir.parent_path()) {
                const auto it = mapFirst.find(dir);
                if (it == mapFirst.end()) continue;
                found.sharesExportWith = it->second;
                found.sRefusal = "its export directory " + found.exportDir.string() +
                                 " would lie inside " + dir.string() + ", the export of " +
                                 m_arrFound[it->second].untPath.string() +
                                 ", as its directory lies inside that acquisition's; convert it "
                                 "separately";
                break;
            }
        }
        return std::move(m_arrFound);
    }

private:
    void Walk(const std::string& sSource, const fs::path& dir, const fs::path& outRelative,
              int iDepth) {
        const fs::path canonical = CanonicalOutputDirectory(dir);
        // Must come before the IsWithin test below, which also holds for the output directory
        // itself and would skip its .unt files silently.
        if (canonical == m_outDir && UntFileCount(dir) > 0) {
            throw ArchiveSourceError("refusing to write into the acquisition directory " +
                                     dir.string() + ": it is the output directory" +
                                     " (choose an output directory outside the acquisitions)");
        }
        if (IsWithin(canonical, m_outDir)) return;  // the output may sit inside a source tree
        std::vector<fs::path> arrUnt;
        std::vector<fs::path> arrSubdirs;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ecEntry;
            if (it->is_symlink(ecEntry)) {
                if (it->is_regular_file(ecEntry) && HasUntExtension(it->path()))
                    arrUnt.push_back(it->path());
                continue;  // linked directories are not followed: they may lead in circles
            }
            if (it->is_regular_file(ecEntry) && HasUntExtension(it->path()))
                arrUnt.push_back(it->path());
            else if (it->is_directory(ecEntry))
                arrSubdirs.push_back(it->path());
        }
        if (ec) throw fs::filesystem_error("cannot list the directory", dir, ec);
        // Directory iteration has no fixed order; sorting keeps the result, and the indexes Found
        // stores, the same from run to run.
        std::sort(arrUnt.begin(), arrUnt.end());
        std::sort(arrSubdirs.begin(), arrSubdirs.end());
        if (!arrUnt.empty()) AddDirectory(sSource, dir, outRelative, arrUnt);
        // The source is depth 0, so a directory at depth 64 still adds its own files but is not
        // searched further.
        if (!m_bRecursive || iDepth >= s_MaxDepth) return;
        for (const auto& subdir : arrSubdirs)
            Walk(sSource, subdir, outRelative / subdir.filename(), iDepth + 1);
    }

    // The acquisitions of one directory; several .unt files each get their own subdirectory.
    void AddDirectory(const std::string& sSource, const fs::path& dir, const fs::path& outRelative,
                      const std::vector<fs::path>& arrUnt) {
        // A single-file source arrives here alone, so the directory is counted as well: with b.unt
        // beside it, runs/a.unt goes to OUT/runs/a, just as when runs is the source.
        const bool bSeveral = arrUnt.size() > 1 || UntFileCount(dir) > 1;
        for (const auto& unt : arrUnt) {
            FoundAcquisition found{sSource, unt, m_outDir / outRelative, std::nullopt, {}};
            if (bSeveral) found.exportDir /= unt.stem();
            // With source /d/run and output /d/run/out, the export would be /d/run/out/run, inside
            // the acquisition's directory, so the whole search stops.
            if (IsWithin(found.exportDir, CanonicalOutputDirectory(dir))) {
                throw ArchiveSourceError("refusing to write into the acquisition directory " +
                                         dir.string() +
                                         " (choose an output directory outside the acquisitions)");
            }
            m_arrFound.push_back(std::move(found));
        }
    }

    fs::path m_outDir;                         // the output directory, made absolute
    bool m_bRecursive;                         // search below each source directory
    std::string m_sRecursiveHint;              // how the caller asks for that
    std::vector<FoundAcquisition> m_arrFound;  // in the order found
};

}  // namespace

fs::path CanonicalOutputDirectory(const fs::path& outDir) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist yet. If it fails, the path is
    // still made absolute and normalized, but its links stay unresolved.
    fs::path canonical = fs::weakly_canonical(fs::absolute(outDir), ec);
    return ec ? fs::absolute(outDir).lexically_normal() : canonical;
}

std::vector<FoundAcquisition> FindAcquisitions(const std::vector<std::string>& arrSources,
                                               const fs::path& outDir, bool bRecursive,
                                               std::string_view sRecursiveHint) {
    // One bad source raises out of the loop, so no partial list is returned.
    Search search(outDir, bRecursive, sRecursiveHint);
    for (const auto& sSource : arrSources) search.Add(sSource);
    return search.Found();
}

}  // namespace Norv::Pevo::Export

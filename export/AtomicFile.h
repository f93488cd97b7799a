// AtomicFile: a file that appears at its path whole or not at all.
//
// Everything is written to a new temporary file beside the target (created exclusively, so an
// existing file is never opened through it); Commit() flushes it to disk and renames it over
// the target in one step. A file never committed is removed by the destructor, so a failed
// export leaves the target as it was. Owns the temporary file; not thread-safe.
//
//   AtomicFile file("out/trace-000.csv");
//   file.Stream() << "time_s,signal\r\n";
//   file.Commit();   // raises std::system_error when the data could not be written
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string_view>

namespace Norv::Pevo::Export {

class AtomicFile {
public:
    // Creates the temporary file; raises std::system_error when it cannot.
    explicit AtomicFile(std::filesystem::path target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless it was committed; never throws.
    ~AtomicFile();

    std::ostream& Stream();
    // Flushes, syncs and renames the file over the target; raises std::system_error (and leaves
    // the target untouched) when a write, the sync or the rename fails.
    void Commit();

    const std::filesystem::path& Target() const noexcept { return m_target; }
    const std::filesystem::path& TemporaryPath() const noexcept { return m_temporary; }

private:
    class FdStreamBuf;

    std::filesystem::path m_target;        // where the file ends up
    std::filesystem::path m_temporary;     // the file being written
    std::unique_ptr<FdStreamBuf> m_pBuf;   // owns the temporary file's descriptor
    std::unique_ptr<std::ostream> m_pStream;
    bool m_bCommitted = false;
};

// Writes `sBytes` to `target` atomically, as AtomicFile does.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view sBytes);

}  // namespace Norv::Pevo::Export

// TempDirectory: a new, empty directory for one test, removed with everything in it (also
// files made unreadable meanwhile) when the object goes away. Not thread-safe.
//
//   TempDirectory dir;
//   WriteFile(dir.PathOf("run.unt"), sBytes);
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace DuzU2Test {

class TempDirectory {
public:
    TempDirectory() {
        std::string sTemplate =
            (std::filesystem::temp_directory_path() / "duzu2-reliability-XXXXXX").string();
        if (!::mkdtemp(sTemplate.data())) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        m_dir = sTemplate;
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_dir, ec);
    }

    const std::filesystem::path& Path() const { return m_dir; }
    std::string PathOf(const std::string& sName) const { return (m_dir / sName).string(); }

private:
    std::filesystem::path m_dir;  // the directory, removed on destruction
};

// Writes `sBytes` to `sPath`, replacing what was there; raises std::system_error on failure.
inline void WriteFile(const std::string& sPath, const std::string& sBytes) {
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out.write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
    out.close();
    if (!out) throw std::system_error(EIO, std::generic_category(), "could not write " + sPath);
}

}  // namespace DuzU2Test

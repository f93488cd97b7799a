// NetcdfClassicFile: one netCDF classic (CDF-1) file written through the netCDF C library,
// which appears at its path whole or not at all.
//
// The library creates a new hidden file beside the target (NC_NOCLOBBER: an existing file is
// never opened through it) and everything is written there; Commit() closes it, syncs it to
// disk and renames it over the target in one step (or, in a group of files synced together, a
// DeferredSync, starts its writeback, renames it and leaves the waiting to the group). A file never
// committed is aborted and removed by the destructor, so a failure leaves the target as it was and
// no temporary behind. Owns the library's handle. One object is used from one thread at a time;
// different files may be written on different threads at once: the library is not thread-safe,
// so every call into it (from this class, the only place that calls it) is made under one lock
// of the whole process, held only for that call, never while syncing or renaming.
//
//   NetcdfClassicFile file("out/trace-00-uv-254nm.cdf");
//   const int iDim = file.DefineDimension("point_number", arrValues.size());
//   const int iVar = file.DefineVariable("ordinate_values", NC_FLOAT, {iDim});
//   file.PutText(NC_GLOBAL, "retention_unit", "Seconds");
//   file.EndDefinitions();
//   file.PutFloats(iVar, arrValues);
//   file.Commit();   // raises std::system_error when the file could not be written
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "export/io/AtomicFile.h"

namespace Norv::Pevo::Export {

// The error category of the netCDF library's own (negative) statuses; its messages are the
// library's (nc_strerror).
const std::error_category& NetcdfCategory() noexcept;

class NetcdfClassicFile {
public:
    // Creates the temporary file in define mode; raises std::system_error when it cannot.
    explicit NetcdfClassicFile(std::filesystem::path target, DeferredSync* pDeferred = nullptr);
    NetcdfClassicFile(const NetcdfClassicFile&) = delete;
    NetcdfClassicFile& operator=(const NetcdfClassicFile&) = delete;
    // Aborts and removes the temporary file unless it was committed; never throws.
    ~NetcdfClassicFile();

    // Define mode: dimensions, variables and attributes (varid NC_GLOBAL for the file's own).
    // A dimension of length 0 is the record (unlimited) dimension, as classic netCDF has it.
    int DefineDimension(std::string_view sName, std::size_t nLength);
    int DefineVariable(std::string_view sName, nc_type type, std::initializer_list<int> arrDims);
    void PutText(int iVar, std::string_view sName, std::string_view sValue);
    void PutDouble(int iVar, std::string_view sName, double dValue);
    void PutFloat(int iVar, std::string_view sName, float fValue);
    void PutInt(int iVar, std::string_view sName, int iValue);
    // Leaves define mode; data is written after this.
    void EndDefinitions();

    void PutScalarFloat(int iVar, float fValue);
    void PutFloats(int iVar, std::span<const float> arrValues);
    void PutChars(int iVar, std::span<const char> arrChars);

    // Closes, syncs and renames the file over the target; raises std::system_error (and leaves
    // the target untouched) when the library, the sync or the rename fails.
    void Commit();

    // The version number of the netCDF library ("4.9.0" of "4.9.0 of Aug  7 2022 ...").
    static std::string LibraryVersion();

    const std::filesystem::path& Target() const noexcept { return m_target; }
    const std::filesystem::path& TemporaryPath() const noexcept { return m_temporary; }

private:
    // Raises for a status other than NC_NOERR.
    void Check(int iStatus) const;

    std::filesystem::path m_target;                // where the file ends up
    std::filesystem::path m_temporary;             // the file being written
    std::unique_ptr<TemporaryFileGuard> m_pGuard;  // its removal on a signal
    DeferredSync* m_pDeferred;                     // syncs the file with its group, or null
    int m_ncid = -1;                               // the library's handle while the file is open
    bool m_bCommitted = false;
};

}  // namespace Norv::Pevo::Export

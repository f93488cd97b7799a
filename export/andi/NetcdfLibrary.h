// NetcdfLibrary: the netCDF C library, loaded when the first ANDI file is written.
//
// Only the ANDI format needs netCDF, and the library brings some thirty others with it (HDF5,
// curl and what they need), which take longer to load than many a command takes to run. So no
// program links it: its functions are looked up on first use, by the library's own name (the
// soname the build was made against, found the way the system finds any library), and the
// table is kept for the life of the process. A system without the library still reads and
// exports every other format; an ANDI export there fails with an error that names it.
//
//   const NetcdfFunctions& nc = Netcdf();   // raises std::runtime_error when it cannot load
//   nc.create(pszPath, NC_NOCLOBBER, &ncid);
#pragma once

#include <netcdf.h>

namespace Norv::Pevo::Export {

// The functions the ANDI writer calls, with the library's own signatures.
struct NetcdfFunctions {
    decltype(&::nc_strerror) strerror = nullptr;
    decltype(&::nc_inq_libvers) inq_libvers = nullptr;
    decltype(&::nc_create) create = nullptr;
    decltype(&::nc_inq_format) inq_format = nullptr;
    decltype(&::nc_set_fill) set_fill = nullptr;
    decltype(&::nc_abort) abort = nullptr;
    decltype(&::nc_close) close = nullptr;
    decltype(&::nc_def_dim) def_dim = nullptr;
    decltype(&::nc_def_var) def_var = nullptr;
    decltype(&::nc_put_att_text) put_att_text = nullptr;
    decltype(&::nc_put_att_double) put_att_double = nullptr;
    decltype(&::nc_put_att_float) put_att_float = nullptr;
    decltype(&::nc_put_att_int) put_att_int = nullptr;
    decltype(&::nc_enddef) enddef = nullptr;
    decltype(&::nc_put_var_float) put_var_float = nullptr;
    decltype(&::nc_put_vara_float) put_vara_float = nullptr;
    decltype(&::nc_put_var_text) put_var_text = nullptr;
};

// The library's functions, loaded on the first call (safely from any thread); raises
// std::runtime_error naming the library when it or one of its functions cannot be loaded, and
// again on every later call.
const NetcdfFunctions& Netcdf();

// Loads the functions from the library of that name (the soname, or a path); raises as
// Netcdf() does. Each call loads it anew (the system keeps one copy of a library).
NetcdfFunctions LoadNetcdf(const char* pszLibrary);

}  // namespace Norv::Pevo::Export

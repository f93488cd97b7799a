#include "export/andi/NetcdfLibrary.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <variant>

namespace Norv::Pevo::Export {
namespace {

// What dlerror() says, or a word when it says nothing.
std::string LoaderMessage() {
    const char* pszError = ::dlerror();
    return pszError ? std::string(pszError) : std::string("no reason given");
}

template <class Function>
void Resolve(void* pLibrary, const char* pszLibrary, const char* pszName, Function& function) {
    void* pSymbol = ::dlsym(pLibrary, pszName);
    if (!pSymbol) {
        throw std::runtime_error(
            fmt::format("the netCDF library {} has no function {}, which the ANDI format needs: {}",
                        pszLibrary, pszName, LoaderMessage()));
    }
    function = reinterpret_cast<Function>(pSymbol);
}

}  // namespace

NetcdfFunctions LoadNetcdf(const char* pszLibrary) {
    // Kept loaded for the life of the process: the table points into it.
    void* pLibrary = ::dlopen(pszLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        throw std::runtime_error(
            fmt::format("the ANDI format is written with the netCDF library {}, which could not be "
                        "loaded (install it, on Debian the package libnetcdf19): {}",
                        pszLibrary, LoaderMessage()));
    }
    NetcdfFunctions nc;
    Resolve(pLibrary, pszLibrary, "nc_strerror", nc.strerror);
    Resolve(pLibrary, pszLibrary, "nc_inq_libvers", nc.inq_libvers);
    Resolve(pLibrary, pszLibrary, "nc_create", nc.create);
    Resolve(pLibrary, pszLibrary, "nc_inq_format", nc.inq_format);
    Resolve(pLibrary, pszLibrary, "nc_set_fill", nc.set_fill);
    Resolve(pLibrary, pszLibrary, "nc_abort", nc.abort);
    Resolve(pLibrary, pszLibrary, "nc_close", nc.close);
    Resolve(pLibrary, pszLibrary, "nc_def_dim", nc.def_dim);
    Resolve(pLibrary, pszLibrary, "nc_def_var", nc.def_var);
    Resolve(pLibrary, pszLibrary, "nc_put_att_text", nc.put_att_text);
    Resolve(pLibrary, pszLibrary, "nc_put_att_double", nc.put_att_double);
    Resolve(pLibrary, pszLibrary, "nc_put_att_float", nc.put_att_float);
    Resolve(pLibrary, pszLibrary, "nc_put_att_int", nc.put_att_int);
    Resolve(pLibrary, pszLibrary, "nc_enddef", nc.enddef);
    Resolve(pLibrary, pszLibrary, "nc_put_var_float", nc.put_var_float);
    Resolve(pLibrary, pszLibrary, "nc_put_vara_float", nc.put_vara_float);
    Resolve(pLibrary, pszLibrary, "nc_put_var_text", nc.put_var_text);
    return nc;
}

const NetcdfFunctions& Netcdf() {
    // Loaded once; a failure is kept and raised again, so that every ANDI export says why.
    static const std::variant<NetcdfFunctions, std::string> s_loaded =
        []() -> std::variant<NetcdfFunctions, std::string> {
        try {
            return LoadNetcdf(DUZU2_NETCDF_LIBRARY);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
    }();
    if (const auto* pMessage = std::get_if<std::string>(&s_loaded))
        throw std::runtime_error(*pMessage);
    return std::get<NetcdfFunctions>(s_loaded);
}

}  // namespace Norv::Pevo::Export

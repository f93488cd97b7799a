// ConvertBinding: one acquisition of a batch conversion for Python, as `duzu2 convert` does it
// for each acquisition it finds (export/batch/StagedExport.h).
//
//   _core.export_into_place(path, export_dir, formats)     -> dict of what was written
//   _core.is_export_up_to_date(path, export_dir, formats)  -> bool
//   _core.export_formats()                                 -> the format names, in table order
//
// The export appears in export_dir in one step, or not at all: a failure leaves export_dir as
// it was. A place taken by something that is not an earlier export is refused before the
// acquisition is opened, as a FileSystemError (errno EEXIST) with the library's message. Each
// call opens its own analysis and releases the GIL for all of its work, so separate
// acquisitions may be converted on separate threads or processes.
#pragma once

#include <pybind11/pybind11.h>

namespace Norv::Pevo::Python {

// Adds the functions above to the module.
void RegisterConvertBinding(pybind11::module_& m);

}  // namespace Norv::Pevo::Python

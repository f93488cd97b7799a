// The command's translation of every failure the hosts' shared code raises: each kind of the
// family reaches the error line with its word and its exit status, and the message as raised.
#include "tools/ErrorReport.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include "export/ExportEntry.h"
#include "export/batch/ArchiveSearch.h"
#include "export/batch/StagedExport.h"
#include "export/format/ExportSchema.h"
#include "export/io/ExportTarget.h"
#include "host/AcquisitionPath.h"
#include "tools/CliError.h"

namespace {

using namespace Norv::Pevo;

// Runs `raise` and hands back what it threw in the form DescribeError takes. The exception_ptr
// keeps the exception alive after the handler ends, with its own type, since catch (...) converts
// nothing. If `raise` returns normally the result is null.
std::exception_ptr Thrown(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(ErrorReport, EveryHostErrorKindHasItsWordAndExitStatus) {
    struct Case {
        // Only labels the case in a failure message; it is not compared with anything.
        const char* pszName;
        // A function rather than a ready exception, so that the throw happens inside Thrown.
        std::function<void()> raise;
        const char* pszKind;
        int iExitStatus;
    };
    // The message is the same in each case, so only the exception's type can lead to a different
    // word or status. Word and status are listed separately because several words share
    // s_ExitDataError.
    const Case aCases[] = {
        {"a request no export can do", [] { throw Export::ExportRequestError("m"); }, "usage error",
         Tools::s_ExitUsageError},
        {"an archive source that names nothing", [] { throw Export::ArchiveSourceError("m"); },
         "usage error", Tools::s_ExitUsageError},
        {"an export target that cannot be used", [] { throw Export::ExportTargetError("m"); },
         "usage error", Tools::s_ExitUsageError},
        {"a path that names no acquisition", [] { throw Export::AcquisitionPathError("m"); },
         "invalid argument", Tools::s_ExitDataError},
        {"a place taken", [] { throw Export::ExportPlaceError("m"); }, "file system error",
         Tools::s_ExitDataError},
        {"values a format cannot carry", [] { throw Export::ExportDataError("m"); }, "data error",
         Tools::s_ExitDataError},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const Tools::ErrorDescription description = Tools::DescribeError(Thrown(c.raise));
        EXPECT_EQ(description.sKind, c.pszKind);
        // An exact match, so a prefix or suffix added to the message would fail here.
        EXPECT_EQ(description.sMessage, "m");
        EXPECT_EQ(description.iExitStatus, c.iExitStatus);
    }
}

}  // namespace

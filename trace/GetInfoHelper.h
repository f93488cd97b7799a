// GetInfoHelper: unpacks an information record (PROCEDURESTRUCT, SHORTHWDSETUP_2) from the
// VARIANT that the trace reader's GetMethodInfo or GetInstrumentInfo filled.
//
// The record is copied out of the array's data area and the array is destroyed; the caller owns
// the VARIANT and clears it when GetInfoHelper raises. Stateless; any thread.
//
//   VARIANT var;
//   Platform::VariantInit(&var);
//   HRESULT hr = ReaderCalls::GetMethodInfo(reader, &var);
//   PROCEDURESTRUCT info;
//   GetInfoHelper(info, var, hr);   // var is empty afterwards
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "contracts/Errors.h"
#include "platform/HResult.h"
#include "platform/Variant.h"

namespace Norv::Pevo::Lc::DuzU2 {

// The only type tag a record VARIANT may carry: VT_ARRAY | VT_VARIANT (8204).
inline constexpr Platform::VARTYPE s_InfoVariantType = Platform::VT_ARRAY | Platform::VT_VARIANT;

// Fills `info` with the record's byte image from `var`'s array, then ends the access and
// destroys the array (their statuses are not looked at) and leaves `var` empty.
// Raises ComponentError "could not retrieve info structure." for an `hres` other than 0,
// InvalidArgumentError "Unknown variant type {0} for info structure" for any tag but 8204, and
// ComponentError "could not cast variant array to info structure." when the data area cannot be
// reached; after these `info` and `var` are as they were.
// An array whose data area is shorter than the record fills the record's start; the rest is
// zero. The array's declared element type is not interpreted.
template <class TRecord>
void GetInfoHelper(TRecord& info, Platform::VARIANT& var, Platform::HRESULT hres) {
    if (hres != Platform::S_OK) {
        throw ComponentError(hres, "could not retrieve info structure.");
    }
    if (var.vt != s_InfoVariantType) {
        throw InvalidArgumentError(
            fmt::format("Unknown variant type {0} for info structure", var.vt));
    }
    void* pvData = nullptr;
    Platform::HRESULT hr = Platform::SafeArrayAccessData(var.parray, &pvData);
    if (hr != Platform::S_OK) {
        throw ComponentError(hr, "could not cast variant array to info structure.");
    }
    const std::size_t cbData =
        pvData ? std::size_t{var.parray->cbElements} * var.parray->cElements : 0;
    const std::size_t cbCopy = std::min(cbData, TRecord::s_Size);
    if (cbCopy > 0) std::memcpy(info.m_arrBytes.data(), pvData, cbCopy);
    std::fill(info.m_arrBytes.begin() + static_cast<std::ptrdiff_t>(cbCopy), info.m_arrBytes.end(),
              0);

    Platform::SafeArrayUnaccessData(var.parray);
    if (Platform::SafeArrayDestroy(var.parray) == Platform::S_OK) {
        // The array is gone: leave nothing behind that a later VariantClear would free again.
        Platform::VariantInit(&var);
    }
}

}  // namespace Norv::Pevo::Lc::DuzU2

// BinaryArrayEncoder: an array of doubles as the text of an mzML <binary> element: little-endian
// 64-bit or 32-bit floats, zlib-compressed or not, in base64.
//
// Uncompressed arrays are converted and encoded piece by piece straight into the document, so
// nothing the size of the array is held; a compressed array is held once, compressed, in a
// buffer the encoder keeps for the next array (memory bounded by the largest array). Values are
// carried as they are, or changed on the way by a ValueMap (a unit or an offset): NaN and
// infinities stay what they are (at 32 bits a double is rounded to the nearest float). One
// encoder per document, used from one thread.
//
//   BinaryArrayEncoder encoder(MzmlCompression::None, MzmlPrecision::Float64);
//   encoder.Prepare(arrValues.data(), arrValues.size(), ValueMap{.dDivide = 1000.0});
//   ... encodedLength = encoder.EncodedLength() ...
//   encoder.Write(xml);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/format/ExportOptions.h"
#include "export/mzml/MzmlTerms.h"
#include "export/mzml/XmlStreamWriter.h"

namespace Norv::Pevo::Export::Mzml {

// How each value is changed on its way out: (v + dAdd) * dMultiply / dDivide, each step taken
// only where it changes something (so that -0 stays -0 and the identity is bit for bit), each a
// correctly rounded operation, as the library's own conversions are.
struct ValueMap {
    double dAdd = 0.0;
    double dMultiply = 1.0;
    double dDivide = 1.0;

    bool IsIdentity() const noexcept { return dAdd == 0.0 && dMultiply == 1.0 && dDivide == 1.0; }
    double operator()(double d) const noexcept {
        if (dAdd != 0.0) d += dAdd;
        if (dMultiply != 1.0) d *= dMultiply;
        if (dDivide != 1.0) d /= dDivide;
        return d;
    }
};

class BinaryArrayEncoder {
public:
    BinaryArrayEncoder(MzmlCompression compression, MzmlPrecision precision);

    // Takes the array to write next (it must stay valid until Write), each value changed by `map`;
    // compresses it when asked to. Raises std::runtime_error when zlib fails.
    void Prepare(const double* pValues, std::size_t nValues, ValueMap map = {});
    // The characters Write will write.
    std::size_t EncodedLength() const noexcept;
    // The base64 text of the prepared array into the document.
    void Write(XmlStreamWriter& xml);

    const CvTerm& PrecisionTerm() const noexcept;
    const CvTerm& CompressionTerm() const noexcept;

private:
    // Converts values [i, i + n) into little-endian bytes at pOut; returns the bytes.
    std::size_t ConvertPiece(std::size_t i, std::size_t n, std::uint8_t* pOut) const noexcept;
    void Compress();

    MzmlCompression m_compression;
    MzmlPrecision m_precision;
    const double* m_pValues = nullptr;  // the prepared array (the caller's)
    std::size_t m_nValues = 0;
    ValueMap m_map;                             // how the prepared array's values are changed
    std::vector<std::uint8_t> m_arrCompressed;  // the compressed bytes, kept for the next array
    std::size_t m_nCompressed = 0;              // bytes of m_arrCompressed in use
    std::vector<std::uint8_t> m_arrPiece;       // one piece of converted values
};

}  // namespace Norv::Pevo::Export::Mzml

#include "export/mzml/BinaryArrayEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "export/mzml/Base64.h"

namespace Norv::Pevo::Export::Mzml {
namespace {

// Values per piece: a multiple of 3, so that 8- and 4-byte values fill whole base64 groups.
constexpr std::size_t s_PieceValues = 3 * 4096;
constexpr std::size_t s_PieceBytes = s_PieceValues * sizeof(double);
constexpr std::size_t s_CompressedPieceBytes = 3 * 16384;  // base64 input per step when compressed
constexpr uInt s_MaxZlibChunk = std::numeric_limits<uInt>::max() / 2;

template <class T>
void StoreLittleEndian(std::uint8_t* p, T value) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
        std::uint8_t aBytes[sizeof(T)];
        std::memcpy(aBytes, &value, sizeof(T));
        std::reverse(aBytes, aBytes + sizeof(T));
        std::memcpy(p, aBytes, sizeof(T));
    } else {
        std::memcpy(p, &value, sizeof(T));
    }
}

}  // namespace

BinaryArrayEncoder::BinaryArrayEncoder(MzmlCompression compression, MzmlPrecision precision)
    : m_compression(compression), m_precision(precision), m_arrPiece(s_PieceBytes) {}

void BinaryArrayEncoder::Prepare(const double* pValues, std::size_t nValues, ValueMap map) {
    m_pValues = pValues;
    m_nValues = nValues;
    m_map = map;
    m_nCompressed = 0;
    if (m_compression == MzmlCompression::Zlib) Compress();
}

std::size_t BinaryArrayEncoder::EncodedLength() const noexcept {
    const std::size_t nWidth =
        m_precision == MzmlPrecision::Float64 ? sizeof(double) : sizeof(float);
    return Base64Length(m_compression == MzmlCompression::Zlib ? m_nCompressed
                                                               : m_nValues * nWidth);
}

void BinaryArrayEncoder::Write(XmlStreamWriter& xml) {
    if (m_compression == MzmlCompression::Zlib) {
        for (std::size_t i = 0; i < m_nCompressed; i += s_CompressedPieceBytes) {
            const std::size_t n = std::min(s_CompressedPieceBytes, m_nCompressed - i);
            xml.Commit(EncodeBase64(m_arrCompressed.data() + i, n, xml.Claim(Base64Length(n))));
        }
        return;
    }
    for (std::size_t i = 0; i < m_nValues; i += s_PieceValues) {
        const std::size_t nBytes =
            ConvertPiece(i, std::min(s_PieceValues, m_nValues - i), m_arrPiece.data());
        xml.Commit(EncodeBase64(m_arrPiece.data(), nBytes, xml.Claim(Base64Length(nBytes))));
    }
}

const CvTerm& BinaryArrayEncoder::PrecisionTerm() const noexcept {
    return m_precision == MzmlPrecision::Float64 ? Terms::s_Float64 : Terms::s_Float32;
}

const CvTerm& BinaryArrayEncoder::CompressionTerm() const noexcept {
    return m_compression == MzmlCompression::Zlib ? Terms::s_ZlibCompression
                                                  : Terms::s_NoCompression;
}

std::size_t BinaryArrayEncoder::ConvertPiece(std::size_t i, std::size_t n,
                                             std::uint8_t* pOut) const noexcept {
    if (n == 0) return 0;  // an empty array may have no storage at all
    const double* p = m_pValues + i;
    const bool bIdentity = m_map.IsIdentity();
    if (m_precision == MzmlPrecision::Float64) {
        if (!bIdentity) {
            for (std::size_t k = 0; k < n; ++k)
                StoreLittleEndian(pOut + k * sizeof(double), m_map(p[k]));
        } else if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(pOut, p, n * sizeof(double));
        } else {
            for (std::size_t k = 0; k < n; ++k) StoreLittleEndian(pOut + k * sizeof(double), p[k]);
        }
        return n * sizeof(double);
    }
    if (!bIdentity) {
        for (std::size_t k = 0; k < n; ++k)
            StoreLittleEndian(pOut + k * sizeof(float), static_cast<float>(m_map(p[k])));
    } else {
        for (std::size_t k = 0; k < n; ++k)
            StoreLittleEndian(pOut + k * sizeof(float), static_cast<float>(p[k]));
    }
    return n * sizeof(float);
}

void BinaryArrayEncoder::Compress() {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib: cannot start compressing");
    const std::size_t nWidth =
        m_precision == MzmlPrecision::Float64 ? sizeof(double) : sizeof(float);
    const auto nBound =
        static_cast<std::size_t>(deflateBound(&stream, static_cast<uLong>(m_nValues * nWidth)));
    if (m_arrCompressed.size() < nBound) m_arrCompressed.resize(nBound);
    int iStatus = Z_OK;
    std::size_t iValue = 0;
    while (iStatus != Z_STREAM_END) {
        const std::size_t n = std::min(s_PieceValues, m_nValues - iValue);
        const std::size_t nBytes = ConvertPiece(iValue, n, m_arrPiece.data());
        iValue += n;
        const int iFlush = iValue >= m_nValues ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = m_arrPiece.data();
        stream.avail_in = static_cast<uInt>(nBytes);
        do {
            if (m_nCompressed == m_arrCompressed.size())
                m_arrCompressed.resize(m_arrCompressed.size() * 2 + 64);
            const std::size_t nRoom =
                std::min<std::size_t>(m_arrCompressed.size() - m_nCompressed, s_MaxZlibChunk);
            stream.next_out = m_arrCompressed.data() + m_nCompressed;
            stream.avail_out = static_cast<uInt>(nRoom);
            iStatus = deflate(&stream, iFlush);
            m_nCompressed += nRoom - stream.avail_out;
            if (iStatus == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                throw std::runtime_error("zlib: compression failed");
            }
        } while (stream.avail_out == 0 || (iFlush == Z_FINISH && iStatus != Z_STREAM_END));
    }
    deflateEnd(&stream);
}

}  // namespace Norv::Pevo::Export::Mzml

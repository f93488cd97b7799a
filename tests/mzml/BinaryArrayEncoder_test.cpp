// BinaryArrayEncoder: the text decodes (OpenSSL's base64 decoder, zlib's inflate) to the
// little-endian floats of the array, bit for bit, NaN and infinities included, for every
// combination of precision and compression, and across its piece boundaries; with a value map,
// to the values the same operations give (a negative zero stays one where nothing is added).
#include "export/mzml/BinaryArrayEncoder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace Norv::Pevo::Export::Mzml {
namespace {

std::vector<std::uint8_t> DecodeBase64(const std::string& sText) {
    std::vector<std::uint8_t> arrBytes(sText.size() / 4 * 3 + 3);
    const int n =
        EVP_DecodeBlock(arrBytes.data(), reinterpret_cast<const unsigned char*>(sText.data()),
                        static_cast<int>(sText.size()));
    if (n < 0) throw std::runtime_error("not base64");
    arrBytes.resize(static_cast<std::size_t>(n));
    const std::size_t nPad = sText.ends_with("==") ? 2 : sText.ends_with("=") ? 1 : 0;
    arrBytes.resize(arrBytes.size() - nPad);  // EVP_DecodeBlock keeps the padding's zero bytes
    return arrBytes;
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& arrIn, std::size_t nOut) {
    std::vector<std::uint8_t> arrOut(nOut + 1);
    uLongf nDone = static_cast<uLongf>(arrOut.size());
    if (uncompress(arrOut.data(), &nDone, arrIn.data(), static_cast<uLong>(arrIn.size())) != Z_OK)
        throw std::runtime_error("not zlib");
    arrOut.resize(nDone);
    return arrOut;
}

std::vector<double> Values(std::size_t n) {
    std::vector<double> arr(n);
    for (std::size_t i = 0; i < n; ++i)
        arr[i] = std::sin(static_cast<double>(i)) * 1000.0 + 1.0 / 3.0;
    if (n > 5) {
        arr[0] = std::numeric_limits<double>::quiet_NaN();
        arr[1] = std::numeric_limits<double>::infinity();
        arr[2] = -std::numeric_limits<double>::infinity();
        arr[3] = -0.0;
        arr[4] = std::numeric_limits<double>::denorm_min();
    }
    return arr;
}

// A value map and the operations it stands for, written out.
struct MapCase {
    const char* pszName;
    ValueMap map;
    double (*pfnWant)(double);
};

const MapCase s_MapCases[] = {
    {"identity", {}, [](double d) { return d; }},
    {"mAU to AU", {.dDivide = 1000.0}, [](double d) { return d / 1000.0; }},
    {"bar to Pa", {.dMultiply = 100000.0}, [](double d) { return d * 100000.0; }},
    {"offset, minutes", {.dAdd = 6.0, .dDivide = 60.0}, [](double d) { return (d + 6.0) / 60.0; }},
};

struct Combination {
    MzmlCompression compression;
    MzmlPrecision precision;
};

class Encoding : public ::testing::TestWithParam<Combination> {};

TEST_P(Encoding, DecodesToTheValuesBitForBit) {
    const auto [compression, precision] = GetParam();
    BinaryArrayEncoder encoder(compression, precision);
    for (const MapCase& mapCase : s_MapCases)
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7},
                                    std::size_t{12288}, std::size_t{12289}, std::size_t{40000}}) {
            SCOPED_TRACE(mapCase.pszName);
            const std::vector<double> arrSource = Values(n);
            std::vector<double> arrValues(n);  // what the text must hold
            std::transform(arrSource.begin(), arrSource.end(), arrValues.begin(), mapCase.pfnWant);
            std::ostringstream out;
            XmlStreamWriter xml(out);
            encoder.Prepare(arrSource.data(), arrSource.size(), mapCase.map);
            const std::size_t nLength = encoder.EncodedLength();
            encoder.Write(xml);
            xml.Flush();
            const std::string sText = out.str();
            ASSERT_EQ(sText.size(), nLength) << n;
            const std::size_t nWidth = precision == MzmlPrecision::Float64 ? 8 : 4;
            std::vector<std::uint8_t> arrBytes = DecodeBase64(sText);
            if (compression == MzmlCompression::Zlib) arrBytes = Inflate(arrBytes, n * nWidth);
            ASSERT_EQ(arrBytes.size(), n * nWidth) << n;
            static_assert(std::endian::native == std::endian::little,
                          "the expected bytes below are the machine's");
            for (std::size_t i = 0; i < n; ++i) {
                if (precision == MzmlPrecision::Float64) {
                    std::uint64_t uGot = 0, uWant = 0;
                    std::memcpy(&uGot, arrBytes.data() + 8 * i, 8);
                    std::memcpy(&uWant, &arrValues[i], 8);
                    ASSERT_EQ(uGot, uWant) << n << " " << i;
                } else {
                    float fGot = 0;
                    std::memcpy(&fGot, arrBytes.data() + 4 * i, 4);
                    const float fWant = static_cast<float>(arrValues[i]);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(fGot),
                              std::bit_cast<std::uint32_t>(fWant))
                        << n << " " << i;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    AllOptions, Encoding,
    ::testing::Values(Combination{MzmlCompression::None, MzmlPrecision::Float64},
                      Combination{MzmlCompression::None, MzmlPrecision::Float32},
                      Combination{MzmlCompression::Zlib, MzmlPrecision::Float64},
                      Combination{MzmlCompression::Zlib, MzmlPrecision::Float32}),
    [](const ::testing::TestParamInfo<Combination>& info) {
        return std::string(info.param.compression == MzmlCompression::Zlib ? "Zlib" : "None") +
               (info.param.precision == MzmlPrecision::Float64 ? "Float64" : "Float32");
    });

TEST(ValueMap, KeepsANegativeZeroWhereNothingIsAdded) {
    EXPECT_TRUE(std::signbit(ValueMap{}(-0.0)));
    EXPECT_TRUE(std::signbit(ValueMap{.dDivide = 1000.0}(-0.0)));
    EXPECT_TRUE(std::signbit(ValueMap{.dAdd = 0.0, .dDivide = 60.0}(-0.0)));
    EXPECT_TRUE(ValueMap{}.IsIdentity());
    EXPECT_FALSE(ValueMap{.dAdd = 1.0}.IsIdentity());
}

TEST(BinaryArrayEncoder, NamesItsPrecisionAndCompression) {
    EXPECT_EQ(BinaryArrayEncoder(MzmlCompression::None, MzmlPrecision::Float64)
                  .PrecisionTerm()
                  .sAccession,
              "MS:1000523");
    EXPECT_EQ(BinaryArrayEncoder(MzmlCompression::None, MzmlPrecision::Float32)
                  .PrecisionTerm()
                  .sAccession,
              "MS:1000521");
    EXPECT_EQ(BinaryArrayEncoder(MzmlCompression::None, MzmlPrecision::Float64)
                  .CompressionTerm()
                  .sAccession,
              "MS:1000576");
    EXPECT_EQ(BinaryArrayEncoder(MzmlCompression::Zlib, MzmlPrecision::Float64)
                  .CompressionTerm()
                  .sAccession,
              "MS:1000574");
}

}  // namespace
}  // namespace Norv::Pevo::Export::Mzml

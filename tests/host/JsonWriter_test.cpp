#include "host/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace {

using Norv::Pevo::Export::JsonWriter;
using Norv::Pevo::Export::QuoteJsonString;

TEST(JsonWriter, WritesADocumentThatParsesBackToTheSameValues) {
    std::ostringstream out;
    JsonWriter json(out);
    json.BeginObject();
    json.MemberInteger("schema_version", 1);
    json.MemberString("text", "tab\t \"quoted\" back\\slash \x01 \xC2\xB5");
    json.MemberBool("yes", true);
    json.MemberNull("nothing");
    json.Key("numbers").BeginArray().Number(0.1).Number(-0.0).Number(1e-300).Integer(-7).EndArray();
    json.Key("objects").BeginArray();
    json.BeginObject().MemberNumber("x", 2.5).EndObject();
    json.BeginArray().EndArray();
    json.EndArray();
    json.Key("empty").BeginObject().EndObject();
    json.EndObject();
    json.Finish();

    const auto doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc["schema_version"], 1);
    EXPECT_EQ(doc["text"], "tab\t \"quoted\" back\\slash \x01 \xC2\xB5");
    EXPECT_EQ(doc["yes"], true);
    EXPECT_TRUE(doc["nothing"].is_null());
    EXPECT_EQ(doc["numbers"][0].get<double>(), 0.1);
    EXPECT_EQ(doc["numbers"][2].get<double>(), 1e-300);
    EXPECT_EQ(doc["numbers"][3], -7);
    EXPECT_EQ(doc["objects"][0]["x"], 2.5);
    EXPECT_TRUE(doc["objects"][1].empty());
    EXPECT_TRUE(doc["empty"].empty());
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(JsonWriter, WritesNonFiniteNumbersAsNamedStrings) {
    std::ostringstream out;
    JsonWriter json(out);
    json.BeginArray();
    json.Number(std::numeric_limits<double>::quiet_NaN());
    json.Number(std::numeric_limits<double>::infinity());
    json.Number(-std::numeric_limits<double>::infinity());
    json.EndArray();
    json.Finish();
    EXPECT_EQ(out.str(), "[\"NaN\", \"Infinity\", \"-Infinity\"]\n");
}

TEST(JsonWriter, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(QuoteJsonString("a\xFF"
                              "b"),
              "\"a\xEF\xBF\xBD"
              "b\"");
    EXPECT_EQ(QuoteJsonString("\xC3"), "\"\xEF\xBF\xBD\"");  // cut sequence
    EXPECT_EQ(QuoteJsonString("\xED\xA0\x80"),
              "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");                   // surrogate
    EXPECT_EQ(QuoteJsonString("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");  // 4-byte kept
}

TEST(JsonWriter, RefusesMisuse) {
    std::ostringstream out;
    {
        JsonWriter json(out);
        json.BeginObject();
        EXPECT_THROW(json.String("no key"), std::logic_error);
        EXPECT_THROW(json.EndArray(), std::logic_error);
        EXPECT_THROW(json.Finish(), std::logic_error);
    }
    {
        JsonWriter json(out);
        EXPECT_THROW(json.Key("outside"), std::logic_error);
        json.Integer(1);
        EXPECT_THROW(json.Integer(2), std::logic_error);
    }
}

}  // namespace

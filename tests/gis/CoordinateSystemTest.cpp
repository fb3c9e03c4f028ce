// Coordinate systems as a user types them, turned into WKT or refused.
#include <gtest/gtest.h>

#include "gis/CoordinateSystem.h"

namespace {

// One row of the table below. The name labels the case in test output; the definition is a
// std::string in UTF-8 and is converted just before the call.
struct DefinitionCase
{
    const char* name;
    std::string definition;
    bool accepted;
    // Accepted: the start of the WKT (none: no WKT at all); refused: a part
    // of the message.
    std::string expected;
};

// GoogleTest finds this overload by the type of its argument and prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const DefinitionCase& c, std::ostream* out)
{
    *out << c.name;
}

class UserDefinition : public testing::TestWithParam<DefinitionCase>
{
};

TEST_P(UserDefinition, GivesWktOrAClearError)
{
    const DefinitionCase& c = GetParam();
    // The marker tells two outcomes apart: a blank definition is accepted and must clear it, while
    // a refused one must leave it as it is.
    wxString wkt = "untouched";
    wxString error;
    const bool accepted = CoordinateSystem::toWkt(wxString::FromUTF8(c.definition), wkt, error);
    // Stops the test here on a mismatch, because the branches below assume that the outcome is the
    // expected one.
    ASSERT_EQ(accepted, c.accepted) << error;
    if (c.accepted && c.expected.empty()) {
        EXPECT_TRUE(wkt.empty()) << wkt;
    } else if (c.accepted) {
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the WKT begins with the expected text.
        EXPECT_EQ(wkt.utf8_string().rfind(c.expected, 0), 0u) << wkt;
        EXPECT_EQ(wkt.Find('\n'), wxNOT_FOUND);
    } else {
        EXPECT_EQ(wkt, "untouched");
        EXPECT_NE(error.Find(wxString::FromUTF8(c.definition)), wxNOT_FOUND) << error;
        EXPECT_NE(error.Find(wxString::FromUTF8(c.expected)), wxNOT_FOUND) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, UserDefinition,
    testing::Values(DefinitionCase{"EpsgCode", "EPSG:2193", true,
                                   "PROJCRS[\"NZGD2000 / New Zealand Transverse Mercator 2000\""},
                    DefinitionCase{"EpsgCodeWithBlanksAround", "  epsg:4326 ", true, "GEOGCRS[\"WGS 84\""},
                    DefinitionCase{"ProjString", "+proj=utm +zone=59 +south +datum=WGS84 +units=m +no_defs",
                                   true, "PROJCRS[\"unknown\""},
                    DefinitionCase{
                        "Wkt1",
                        "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
                        true, "GEOGCRS[\"WGS 84\""},
                    DefinitionCase{"Empty", "", true, ""}, DefinitionCase{"Blank", "   ", true, ""},
                    DefinitionCase{"UnknownEpsgCode", "EPSG:999999", false, "is not understood"},
                    DefinitionCase{"Nonsense", "somewhere near Wellington", false, "is not understood"},
                    DefinitionCase{"BrokenWkt", "PROJCS[\"x\",GEOGCS[", false, "is not understood"}));

// Feeds the WKT from a code back in as a definition. Equal text both times shows that storing the
// result and reading it again loses nothing.
TEST(UserDefinition, WktComesBackUnchangedInMeaning)
{
    wxString wkt;
    wxString again;
    wxString error;
    ASSERT_TRUE(CoordinateSystem::toWkt("EPSG:2193", wkt, error)) << error;
    ASSERT_TRUE(CoordinateSystem::toWkt(wkt, again, error)) << error;
    EXPECT_EQ(again, wkt);
}

} // namespace

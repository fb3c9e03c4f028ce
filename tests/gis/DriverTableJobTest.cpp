// Every raster driver of the installed GDAL that can create or copy a file:
// the job either writes a grid that reads back through GDAL as the GeoTIFF
// of the same job does, leaving nothing but the driver's own files, or
// refuses the driver before any node is interpolated, with a reason that
// names the result, and leaves nothing behind.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "GisTestSupport.h"
#include "velmora/Velmora.h"

using namespace gistest;

namespace {

bool canWriteRasterFiles(GDALDriver& driver)
{
    const auto has = [&driver](const char* capability) {
        return CPLFetchBool(driver.GetMetadata(), capability, false);
    };
    return has(GDAL_DCAP_RASTER) && (has(GDAL_DCAP_CREATE) || has(GDAL_DCAP_CREATECOPY)) &&
           std::string(driver.GetDescription()) != "MEM";
}

std::vector<std::string> installedDrivers()
{
    GDALAllRegister();
    std::vector<std::string> names;
    GDALDriverManager& manager = *GetGDALDriverManager();
    for (int i = 0; i < manager.GetDriverCount(); ++i)
        if (canWriteRasterFiles(*manager.GetDriver(i)))
            names.emplace_back(manager.GetDriver(i)->GetDescription());
    return names;
}

// A result name the driver would choose: its first extension, if any.
std::string resultName(const std::string& driver)
{
    const char* extensions =
        GetGDALDriverManager()->GetDriverByName(driver.c_str())->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    std::string extension = extensions != nullptr ? extensions : "";
    extension = extension.substr(0, extension.find(' '));
    return "grid" + (extension.empty() ? std::string() : "." + extension);
}

// 20 x 20 nodes of 60 m around the hill in New Zealand map grid
// coordinates; the search stops at 150 m, so that the corners stay blank.
velmora::GridSettings hillJob(const TempFolder& folder, const std::string& output)
{
    velmora::GridSettings settings;
    settings.contours = velmora::Contours::fromLines(
        [] {
            std::vector<velmora::ContourLine> lines;
            for (const Contour& contour : hill) {
                velmora::ContourLine line{double(contour.height), {}, {}};
                for (const auto& point : contour.points) {
                    line.x.push_back(point[0]);
                    line.y.push_back(point[1]);
                }
                lines.push_back(line);
            }
            return lines;
        }(),
        "EPSG:2193");
    settings.pixels = velmora::PixelGrid{velmora::Extent{700, 700, 1900, 1900}, 60.0, 0, 0, false};
    settings.maxDistance = 150;
    settings.output = (folder / output).string();
    return settings;
}

class InstalledDriver : public testing::TestWithParam<std::string>
{
};

TEST_P(InstalledDriver, WritesTheGeoTiffsGridOrIsRefusedBeforeTheRun)
{
    const std::string& driver = GetParam();
    const TempFolder reference;
    const velmora::GridOutcome geoTiff = velmora::runGridJob(hillJob(reference, "grid.tif"));
    ASSERT_EQ(geoTiff.status, velmora::Status::ok) << geoTiff.message;
    const StoredGrid expected = readGrid(reference / "grid.tif");
    ASSERT_GT(geoTiff.counts.blank(), 0);
    ASSERT_GT(geoTiff.counts.withHeight, 0);

    const TempFolder folder;
    const std::string name = resultName(driver);
    velmora::GridSettings settings = hillJob(folder, name);
    settings.format = driver;
    bool interpolated = false;
    velmora::JobCallbacks callbacks;
    callbacks.step = [&interpolated](velmora::JobStep step) {
        interpolated = interpolated || step == velmora::JobStep::interpolating;
    };
    const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
    if (outcome.status != velmora::Status::ok) {
        EXPECT_EQ(outcome.status, velmora::Status::settingsRefused) << outcome.message;
        EXPECT_FALSE(interpolated) << "refused only after the run: " << outcome.message;
        EXPECT_NE(outcome.message.find(name), std::string::npos) << outcome.message;
        EXPECT_TRUE(folder.fileNames().empty()) << folder.fileNames().front();
        return;
    }
    const std::vector<std::string> files = folder.fileNames();
    EXPECT_TRUE(std::none_of(files.begin(), files.end(), [](const std::string& file) {
        return file.starts_with(".velmora-");
    })) << "a temporary file stayed behind";

    const StoredGrid grid = readGrid(folder / name);
    ASSERT_EQ(grid.columns, expected.columns);
    ASSERT_EQ(grid.rows, expected.rows);
    // A driver may keep the georeference in other units (radians) and
    // give it back a rounding off.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(grid.transform[k], expected.transform[k], 1e-9 * (1.0 + std::fabs(expected.transform[k])))
            << "geotransform " << k;
    // A Float32 band is compared as GDAL compares it, in single precision:
    // a nodata value kept as text may come back a few doubles off.
    const auto same = [](double a, double b) {
        return float(a) == float(b) || (std::isnan(a) && std::isnan(b));
    };
    std::size_t wrong = 0;
    std::ostringstream first;
    for (std::size_t k = 0; k < expected.values.size(); ++k) {
        const bool blank = expected.values[k] == *expected.noData;
        const bool right = blank ? grid.noData && same(grid.values[k], *grid.noData)
                                 : same(grid.values[k], expected.values[k]);
        if (!right && wrong++ == 0)
            first << "node " << k << ": " << grid.values[k] << " for " << (blank ? "a blank node" : "")
                  << (blank ? 0.0 : expected.values[k]) << ", nodata "
                  << (grid.noData ? std::to_string(*grid.noData) : std::string("none"));
    }
    EXPECT_EQ(wrong, 0u) << first.str();
}

INSTANTIATE_TEST_SUITE_P(Gdal, InstalledDriver, testing::ValuesIn(installedDrivers()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

} // namespace

// The states raster is tried the same way before the run: a driver that
// keeps no nodata value is refused, one that copies a finished raster
// writes the codes.
TEST(StatesRaster, IsTriedBeforeTheRunLikeTheGrid)
{
    struct Case
    {
        const char* fileName;
        const char* refusal; // nullptr: written
    };
    const Case cases[] = {
        {"states.xyz", "the XYZ driver keeps no nodata value"},
        {"states.asc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const TempFolder folder;
        velmora::GridSettings settings = hillJob(folder, "grid.tif");
        settings.states = (folder / c.fileName).string();
        bool interpolated = false;
        velmora::JobCallbacks callbacks;
        callbacks.step = [&interpolated](velmora::JobStep step) {
            interpolated = interpolated || step == velmora::JobStep::interpolating;
        };
        const velmora::GridOutcome outcome = velmora::runGridJob(settings, callbacks);
        if (c.refusal != nullptr) {
            EXPECT_NE(outcome.status, velmora::Status::ok);
            EXPECT_FALSE(interpolated);
            EXPECT_NE(outcome.message.find(c.refusal), std::string::npos) << outcome.message;
            EXPECT_TRUE(folder.fileNames().empty()) << folder.fileNames().front();
            continue;
        }
        ASSERT_EQ(outcome.status, velmora::Status::ok) << outcome.message;
        const StoredGrid states = readGrid(folder / c.fileName);
        ASSERT_TRUE(states.noData.has_value());
        EXPECT_EQ(*states.noData, 255.0);
        ASSERT_EQ(states.values.size(), size_t(outcome.counts.nodes));
        EXPECT_TRUE(std::all_of(states.values.begin(), states.values.end(),
                                [](double code) { return code >= 0.0 && code <= 5.0; }));
    }
}

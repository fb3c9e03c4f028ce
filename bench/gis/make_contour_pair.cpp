// Writes the same contour lines twice, as BASE.bna and as BASE.gpkg (layer
// "contours", Real field "elev", NZTM coordinates), for the reading
// benchmark:
//   make_contour_pair BASE [LINES [VERTICES_PER_LINE]]
// The defaults give 4,000 lines of 51 vertices: 200,000 segments, about
// the size gdal_contour makes of a 6 km terrain at a 13 m interval.
// Coordinates are multiples of 1/8, so their decimal form in the BNA text
// is exact and both files hold the very same numbers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace {

std::string number(double value)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

double onEighths(double value)
{
    return std::round(value * 8.0) / 8.0;
}

long argumentOr(int argc, char** argv, int index, long fallback)
{
    return argc > index ? std::strtol(argv[index], nullptr, 10) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: make_contour_pair BASE [LINES [VERTICES_PER_LINE]]\n";
        return 2;
    }
    const std::string base = argv[1];
    const long lines = argumentOr(argc, argv, 2, 4000);
    const long vertices = argumentOr(argc, argv, 3, 51);

    GDALAllRegister();
    const std::string gpkgPath = base + ".gpkg";
    std::remove(gpkgPath.c_str());
    GDALDatasetUniquePtr gpkg(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
        gpkgPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference nztm;
    nztm.importFromEPSG(2193);
    OGRLayer* layer = gpkg ? gpkg->CreateLayer("contours", &nztm, wkbLineString, nullptr) : nullptr;
    if (layer == nullptr) {
        std::cerr << "cannot create " << gpkgPath << ": " << CPLGetLastErrorMsg() << '\n';
        return 1;
    }
    OGRFieldDefn id("id", OFTInteger);
    OGRFieldDefn elev("elev", OFTReal);
    layer->CreateField(&id);
    layer->CreateField(&elev);

    std::string bna;
    // One transaction: committing every feature on its own would take minutes.
    if (layer->StartTransaction() != OGRERR_NONE) {
        std::cerr << "cannot write " << gpkgPath << ": " << CPLGetLastErrorMsg() << '\n';
        return 1;
    }
    for (long k = 0; k < lines; ++k) {
        // Wavy lines across a 6 km square, 1.5 m apart, heights from 100 up.
        const int height = 100 + static_cast<int>(k);
        const double yBase = 5900000.0 + 1.5 * static_cast<double>(k);
        bna += "\"C" + std::to_string(k) + "\",\"" + std::to_string(height) + "\",-" +
               std::to_string(vertices) + "\n";
        OGRLineString line;
        for (long i = 0; i < vertices; ++i) {
            const double x =
                onEighths(1750000.0 + 6000.0 * static_cast<double>(i) / static_cast<double>(vertices - 1));
            const double y = onEighths(
                yBase + 40.0 * std::sin(static_cast<double>(i) * 0.3 + static_cast<double>(k) * 0.01));
            bna += number(x) + "," + number(y) + "\n";
            line.addPoint(x, y);
        }
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField(0, static_cast<int>(k));
        feature->SetField(1, static_cast<double>(height));
        feature->SetGeometry(&line);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) {
            std::cerr << "cannot write " << gpkgPath << ": " << CPLGetLastErrorMsg() << '\n';
            return 1;
        }
    }
    if (layer->CommitTransaction() != OGRERR_NONE) {
        std::cerr << "cannot write " << gpkgPath << ": " << CPLGetLastErrorMsg() << '\n';
        return 1;
    }
    gpkg.reset();

    std::ofstream(base + ".bna", std::ios::binary) << bna;
    std::cout << base << ".bna and .gpkg: " << lines << " lines, " << lines * (vertices - 1) << " segments\n";
    return 0;
}

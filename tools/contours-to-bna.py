#!/usr/bin/env python3
"""Converts contour lines from GeoJSON to an Atlas BNA contour file.

Usage:
    python3 tools/contours-to-bna.py IN.geojson OUT.bna [--attribute NAME] [--decimals N]

IN is a GeoJSON FeatureCollection of LineString or MultiLineString features,
as `gdal_contour -f GeoJSON -a elev DEM IN.geojson` writes it. Each line (each
part of a MultiLineString) becomes one open polyline record:

    "contour 17","250",-3
    712345.5,4012345.25
    ...

The height is taken from the property named by --attribute (default: the
first of elev, ELEV, height, HEIGHT that the feature has) and must be a whole
number, since the BNA layout Velmora reads holds integer heights; a
fractional height is an error, not silently rounded. Coordinates are written
with at most --decimals (default 3) decimals and a point as separator, one
point per line, LF line ends. Lines with fewer than two points are dropped.

Velmora's extent ignores coordinates of 0.1 or less, so a warning is printed
when the data holds such coordinates (use projected, positive coordinates).
Exit status: 0 written, 1 bad input (message on standard error), 2 usage.
"""

import argparse
import json
import sys

HEIGHT_ATTRIBUTES = ("elev", "ELEV", "height", "HEIGHT")


class InputError(Exception):
    pass


def format_coordinate(value, decimals):
    text = f"{value:.{decimals}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def feature_height(feature, attribute, index):
    properties = feature.get("properties") or {}
    names = (attribute,) if attribute else HEIGHT_ATTRIBUTES
    for name in names:
        if name in properties and properties[name] is not None:
            value = float(properties[name])
            if not value.is_integer():
                raise InputError(f"feature {index}: height {value} is not a whole number")
            return int(value)
    raise InputError(f"feature {index}: no height property (looked for {', '.join(names)})")


def feature_lines(feature, index):
    geometry = feature.get("geometry") or {}
    kind = geometry.get("type")
    coordinates = geometry.get("coordinates") or []
    if kind == "LineString":
        return [coordinates]
    if kind == "MultiLineString":
        return coordinates
    raise InputError(f"feature {index}: geometry {kind!r} is not a line")


def read_contours(path, attribute):
    try:
        with open(path, encoding="utf-8") as stream:
            collection = json.load(stream)
    except (OSError, ValueError) as error:
        raise InputError(f"{path}: {error}") from error
    features = collection.get("features")
    if not isinstance(features, list):
        raise InputError(f"{path}: not a GeoJSON FeatureCollection")
    contours = []
    for index, feature in enumerate(features):
        height = feature_height(feature, attribute, index)
        for line in feature_lines(feature, index):
            if len(line) >= 2:
                contours.append((height, [(float(p[0]), float(p[1])) for p in line]))
    return contours


def write_bna(path, contours, decimals):
    with open(path, "w", encoding="ascii", newline="\n") as stream:
        for number, (height, points) in enumerate(contours, start=1):
            stream.write(f'"contour {number}","{height}",-{len(points)}\n')
            for x, y in points:
                stream.write(f"{format_coordinate(x, decimals)},{format_coordinate(y, decimals)}\n")


def main(argv):
    parser = argparse.ArgumentParser(description="GeoJSON contour lines to Atlas BNA.")
    parser.add_argument("input", help="GeoJSON contour lines (e.g. from gdal_contour)")
    parser.add_argument("output", help="BNA file to write")
    parser.add_argument("--attribute", help="property holding the height")
    parser.add_argument("--decimals", type=int, default=3, help="decimals per coordinate")
    args = parser.parse_args(argv)

    try:
        contours = read_contours(args.input, args.attribute)
    except InputError as error:
        print(f"contours-to-bna: {error}", file=sys.stderr)
        return 1
    if not contours:
        print(f"contours-to-bna: {args.input}: no contour lines", file=sys.stderr)
        return 1
    write_bna(args.output, contours, args.decimals)

    points = [p for _, line in contours for p in line]
    segments = sum(len(line) - 1 for _, line in contours)
    if any(x <= 0.1 or y <= 0.1 for x, y in points):
        print("contours-to-bna: warning: coordinates of 0.1 or less; "
              "Velmora's extent ignores them", file=sys.stderr)
    print(f"{args.output}: {len(contours)} lines, {len(points)} points, {segments} segments")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

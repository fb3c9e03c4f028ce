#!/usr/bin/env python3
"""Writes a smooth synthetic terrain as an ESRI ASCII grid on standard output.

The surface is a sum of Gaussian bumps (hills and hollows) on a gentle tilt,
with a fixed seed so every run gives the same terrain. It only feeds the
benchmark's contour generation. The lower-left corner is (100000, 200000),
so that every coordinate is clearly positive.

With --lowland the relief is flattened to RELIEF times its height above
500 m, the hills are cut off flat at 680 m, and every point below a gently
tilted plain (0.4 % to the east, 0.2 % to the north) is raised onto it:
broad valley floors and plateaus between low slopes. Contoured every 2 m,
the floors hold long contours far apart, where the 250 segments nearest to
a node often all belong to one contour.

usage: make-terrain.py SIZE CELL [SEED] [--lowland RELIEF]
       (SIZE x SIZE cells of CELL metres)
"""
import math
import random
import sys


def make_bumps(rng, extent, count):
    bumps = []
    for _ in range(count):
        bumps.append((rng.uniform(0, extent), rng.uniform(0, extent),
                      rng.uniform(0.03, 0.15) * extent,
                      rng.uniform(-250.0, 600.0)))
    return bumps


def main():
    args = sys.argv[1:]
    relief = None
    if "--lowland" in args:
        at = args.index("--lowland")
        relief = float(args[at + 1])
        del args[at:at + 2]
    size = int(args[0])
    cell = float(args[1])
    seed = int(args[2]) if len(args) > 2 else 7
    extent = size * cell
    bumps = make_bumps(random.Random(seed), extent, 60)
    out = sys.stdout
    out.write(f"ncols {size}\nnrows {size}\nxllcorner 100000\nyllcorner 200000\n"
              f"cellsize {cell}\nNODATA_value -9999\n")
    for row in range(size):
        y = extent - (row + 0.5) * cell
        values = []
        for col in range(size):
            x = (col + 0.5) * cell
            z = 500.0 + 0.02 * x + 0.01 * y
            for bx, by, radius, height in bumps:
                q = ((x - bx) ** 2 + (y - by) ** 2) / (radius * radius)
                if q < 25.0:
                    z += height * math.exp(-q)
            if relief is not None:
                z = 500.0 + relief * (z - 500.0)
                if z > 680.0:  # a plateau, barely domed
                    z = 680.0 + 0.01 * (z - 680.0)
                z = max(z, 560.0 + 0.004 * x + 0.002 * y)
            values.append(f"{z:.3f}")
        out.write(" ".join(values))
        out.write("\n")


if __name__ == "__main__":
    main()

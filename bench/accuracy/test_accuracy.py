"""The statistics of accuracy.py on small arrays whose figures are known by hand.

Run with: /usr/bin/python3 -m pytest bench/accuracy
"""
import math

import numpy as np
import pytest

import accuracy

NAN = np.nan
TRANSFORM = (100.0, 10.0, 0.0, 500.0, 0.0, -10.0)


def test_figures_over_the_pixels_where_both_have_a_height():
    dem = np.array([[10.0, 20.0, 30.0], [40.0, NAN, 60.0]])
    grid = np.array([[13.0, 16.0, NAN], [40.0, 50.0, 60.0]])
    dem_slope = np.array([[1.0, 2.0, 3.0], [4.0, 5.0, NAN]])
    grid_slope = np.array([[1.0, 5.0, 3.0], [NAN, 5.0, 1.0]])
    figures = accuracy.statistics(dem, dem_slope, grid, grid_slope)
    # Compared: (0,0) +3, (0,1) -4, (1,0) 0, (1,2) 0; the DEM's blank and the grid's blank are left out.
    assert figures["compared"] == 4
    assert figures["dem_pixels"] == 5
    assert figures["rmse"] == pytest.approx(math.sqrt((9 + 16) / 4))
    assert figures["max_error"] == pytest.approx(4.0)
    # Slopes where both exist among the compared pixels: (0,0) 0 and (0,1) +3.
    assert figures["slope_rmse"] == pytest.approx(math.sqrt(9 / 2))
    assert figures["distinct"] == 4


@pytest.mark.parametrize("grid, distinct", [
    (np.array([[5.0, 5.0], [5.0, 5.0]]), 1),
    (np.array([[5.0, 5.0], [6.0, 5.0 + 1e-9]]), 2),  # as single precision stores them
    (np.array([[1.0, 2.0], [3.0, 4.0]]), 4),
])
def test_distinct_heights(grid, distinct):
    dem = np.zeros((2, 2))
    assert accuracy.statistics(dem, dem, grid, dem)["distinct"] == distinct


def test_no_pixel_in_common_gives_no_figures():
    dem = np.array([[1.0, NAN]])
    grid = np.array([[NAN, 2.0]])
    figures = accuracy.statistics(dem, dem, grid, grid)
    assert figures["compared"] == 0
    assert math.isnan(figures["rmse"]) and math.isnan(figures["max_error"])


@pytest.mark.parametrize("origin, expected", [
    ((100.0, 500.0), [[1, 2, 3], [4, 5, 6]]),
    ((110.0, 500.0), [[NAN, 1, 2], [NAN, 4, 5]]),   # one pixel east
    ((100.0, 490.0), [[NAN, NAN, NAN], [1, 2, 3]]),  # one pixel south
    ((90.0, 510.0), [[5, 6, NAN], [NAN, NAN, NAN]]),  # one pixel west and north
])
def test_grids_off_by_whole_pixels_are_shifted_back(origin, expected):
    values = np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
    transform = (origin[0], 10.0, 0.0, origin[1], 0.0, -10.0)
    placed = accuracy.on_pixels_of((2, 3), TRANSFORM, values, transform)
    np.testing.assert_array_equal(placed, np.array(expected, dtype=float))


@pytest.mark.parametrize("transform", [
    (105.0, 10.0, 0.0, 500.0, 0.0, -10.0),  # half a pixel off
    (100.0, 5.0, 0.0, 500.0, 0.0, -5.0),    # another pixel size
])
def test_grids_on_other_pixels_are_refused(transform):
    with pytest.raises(ValueError):
        accuracy.on_pixels_of((2, 3), TRANSFORM, np.zeros((2, 3)), transform)

// The interpolation methods: the rings (the default, half a cell apart,
// weighted by ring numbers; RingSearch) and exact distances (the rings'
// rules with rings infinitely fine; DistanceSearch).
#ifndef VELMORA_INTERP_METHOD_H
#define VELMORA_INTERP_METHOD_H

enum class InterpolationMethod
{
    rings,
    distance
};

#endif

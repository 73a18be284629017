#pragma once
// Gradient noise in one, two and three dimensions: smooth, deterministic (the same argument gives the same value
// in every run and on every thread) and bounded to [-1, 1]. The value is 0 at every integer lattice point and
// changes over about one unit. A non-finite argument gives 0; arguments whose magnitude reaches 2^24 lie on the
// lattice and give 0 as well.

#include "host/sdk/Point.h"

float noise1(float x);
float noise2(Point2 p);
float noise3(Point3 p);

/*
 * Gives MapSampler its defaults: mono values are the intensity of the colour samples, and tile
 * numbers are ignored.
 */
#include "host/sdk/MapSampler.h"

MapSampler::~MapSampler() = default;

void MapSampler::SetTileNumbers(int, int) {}

float MapSampler::SampleMono(ShadeContext& sc, float u, float v) {
  return Sample(sc, u, v).Intens();
}

float MapSampler::SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) {
  return SampleFilter(sc, u, v, du, dv).Intens();
}

// The command's names for the library's rule of noise (reports/noise.h), which its diagrams
// share with the reports.
#pragma once

#include "reports/noise.h"

namespace kelvo::cli {

using reports::isNoise;
using reports::kNoiseFraction;
using reports::NoiseScale;
using reports::shownValue;

}  // namespace kelvo::cli

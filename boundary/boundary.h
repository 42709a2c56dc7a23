// Internal header of the boundary: the state that the C interface keeps for the process.
#pragma once

#include "analysis/analysis.h"

namespace kelvo {

// The plastic-hinge state shared by every caller of the C interface, as loaded: mode 0 and
// coefficients 0.0 until ROTULES_PLASTIQUES sets them.
HingeState& processHingeState();

}  // namespace kelvo

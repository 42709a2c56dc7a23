// The reference rate of the benchmarks: scalar multiplies and adds, the kind of arithmetic the
// analyses do, in a loop the processor can run at its full scalar rate.
#pragma once

#include <cstdint>

namespace kelvo::bench {

// Flops of one pass of the loop.
constexpr double kReferenceFlopsPerPass = 14.0;

// Runs `passes` passes of seven independent multiply chains and seven independent add chains
// (one multiply and one add per chain and pass, no fused multiply-adds, no vector instructions)
// and returns a value that depends on all of them, so the compiler cannot drop the loop.
double scalarMultiplyAdd(std::int64_t passes, double seed);

}  // namespace kelvo::bench

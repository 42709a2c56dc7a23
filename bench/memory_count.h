// Heap use of the benchmarks: the global operator new and delete of the benchmark program count
// the bytes they hand out, so a benchmark can measure the peak of one analysis.
#pragma once

#include <cstddef>

namespace kelvo::bench {

// Starts a measurement: the peak is reset to the bytes in use now.
void resetPeak();
// The largest number of bytes in use since resetPeak(), above what was in use then.
std::size_t peakSinceReset();

}  // namespace kelvo::bench

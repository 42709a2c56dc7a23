// The bit-for-bit check of the benchmarks: every output of complete analyses of seeded random
// beams, hashed, against the value recorded from the library before any of its loops were tuned.
#pragma once

#include <cstdint>

namespace kelvo::bench {

// Number of seeded beams in the check; each is analysed in hinge modes 0, -1 and -2 with every
// combination code -1..3 and every span.
constexpr int kVerifyBeams = 400;

// The hash of those analyses as the untuned library computed them.
constexpr std::uint64_t kRecordedHash = 0x48561c662633c548ULL;

struct VerifyResult {
    std::uint64_t hash = 0;
    int analyses = 0;
    int failedCalls = 0;
};

VerifyResult verifyOutputs(int beams);

}  // namespace kelvo::bench

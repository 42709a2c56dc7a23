/*
 * Carries one running hash through the analyses of seeded random beams, so the order of seeds and
 * modes is part of the result compared with the recorded hash.
 */
#include "bench_verify.h"

#include "bench_beams.h"

namespace kelvo::bench {

VerifyResult verifyOutputs(int beams) {
    VerifyResult result;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (int seed = 1; seed <= beams; ++seed) {
        for (const int mode : {0, -1, -2}) {
            HostBeam beam = randomBeam(static_cast<std::uint64_t>(seed), mode);
            Analysis analysis;
            analyseBeam(beam, analysis, -1, 3);
            hash = hashAnalysis(beam, analysis, hash);
            result.failedCalls += analysis.failedCalls;
            // Three modes per seed, so 400 beams give 1200.
            ++result.analyses;
        }
    }
    result.hash = hash;
    return result;
}

}  // namespace kelvo::bench

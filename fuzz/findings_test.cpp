// What the fuzzers found, each as a plain test through the C interface. The input that found it
// stays in fuzz/regressions/ and is replayed as well; these tests say what the behaviour is.
#include <gtest/gtest.h>

#include <array>

#include "kelvo/kelvo.h"

namespace {

// Two rigidly supported spans of 4 m and 5 m, EI = 1000, both ends free to turn.
struct TwoSpans {
    std::array<double, 3> L{0, 4, 5}, E{0, 1000, 1000}, I{0, 1, 1}, k{0, 0, 0};
    std::array<double, 3> a{}, b{}, ap{}, EI{};
    std::array<double, 9> matrix{};

    TwoSpans() {
        CONSTRUIT_MATRICE(2, a.data(), b.data(), ap.data(), EI.data(), L.data(), E.data(), I.data(),
                          k.data(), 1e9, 1e9, matrix.data());
    }
};

// A load of a kind without effect is run once on the span its row names, whatever that number;
// span 2147483647 is the largest whole number the row can hold, and stepping the run counter
// past it overflowed.
TEST(FuzzFindings, LoadWithoutEffectOnTheLargestSpanNumberRunsOnce) {
    TwoSpans beam;
    ASSERT_EQ(DERNIERE_ERREUR(), 0);
    std::array<double, 18> loads{};
    loads[9 + 1] = 0.0;           // loadKind: no effect
    loads[9 + 2] = 2147483647.0;  // loadSpan
    loads[9 + 3] = 10.0;
    loads[9 + 7] = 1.0;  // permanent
    std::array<double, 11> hinge{};
    ROTULES_PLASTIQUES(0, hinge.data());

    std::array<std::array<double, 3>, 8> out{};
    CALCULS_APPUIS(2, 1, 1, beam.matrix.data(), loads.data(), out[0].data(), out[1].data(),
                   out[2].data(), out[3].data(), out[4].data(), out[5].data(), out[6].data(),
                   out[7].data(), beam.a.data(), beam.b.data(), beam.ap.data(), beam.EI.data(),
                   beam.L.data(), beam.E.data(), beam.I.data(), beam.k.data(), 1e9, 1e9);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    for (const auto& array : out) {
        EXPECT_EQ(array, (std::array<double, 3>{}));
    }
    EXPECT_EQ(loads[9 + 2], 2147483647.0);

    std::array<std::array<double, 3>, 8> work{};
    std::array<std::array<double, 78>, 4> tables{};
    CALCULS_TRAVEES(2, 1, 4, 4.0, 0.0, 1, beam.matrix.data(), loads.data(), work[0].data(),
                    work[1].data(), work[2].data(), work[3].data(), work[4].data(), work[5].data(),
                    work[6].data(), work[7].data(), tables[0].data(), tables[1].data(),
                    tables[2].data(), tables[3].data(), beam.a.data(), beam.b.data(),
                    beam.ap.data(), beam.EI.data(), beam.L.data(), beam.E.data(), beam.I.data(),
                    beam.k.data(), 1e9, 1e9);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    for (const auto& table : tables) {
        EXPECT_EQ(table, (std::array<double, 78>{}));
    }
    EXPECT_EQ(loads[9 + 2], 2147483647.0);
}

}  // namespace

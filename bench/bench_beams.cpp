/*
 * Builds beams in the flat arrays that the exported C functions take, runs the analysis on them,
 * folds the results into one hash and converts a beam to the C++ interface. A HostBeam is filled
 * first; analyseBeam then sets the hinges, builds the matrix, and passes beam and matrix to the
 * support and span analyses, which fill the Analysis that hashAnalysis reads. Spans and load rows
 * count from 1, so slot 0 of their arrays stays unused, while supports count from 0. Random beams
 * depend on the seed and on the order of the draws alone, so changing that order changes the beams
 * behind a seed.
 */
#include "bench_beams.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::bench {
namespace {

std::size_t at(int i) {
    // Converts without a range check: a negative index would become a huge one.
    return static_cast<std::size_t>(i);
}

// Row r of the loads table, field by field (the layout of the table).
struct Row {
    double kind;
    double span;
    double value;
    double position;
    double endValue;
    double length;
    double category;
    // Row number of the next row in the same group; 0 closes the group or marks a row that stands
    // alone.
    double next;
};

// Row r starts at r * 9 and its first field repeats its own number. Row 50 fills elements 450 to
// 458, the last of the table, so r must stay within 0..kRows.
void setRow(HostBeam& beam, int r, const Row& row) {
    double* field = beam.loads.data() + at(r) * kRowFields;
    field[0] = r;
    field[1] = row.kind;
    field[2] = row.span;
    field[3] = row.value;
    field[4] = row.position;
    field[5] = row.endValue;
    field[6] = row.length;
    field[7] = row.category;
    field[8] = row.next;
}

// splitmix64: a small generator whose sequence is the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // The sums and products are meant to wrap modulo 2^64, which unsigned arithmetic
        // guarantees.
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31U);
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) {
        // The top 53 bits fit a double exactly, so unit is at most 1 - 2^-53 before scaling.
        const double unit = static_cast<double>(next() >> 11U) * 0x1.0p-53;
        return lo + (hi - lo) * unit;
    }
    // Uniform integer in [lo, hi].
    int between(int lo, int hi) {
        // Needs lo <= hi; with hi = lo - 1 the divisor would be 0. between(0, 3) takes the draw
        // modulo 4.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(double probability) {
        return uniform(0.0, 1.0) < probability;
    }

private:
    std::uint64_t state_;
};

// Fills all the slots, also those beyond the supports of a shorter beam. Mode -1 gives factors
// from 0.6 to 1, with about one in five exactly 1; mode -2 gives negative values between -400 and
// -20; other modes give zeros and draw nothing from the generator.
void setHinges(HostBeam& beam, int mode, Random& random) {
    beam.hingeMode = mode;
    for (int i = 0; i < kSlots; ++i) {
        double& c = beam.hingeCoefficients[at(i)];
        if (mode == -1) {
            c = random.chance(0.2) ? 1.0 : random.uniform(0.6, 1.0);
        } else if (mode == -2) {
            c = -random.uniform(20.0, 400.0);
        } else {
            c = 0.0;
        }
    }
}

}  // namespace

HostBeam benchmarkBeamSpans(int spanCount) {
    // Entry 0 is the length of span 1, hence the shift by one in the loop. spanCount must not
    // exceed the ten entries.
    constexpr std::array<double, kSpans> lengths{6.0, 4.5, 8.0, 5.0, 7.0, 9.0, 4.0, 6.5, 5.5, 7.5};
    HostBeam beam;
    beam.spanCount = spanCount;
    for (int i = 1; i <= spanCount; ++i) {
        beam.spanLength[at(i)] = lengths[at(i - 1)];
        beam.modulus[at(i)] = 2.1e8;
        // The remainder varies the inertia from span to span: 4e-4, 6e-4, 8e-4, 2e-4, then again
        // from 4e-4.
        beam.inertia[at(i)] = 2e-4 * (1 + i % 4);
    }
    // Supports 2, 4, 7 and 9 settle under load (where the beam has them).
    constexpr std::array<double, kSlots> flex{0, 0, 1e-5, 0, 2e-5, 0, 0, 1.5e-5, 0, 5e-6, 0};
    for (int j = 0; j <= spanCount; ++j) {
        // The last support is kept rigid whatever the table says: with four spans, support 4 gets
        // 0 and not 2e-5.
        beam.supportFlex[at(j)] = j < spanCount ? flex[at(j)] : 0.0;
    }
    beam.endFlexLeft = 1e-5;
    beam.endFlexRight = 0.0;
    return beam;
}

// Rows 1 to 4 are written by hand and rows 5 to 50 by arithmetic on the row number, so the loads
// are the same on each call and the hinge mode changes nothing but the coefficients.
HostBeam benchmarkBeam(int hingeMode) {
    HostBeam beam = benchmarkBeamSpans(kSpans);
    beam.loadCount = kRows;
    // Three uniform loads on every span: the dead load, a variable load, and a variable load
    // grouped with a force (row 3 -> 4).
    setRow(beam, 1, {1, 0, 12.0, 0, 0, 0, 1, 0});
    setRow(beam, 2, {1, 0, 8.0, 0, 0, 0, 2, 0});
    setRow(beam, 3, {1, 0, 3.0, 0, 0, 0, 2, 4});
    setRow(beam, 4, {2, 5, 30.0, 2.0, 0, 0, 2, 0});
    // Four more groups: 10 -> 11 -> 12, 20 -> 22, 30 -> 31 -> 33, 40 -> 45.
    std::array<int, kRows + 1> next{};
    next[10] = 11;
    next[11] = 12;
    next[20] = 22;
    next[30] = 31;
    next[31] = 33;
    next[40] = 45;
    constexpr std::array<int, 8> kinds{2, 3, 4, 1, 2, 4, 5, 3};
    for (int r = 5; r <= kRows; ++r) {
        const int kind = kinds[at(r % 8)];
        // 7 and 10 share no factor, so ten rows in succession fall on ten different spans; row 5
        // gives 1 + 35 % 10 = span 6.
        const int span = 1 + (r * 7) % kSpans;
        const double L = beam.spanLength[at(span)];
        const double category = r % 3 == 0 ? 1.0 : 2.0;
        const double value = 10.0 + (r % 7) * 5.0;
        // Every fourth force or couple stands on a section of the span results.
        const double position =
            r % 4 == 0 ? L * (r % 12) / kIntervals : L * ((r * 3) % 10 + 0.5) / 10.5;
        Row row{static_cast<double>(kind),
                static_cast<double>(span),
                value,
                position,
                0,
                0,
                category,
                static_cast<double>(next[at(r)])};
        // The start is at most 0.4 L and the length 0.3 L, so the loaded part ends by 0.7 L,
        // within the span.
        if (kind == 4) {
            row.position = L * 0.1 * (r % 5);
            row.length = L * 0.3;
            row.endValue = value * 0.5;
        } else if (kind == 5) {
            // For kind 5 the span field runs over 0..10, the range of support numbers, and
            // replaces the span chosen above.
            row.span = r % (kSpans + 1);
            row.value = 0.002 * (r % 3 + 1);
        } else if (kind == 1) {
            row.value = value * 0.5;
        }
        setRow(beam, r, row);
    }
    // The fixed seed gives the same coefficients on every call with the same mode.
    Random random(0x6b656c766fULL);
    setHinges(beam, hingeMode, random);
    return beam;
}

// The same seed and mode give the same beam. An added, removed or reordered draw shifts every
// value after it, and with them any hash taken of the analysis.
HostBeam randomBeam(std::uint64_t seed, int hingeMode) {
    Random random(seed);
    HostBeam beam;
    const int n = random.between(1, kSpans);
    beam.spanCount = n;
    for (int i = 1; i <= n; ++i) {
        beam.spanLength[at(i)] = random.uniform(2.0, 12.0);
        beam.modulus[at(i)] = random.uniform(1e7, 3e8);
        beam.inertia[at(i)] = random.uniform(1e-5, 1e-3);
    }
    for (int j = 0; j <= n; ++j) {
        double& k = beam.supportFlex[at(j)];
        // About six supports in ten are rigid. The extra draw below is made just for the two ends,
        // because the position test short-circuits before chance is called.
        k = random.chance(0.6) ? 0.0 : random.uniform(1e-7, 1e-4);
        // A practically unsupported end, which neutralises the hinges near it.
        if ((j == 0 || j == n) && random.chance(0.08)) {
            k = random.uniform(99.9, 150.0);
        }
    }
    auto endFlex = [&] {
        // One quarter of the draws gives a fixed end, one quarter a pinned one and half an elastic
        // restraint.
        const int choice = random.between(0, 3);
        return choice == 0 ? 0.0 : choice == 1 ? 1e12 : random.uniform(1e-7, 1e-3);
    };
    beam.endFlexLeft = endFlex();
    beam.endFlexRight = endFlex();

    const int m = random.between(0, kRows);
    beam.loadCount = m;
    // Groups: each row joins an earlier group that is still open or starts one; the rows of a
    // group link forward in increasing order, so every link reaches a row not yet run.
    std::array<int, kRows + 1> lastOfGroup{};  // indexed by group id 1..m: its last row so far
    std::array<int, kRows + 1> next{};
    int groups = 0;
    for (int r = 1; r <= m; ++r) {
        // The first row finds no group and starts one without a draw. If rows 1 and 2 start groups
        // 1 and 2 and row 3 joins group 1, next[1] becomes 3 and row 3 is the new last row of that
        // group.
        if (groups > 0 && random.chance(0.25)) {
            const int g = random.between(1, groups);
            next[at(lastOfGroup[at(g)])] = r;
            lastOfGroup[at(g)] = r;
        } else {
            ++groups;
            lastOfGroup[at(groups)] = r;
        }
    }
    for (int r = 1; r <= m; ++r) {
        const int kind = random.between(1, 5);
        const int span = random.between(1, n);
        const double L = beam.spanLength[at(span)];
        // Inside braces the values are evaluated from left to right, so the load value is drawn
        // before the category. As arguments of an ordinary function call their order would be
        // unspecified, and a seed could give different beams.
        Row row{static_cast<double>(kind),
                static_cast<double>(span),
                random.uniform(-20.0, 60.0),
                0,
                0,
                0,
                random.chance(0.45) ? 1.0 : 2.0,
                static_cast<double>(next[at(r)])};
        if (random.chance(0.03)) {
            row.category = 3.0;  // a category that enters no sum
        }
        switch (kind) {
            case 1:
                if (random.chance(0.35)) {
                    row.span = 0.0;  // expanded: on every span
                }
                break;
            case 2:
            case 3:
                // The first form places the load on one of the 13 section points of the span, both
                // ends included.
                row.position = random.chance(0.3) ? L * random.between(0, kIntervals) / kIntervals
                                                  : random.uniform(0.0, L);
                break;
            case 4:
                row.position = random.uniform(0.0, L);
                // The position must be drawn first: the length is limited to what remains of the
                // span. One load in ten has length 0, to cover that edge case.
                row.length = random.chance(0.1) ? 0.0 : random.uniform(0.0, L - row.position);
                row.endValue = random.uniform(-20.0, 60.0);
                break;
            default:
                row.span = random.between(0, n);
                row.value = random.uniform(-0.01, 0.02);
                break;
        }
        setRow(beam, r, row);
    }
    setHinges(beam, hingeMode, random);
    return beam;
}

void buildMatrix(HostBeam& beam, Matrix& matrix) {
    CONSTRUIT_MATRICE(beam.spanCount, matrix.flexLeft.data(), matrix.flexCross.data(),
                      matrix.flexRight.data(), matrix.spanStiffness.data(), beam.spanLength.data(),
                      beam.modulus.data(), beam.inertia.data(), beam.supportFlex.data(),
                      beam.endFlexLeft, beam.endFlexRight, matrix.threeMomentMatrix.data());
}

void analyseSupports(HostBeam& beam, Matrix& matrix, int combination, SupportOutput& out) {
    auto& a = out.arrays;
    // The arrays are handed over by position alone, so the order of a[0] to a[7] must follow the
    // argument list of the C function.
    CALCULS_APPUIS(beam.spanCount, beam.loadCount, combination, matrix.threeMomentMatrix.data(),
                   beam.loads.data(), a[0].data(), a[1].data(), a[2].data(), a[3].data(),
                   a[4].data(), a[5].data(), a[6].data(), a[7].data(), matrix.flexLeft.data(),
                   matrix.flexCross.data(), matrix.flexRight.data(), matrix.spanStiffness.data(),
                   beam.spanLength.data(), beam.modulus.data(), beam.inertia.data(),
                   beam.supportFlex.data(), beam.endFlexLeft, beam.endFlexRight);
}

void analyseSpan(
    HostBeam& beam, Matrix& matrix, int span, int intervals, WorkArrays& run, SpanOutput& out) {
    auto& w = run.arrays;
    auto& t = out.tables;
    // The length of the analysed span is passed on its own as well as within the whole array, and
    // both must come from the same beam.
    CALCULS_TRAVEES(beam.spanCount, beam.loadCount, intervals, beam.spanLength[at(span)], 0.0, span,
                    matrix.threeMomentMatrix.data(), beam.loads.data(), w[0].data(), w[1].data(),
                    w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data(), w[7].data(),
                    t[0].data(), t[1].data(), t[2].data(), t[3].data(), matrix.flexLeft.data(),
                    matrix.flexCross.data(), matrix.flexRight.data(), matrix.spanStiffness.data(),
                    beam.spanLength.data(), beam.modulus.data(), beam.inertia.data(),
                    beam.supportFlex.data(), beam.endFlexLeft, beam.endFlexRight);
}

// Failures are added to failedCalls without resetting it, so an Analysis used again keeps its
// earlier count. A failed call does not stop the sequence.
void analyseBeam(HostBeam& beam, Analysis& analysis, int firstCode, int lastCode) {
    auto check = [&] {
        // Asked after each call, since the status concerns the latest one and a later call could
        // hide a failure.
        if (DERNIERE_ERREUR() != 0) {
            ++analysis.failedCalls;
        }
    };
    ROTULES_PLASTIQUES(beam.hingeMode, beam.hingeCoefficients.data());
    check();
    buildMatrix(beam, analysis.matrix);
    check();
    for (int code = firstCode; code <= lastCode; ++code) {
        // Code -1 goes to entry 0 and code 3 to entry 4, so codes must lie in -1..3. With 0..2 the
        // entries 0 and 4 are not touched.
        analyseSupports(beam, analysis.matrix, code, analysis.supports[at(code + 1)]);
        check();
    }
    for (int s = 1; s <= beam.spanCount; ++s) {
        // One set of run arrays serves all the spans in turn; what it holds after the last span is
        // what hashAnalysis takes in.
        analyseSpan(beam, analysis.matrix, s, kIntervals, analysis.run, analysis.spans[at(s - 1)]);
        check();
    }
}

// The caller gives the starting value, so several analyses can be chained into one hash. All
// entries are taken in, also those of spans and codes that were not run, so leftovers in a reused
// Analysis change the result.
std::uint64_t hashAnalysis(const HostBeam& beam, const Analysis& analysis, std::uint64_t hash) {
    auto add = [&](const double* values, std::size_t count) {
        for (std::size_t e = 0; e < count; ++e) {
            std::uint64_t bits = 0;
            // Copying the bits makes the comparison exact: 0.0 and -0.0 hash differently although
            // they compare equal.
            std::memcpy(&bits, &values[e], sizeof bits);
            for (int byte = 0; byte < 8; ++byte) {
                // Taking the lowest byte first by shifting makes the hash independent of the byte
                // order of the machine.
                hash ^= (bits >> (8U * static_cast<unsigned>(byte))) & 0xffU;
                hash *= 0x100000001b3ULL;
            }
        }
    };
    const Matrix& m = analysis.matrix;
    add(m.flexLeft.data(), kSlots);
    add(m.flexCross.data(), kSlots);
    add(m.flexRight.data(), kSlots);
    add(m.spanStiffness.data(), kSlots);
    add(m.threeMomentMatrix.data(), m.threeMomentMatrix.size());
    for (const SupportOutput& out : analysis.supports) {
        for (const auto& values : out.arrays) {
            add(values.data(), values.size());
        }
    }
    for (const SpanOutput& out : analysis.spans) {
        for (const auto& table : out.tables) {
            add(table.data(), table.size());
        }
    }
    for (const auto& values : analysis.run.arrays) {
        add(values.data(), values.size());
    }
    add(beam.loads.data(), beam.loads.size());
    return hash;
}

kelvo::Beam cppBeam(const HostBeam& host) {
    kelvo::Beam beam;
    const auto slot = [](int i) { return static_cast<std::size_t>(i); };
    for (int i = 1; i <= host.spanCount; ++i) {
        beam.spans.push_back(
            {host.spanLength[slot(i)], host.modulus[slot(i)], host.inertia[slot(i)]});
    }
    for (int j = 0; j <= host.spanCount; ++j) {
        beam.supports.push_back(host.supportFlex[slot(j)]);
    }
    beam.ends = {host.endFlexLeft, host.endFlexRight};
    auto field = [&](int r, int f) { return host.loads[slot(r * kRowFields + f)]; };
    std::vector<int> groupOf(slot(host.loadCount + 1), 0);
    std::vector<double> groupCategory(slot(host.loadCount + 1), 0.0);
    for (int r = 1; r <= host.loadCount; ++r) {
        // Links run forward, so the first unmarked row with a link is the head of its group, and
        // its row number becomes the group number. A chain must end in 0 or the walk would not
        // stop.
        if (groupOf[slot(r)] == 0 && field(r, 8) != 0.0) {
            int last = r;
            for (int k = r; k != 0; k = static_cast<int>(field(k, 8))) {
                groupOf[slot(k)] = r;
                last = k;
            }
            // In the benchmark beam rows 10 and 11 are variable and row 12, which closes their
            // group, is permanent: all three become permanent loads of "group 10".
            groupCategory[slot(r)] = field(last, 7);
        }
    }
    for (int r = 1; r <= host.loadCount; ++r) {
        kelvo::Load load;
        // The cast relies on the enumerators having the kind numbers of the table.
        load.kind = static_cast<kelvo::LoadKind>(static_cast<int>(field(r, 1)));
        load.span = static_cast<int>(field(r, 2));
        load.value = field(r, 3);
        load.position = field(r, 4);
        load.endValue = field(r, 5);
        load.length = field(r, 6);
        const int group = groupOf[slot(r)];
        const double category = group != 0 ? groupCategory[slot(group)] : field(r, 7);
        // Whatever is not 1 becomes variable. The benchmark beam holds just 1 and 2; category 3,
        // which randomBeam can produce, would become variable as well.
        load.category = category == 1.0 ? kelvo::Category::permanent : kelvo::Category::variable;
        if (group != 0) {
            load.group = "group " + std::to_string(group);
        }
        beam.loads.push_back(load);
    }
    return beam;
}

}  // namespace kelvo::bench

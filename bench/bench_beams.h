// Beams for the benchmarks and the bit-for-bit check: the benchmark beam (10 spans, 50 loads of
// every kind), seeded random beams, and the complete analysis a host makes of a beam through the
// exported C functions.
#pragma once

#include <array>
#include <cstdint>

#include "kelvo/kelvo.hpp"

namespace kelvo::bench {

constexpr int kSpans = 10;
constexpr int kSlots = kSpans + 1;
constexpr int kRows = 50;
constexpr int kRowFields = 9;
constexpr int kTable = 78;
constexpr int kIntervals = 12;

// Everything a host keeps for one beam: its data (span arrays 1..n, support arrays 0..n, the
// loads table with rows 1..loadCount) and the plastic-hinge setting it analyses it with.
struct HostBeam {
    int spanCount = 0;
    int loadCount = 0;
    std::array<double, kSlots> spanLength{};
    std::array<double, kSlots> modulus{};
    std::array<double, kSlots> inertia{};
    std::array<double, kSlots> supportFlex{};
    double endFlexLeft = 0.0;
    double endFlexRight = 0.0;
    std::array<double, (kRows + 1) * kRowFields> loads{};
    int hingeMode = 0;
    std::array<double, kSlots> hingeCoefficients{};
};

// What CONSTRUIT_MATRICE leaves for the analyses.
struct Matrix {
    std::array<double, kSlots> flexLeft{};
    std::array<double, kSlots> flexCross{};
    std::array<double, kSlots> flexRight{};
    std::array<double, kSlots> spanStiffness{};
    std::array<double, kSlots * kSlots> threeMomentMatrix{};
};

// The eight output arrays of one support analysis, in the order of the argument list.
struct SupportOutput {
    std::array<std::array<double, kSlots>, 8> arrays{};
};

// The four sign tables of one span analysis and the run arrays it works in.
struct SpanOutput {
    std::array<std::array<double, kTable>, 4> tables{};
};
struct WorkArrays {
    std::array<std::array<double, kSlots>, 8> arrays{};
};

// Outputs of one complete analysis: the matrix, one support analysis per combination code asked
// for and one span analysis per span, with the status of every call.
struct Analysis {
    Matrix matrix;
    std::array<SupportOutput, 5> supports{};
    std::array<SpanOutput, kSpans> spans{};
    WorkArrays run;
    int failedCalls = 0;
};

// The benchmark beam: 10 spans of 4 to 9 m, four elastic supports, an elastically restrained
// left end and a fixed right end; 50 loads of the five kinds, permanent and variable, three of
// them uniform loads on every span and twelve rows linked into five groups.
HostBeam benchmarkBeam(int hingeMode);

// The first spanCount spans and supports of the benchmark beam, without loads.
HostBeam benchmarkBeamSpans(int spanCount);

// A random beam that meets every rule of the analyses: 1 to 10 spans, 0 to 50 loads of all
// kinds (expanded uniform loads, groups linked forward, forces and couples placed on sections),
// elastic supports and end restraints, and a hinge setting of the given mode.
HostBeam randomBeam(std::uint64_t seed, int hingeMode);

// CONSTRUIT_MATRICE, as a host calls it.
void buildMatrix(HostBeam& beam, Matrix& matrix);

// CALCULS_APPUIS for one combination code.
void analyseSupports(HostBeam& beam, Matrix& matrix, int combination, SupportOutput& out);

// CALCULS_TRAVEES of span s with N intervals.
void analyseSpan(
    HostBeam& beam, Matrix& matrix, int span, int intervals, WorkArrays& run, SpanOutput& out);

// A complete analysis as a host makes it: the hinge setting, the matrix, the support analyses
// for the codes firstCode..lastCode (0..2 for a design, -1..3 for the check) and every span with
// 12 intervals.
void analyseBeam(HostBeam& beam, Analysis& analysis, int firstCode, int lastCode);

// 64-bit FNV-1a over the bit patterns of every output of an analysis and of the loads table as
// the analyses leave it.
std::uint64_t hashAnalysis(const HostBeam& beam, const Analysis& analysis, std::uint64_t hash);

// The benchmark beam as a kelvo::Beam. A group keeps its rows in table order; the C++ interface
// asks one category of a whole group, and the C analyses read only the category of the row that
// closes a group, so every row of a group takes that one.
kelvo::Beam cppBeam(const HostBeam& host);

}  // namespace kelvo::bench

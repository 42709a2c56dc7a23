// Test helpers shared by the analysis and span tests: caller arrays with guard zones, loads
// tables, and a beam built and analysed through the exported C functions as a host does it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kelvo/kelvo.h"

namespace hostbeam {

// Guard value around every caller array: any write outside the stated range changes it.
constexpr double kGuard = -7.25e7;
constexpr std::size_t kGuardSize = 4;

// A caller-owned array of `size` doubles with guard zones on both sides.
class Guarded {
public:
    explicit Guarded(std::size_t size = 0, double fill = 0.0)
        : size_(size), data_(size + 2 * kGuardSize, fill) {
        for (std::size_t g = 0; g < kGuardSize; ++g) {
            data_[g] = kGuard;
            data_[data_.size() - 1 - g] = kGuard;
        }
    }

    double* data() {
        return data_.data() + kGuardSize;
    }
    double& operator[](std::size_t i) {
        return data_[kGuardSize + i];
    }
    double operator[](std::size_t i) const {
        return data_[kGuardSize + i];
    }
    std::size_t size() const {
        return size_;
    }
    std::vector<double> values() const {
        return {data_.begin() + static_cast<std::ptrdiff_t>(kGuardSize),
                data_.end() - static_cast<std::ptrdiff_t>(kGuardSize)};
    }
    void fill(double value) {
        for (std::size_t i = 0; i < size_; ++i) {
            (*this)[i] = value;
        }
    }
    // Everything, guards included, bit for bit (NaN payloads and signed zeros count).
    bool sameBits(const Guarded& other) const {
        return data_.size() == other.data_.size() &&
               std::memcmp(data_.data(), other.data_.data(), data_.size() * sizeof(double)) == 0;
    }

    ::testing::AssertionResult guardsIntact() const {
        for (std::size_t g = 0; g < kGuardSize; ++g) {
            if (data_[g] != kGuard) {
                return ::testing::AssertionFailure() << "guard before element 0 changed at -"
                                                     << (kGuardSize - g) << ": " << data_[g];
            }
            const double after = data_[kGuardSize + size_ + g];
            if (after != kGuard) {
                return ::testing::AssertionFailure()
                       << "guard after the last element changed at +" << g << ": " << after;
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::size_t size_;
    std::vector<double> data_;
};

// One load row; the whole numbers are doubles as in the caller's table.
struct Row {
    double kind = 1.0;
    double span = 1.0;
    double value = 0.0;
    double position = 0.0;
    double endValue = 0.0;
    double length = 0.0;
    double category = 1.0;
    double next = 0.0;
    double tag = 0.0;
};

enum Field : std::size_t {
    fTag = 0,
    fKind = 1,
    fSpan = 2,
    fValue = 3,
    fPosition = 4,
    fEndValue = 5,
    fLength = 6,
    fCategory = 7,
    fNext = 8,
};

// Rows 1..m of nine doubles; row 0, which the library never reads, holds NaN.
class LoadTable {
public:
    LoadTable(std::initializer_list<Row> rows) : LoadTable(std::vector<Row>(rows)) {}
    explicit LoadTable(const std::vector<Row>& rows)
        : count_(static_cast<int>(rows.size())), data_(9 * (rows.size() + 1), std::nan("")) {
        std::size_t r = 1;
        for (const Row& row : rows) {
            set(r, row);
            ++r;
        }
    }
    void set(std::size_t r, const Row& row) {
        const std::array<double, 9> fields{row.tag,    row.kind,     row.span,
                                           row.value,  row.position, row.endValue,
                                           row.length, row.category, row.next};
        for (std::size_t f = 0; f < 9; ++f) {
            data_[9 * r + f] = fields[f];
        }
    }
    double* data() {
        return data_.data();
    }
    int count() const {
        return count_;
    }
    double& at(std::size_t r, Field f) {
        return data_[9 * r + f];
    }
    double at(std::size_t r, Field f) const {
        return data_[9 * r + f];
    }
    const Guarded& raw() const {
        return data_;
    }

private:
    int count_;
    Guarded data_;
};

// A beam as a host keeps it: the input arrays and what CONSTRUIT_MATRICE leaves for the
// analyses. Span arrays hold a NaN in element 0, which nothing may read.
class HostBeam {
public:
    // lengths and stiffness per span 1..n (given from span 1), supportFlex 0..n; EI goes in as
    // modulus EI times inertia 1.
    HostBeam(std::vector<double> lengths,
             std::vector<double> stiffness,
             std::vector<double> flex,
             double endLeft,
             double endRight)
        : n(static_cast<int>(lengths.size())),
          spanLength(slots()),
          modulus(slots()),
          inertia(slots()),
          supportFlex(slots()),
          flexLeft(slots()),
          flexCross(slots()),
          flexRight(slots()),
          spanStiffness(slots()),
          matrix(slots() * slots()),
          endFlexLeft(endLeft),
          endFlexRight(endRight) {
        const double unread = std::nan("");
        spanLength[0] = unread;
        modulus[0] = unread;
        inertia[0] = unread;
        for (std::size_t i = 1; i <= lengths.size(); ++i) {
            spanLength[i] = lengths[i - 1];
            modulus[i] = stiffness[i - 1];
            inertia[i] = 1.0;
        }
        for (std::size_t j = 0; j < flex.size() && j < slots(); ++j) {
            supportFlex[j] = flex[j];
        }
        build();
    }

    // Builds and inverts the matrix again (after a change of the inputs); returns the status.
    int build() {
        CONSTRUIT_MATRICE(n, flexLeft.data(), flexCross.data(), flexRight.data(),
                          spanStiffness.data(), spanLength.data(), modulus.data(), inertia.data(),
                          supportFlex.data(), endFlexLeft, endFlexRight, matrix.data());
        status = DERNIERE_ERREUR();
        return status;
    }

    std::size_t slots() const {
        return static_cast<std::size_t>(n) + 1;
    }

    int n;
    Guarded spanLength, modulus, inertia, supportFlex;
    Guarded flexLeft, flexCross, flexRight, spanStiffness, matrix;
    double endFlexLeft, endFlexRight;
    int status = 0;
};

// The eight outputs of CALCULS_APPUIS, each n+1 doubles with guards.
struct SupportOut {
    explicit SupportOut(std::size_t slots, double fill = 0.0)
        : leftRotation(slots, fill),
          rightRotation(slots, fill),
          leftShear(slots, fill),
          rightShear(slots, fill),
          reaction(slots, fill),
          settlement(slots, fill),
          momentRhs(slots, fill),
          moment(slots, fill) {}

    std::array<Guarded*, 8> all() {
        return {&leftRotation, &rightRotation, &leftShear, &rightShear,
                &reaction,     &settlement,    &momentRhs, &moment};
    }
    ::testing::AssertionResult guardsIntact() {
        for (Guarded* g : all()) {
            if (auto result = g->guardsIntact(); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }

    Guarded leftRotation, rightRotation, leftShear, rightShear;
    Guarded reaction, settlement, momentRhs, moment;
};

// CALCULS_APPUIS as a host calls it; returns DERNIERE_ERREUR.
inline int supports(HostBeam& beam, LoadTable& loads, int combination, SupportOut& out) {
    CALCULS_APPUIS(beam.n, loads.count(), combination, beam.matrix.data(), loads.data(),
                   out.leftRotation.data(), out.rightRotation.data(), out.leftShear.data(),
                   out.rightShear.data(), out.reaction.data(), out.settlement.data(),
                   out.momentRhs.data(), out.moment.data(), beam.flexLeft.data(),
                   beam.flexCross.data(), beam.flexRight.data(), beam.spanStiffness.data(),
                   beam.spanLength.data(), beam.modulus.data(), beam.inertia.data(),
                   beam.supportFlex.data(), beam.endFlexLeft, beam.endFlexRight);
    return DERNIERE_ERREUR();
}

constexpr std::size_t kTableSize = 78;
constexpr std::size_t kColumns = 26;

// The run arrays and the four sign tables of CALCULS_TRAVEES.
struct SpanOut {
    explicit SpanOut(std::size_t slots, double fill = 0.0)
        : leftRotation(slots),
          rightRotation(slots),
          leftShear(slots),
          rightShear(slots),
          supportReaction(slots),
          settlement(slots),
          momentRhs(slots),
          supportMoment(slots),
          moment(kTableSize, fill),
          shear(kTableSize, fill),
          deflection(kTableSize, fill),
          reaction(kTableSize, fill) {}

    std::array<Guarded*, 4> tables() {
        return {&moment, &shear, &deflection, &reaction};
    }
    ::testing::AssertionResult guardsIntact() {
        for (Guarded* g :
             {&leftRotation, &rightRotation, &leftShear, &rightShear, &supportReaction, &settlement,
              &momentRhs, &supportMoment, &moment, &shear, &deflection, &reaction}) {
            if (auto result = g->guardsIntact(); !result) {
                return result;
            }
        }
        return ::testing::AssertionSuccess();
    }

    Guarded leftRotation, rightRotation, leftShear, rightShear;
    Guarded supportReaction, settlement, momentRhs, supportMoment;
    Guarded moment, shear, deflection, reaction;
};

// Element (row, column) of a sign table.
inline double cell(const Guarded& table, std::size_t row, std::size_t column) {
    return table[row * kColumns + column];
}

// CALCULS_TRAVEES as a host calls it; returns DERNIERE_ERREUR. `length` is the analysed span
// length (the span's own length unless a test says otherwise).
inline int spanTables(HostBeam& beam,
                      LoadTable& loads,
                      int intervals,
                      double length,
                      double abscissa,
                      int span,
                      SpanOut& out) {
    CALCULS_TRAVEES(beam.n, loads.count(), intervals, length, abscissa, span, beam.matrix.data(),
                    loads.data(), out.leftRotation.data(), out.rightRotation.data(),
                    out.leftShear.data(), out.rightShear.data(), out.supportReaction.data(),
                    out.settlement.data(), out.momentRhs.data(), out.supportMoment.data(),
                    out.moment.data(), out.shear.data(), out.deflection.data(), out.reaction.data(),
                    beam.flexLeft.data(), beam.flexCross.data(), beam.flexRight.data(),
                    beam.spanStiffness.data(), beam.spanLength.data(), beam.modulus.data(),
                    beam.inertia.data(), beam.supportFlex.data(), beam.endFlexLeft,
                    beam.endFlexRight);
    return DERNIERE_ERREUR();
}

inline int spanTables(HostBeam& beam, LoadTable& loads, int intervals, int span, SpanOut& out) {
    return spanTables(beam, loads, intervals, beam.spanLength[static_cast<std::size_t>(span)], 0.0,
                      span, out);
}

// Sets the process-wide plastic-hinge state: mode and coefficients 0..10 (the rest 0.0).
inline void setHinge(int mode, std::initializer_list<double> coefficients = {}) {
    std::array<double, 11> c{};
    std::size_t i = 0;
    for (double value : coefficients) {
        c[i++] = value;
    }
    ROTULES_PLASTIQUES(mode, c.data());
}

inline void setHinge(int mode, double everywhere) {
    std::array<double, 11> c{};
    c.fill(everywhere);
    ROTULES_PLASTIQUES(mode, c.data());
}

// |actual - expected| within `relative` times the larger of |expected| and `scale`, the size of
// the quantity over the beam (so that values that pass through zero are judged on that size).
inline ::testing::AssertionResult closeTo(double actual,
                                          double expected,
                                          double scale,
                                          double relative) {
    const double bound = relative * std::fmax(std::fabs(expected), scale);
    if (std::fabs(actual - expected) <= bound) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " differs from " << expected << " by " << std::fabs(actual - expected)
           << " (bound " << bound << ")";
}

}  // namespace hostbeam

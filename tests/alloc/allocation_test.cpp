// Heap use of a complete analysis: the only allocations are the two index arrays of MATINV
// (pivot rows and pivot columns), made while CONSTRUIT_MATRICE inverts the matrix and released
// before it returns; the support and span analyses allocate nothing.
//
// This binary replaces the global operator new and delete, and (outside the address sanitizer,
// which owns malloc itself) malloc, calloc, realloc and free, so that every heap request made
// between two points of a test is counted. MATINV's own allocator is reached through its test
// seam as well, so the index arrays are told apart from any other request.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "kelvo/kelvo.h"
#include "matrix/matrix.h"

#if defined(__SANITIZE_ADDRESS__) || defined(KELVO_SANITIZED_BUILD)
#define KELVO_COUNT_MALLOC 0
#else
#define KELVO_COUNT_MALLOC 1
#endif

namespace {

struct Counts {
    int newCalls = 0;     // operator new, every form
    int deleteCalls = 0;  // operator delete of a non-null pointer
    int mallocCalls = 0;  // malloc, calloc and realloc (not under the address sanitizer)
    int freeCalls = 0;    // free of a non-null pointer (the same)
    int indexArrays = 0;  // MATINV's allocator
};

bool gCounting = false;
Counts gCounts;

void* allocate(std::size_t size) {
    if (gCounting) {
        ++gCounts.newCalls;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void release(void* p) {
    if (gCounting && p != nullptr) {
        ++gCounts.deleteCalls;
    }
    std::free(p);
}

void* countedIndexArray(std::size_t count, std::size_t size) {
    if (gCounting) {
        ++gCounts.indexArrays;
    }
    return std::calloc(count, size);
}

// Counts what the calls in `work` ask of the heap.
template <class Work>
Counts countDuring(Work&& work) {
    gCounts = Counts{};
    gCounting = true;
    work();
    gCounting = false;
    return gCounts;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
    release(p);
}

#if KELVO_COUNT_MALLOC
// glibc's own entry points, which the replacements forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    if (gCounting) {
        ++gCounts.mallocCalls;
    }
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (gCounting) {
        ++gCounts.mallocCalls;
    }
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    if (gCounting) {
        ++gCounts.mallocCalls;
    }
    return __libc_realloc(p, size);
}
void free(void* p) {
    if (gCounting && p != nullptr) {
        ++gCounts.freeCalls;
    }
    __libc_free(p);
}
}
#endif

namespace {

constexpr int kSpans = 10;
constexpr int kSlots = kSpans + 1;
constexpr int kLoads = 50;

// A ten-span beam with elastic supports and fifty loads of all five kinds: three uniform loads
// on every span, linked groups, forces and couples on sections, settlements.
struct TestBeam {
    std::array<double, kSlots> spanLength{};
    std::array<double, kSlots> modulus{};
    std::array<double, kSlots> inertia{};
    std::array<double, kSlots> supportFlex{};
    std::array<double, (kLoads + 1) * 9> loads{};
    std::array<double, kSlots> hinges{};

    TestBeam() {
        for (int i = 1; i <= kSpans; ++i) {
            spanLength[at(i)] = 4.0 + i % 4;
            modulus[at(i)] = 2.1e8;
            inertia[at(i)] = 2e-4 * (1 + i % 3);
        }
        supportFlex[3] = 1e-5;
        supportFlex[6] = 2e-5;
        for (int r = 1; r <= kLoads; ++r) {
            const int kind = 1 + r % 5;
            const int span = 1 + (r * 3) % kSpans;
            const double L = spanLength[at(span)];
            double* row = &loads[at(r * 9)];
            row[0] = r;
            row[1] = kind;
            row[2] = kind == 5 ? r % kSlots : span;
            row[3] = kind == 5 ? 0.002 : 10.0 + r;
            row[4] = kind == 4 ? 0.2 * L : L * (r % 12) / 12.0;
            row[5] = 5.0;
            row[6] = 0.5 * L;
            row[7] = r % 3 == 0 ? 1.0 : 2.0;
            row[8] = 0.0;
        }
        for (const int r : {1, 2, 3}) {
            loads[at(r * 9 + 1)] = 1.0;  // uniform loads on every span
            loads[at(r * 9 + 2)] = 0.0;
        }
        loads[at(3 * 9 + 8)] = 4.0;  // groups 3 -> 4, 10 -> 11 -> 12, 20 -> 25
        loads[at(10 * 9 + 8)] = 11.0;
        loads[at(11 * 9 + 8)] = 12.0;
        loads[at(20 * 9 + 8)] = 25.0;
        for (int j = 0; j < kSlots; ++j) {
            hinges[at(j)] = -150.0;
        }
    }

    static std::size_t at(int i) {
        return static_cast<std::size_t>(i);
    }
};

// What CONSTRUIT_MATRICE leaves and the analyses write.
struct Outputs {
    std::array<double, kSlots> flexLeft{};
    std::array<double, kSlots> flexCross{};
    std::array<double, kSlots> flexRight{};
    std::array<double, kSlots> spanStiffness{};
    std::array<double, kSlots * kSlots> matrix{};
    std::array<std::array<double, kSlots>, 8> support{};
    std::array<std::array<double, kSlots>, 8> run{};
    std::array<std::array<double, 78>, 4> tables{};
};

void buildMatrix(TestBeam& beam, Outputs& out) {
    CONSTRUIT_MATRICE(kSpans, out.flexLeft.data(), out.flexCross.data(), out.flexRight.data(),
                      out.spanStiffness.data(), beam.spanLength.data(), beam.modulus.data(),
                      beam.inertia.data(), beam.supportFlex.data(), 1e-5, 0.0, out.matrix.data());
}

// The support analyses for codes 0, 1 and 2 and the span analysis of every span at 12 intervals.
int analyse(TestBeam& beam, Outputs& out) {
    int faults = 0;
    auto& s = out.support;
    for (int code = 0; code <= 2; ++code) {
        CALCULS_APPUIS(kSpans, kLoads, code, out.matrix.data(), beam.loads.data(), s[0].data(),
                       s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(), s[6].data(),
                       s[7].data(), out.flexLeft.data(), out.flexCross.data(), out.flexRight.data(),
                       out.spanStiffness.data(), beam.spanLength.data(), beam.modulus.data(),
                       beam.inertia.data(), beam.supportFlex.data(), 1e-5, 0.0);
        faults += DERNIERE_ERREUR() != 0 ? 1 : 0;
    }
    auto& w = out.run;
    auto& t = out.tables;
    for (int span = 1; span <= kSpans; ++span) {
        CALCULS_TRAVEES(kSpans, kLoads, 12, beam.spanLength[TestBeam::at(span)], 0.0, span,
                        out.matrix.data(), beam.loads.data(), w[0].data(), w[1].data(), w[2].data(),
                        w[3].data(), w[4].data(), w[5].data(), w[6].data(), w[7].data(),
                        t[0].data(), t[1].data(), t[2].data(), t[3].data(), out.flexLeft.data(),
                        out.flexCross.data(), out.flexRight.data(), out.spanStiffness.data(),
                        beam.spanLength.data(), beam.modulus.data(), beam.inertia.data(),
                        beam.supportFlex.data(), 1e-5, 0.0);
        faults += DERNIERE_ERREUR() != 0 ? 1 : 0;
    }
    return faults;
}

// Installs the counting allocator of MATINV's index arrays for one test.
class Allocation : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = kelvo::testing::setIndexAllocator(&countedIndexArray);
    }
    void TearDown() override {
        kelvo::testing::setIndexAllocator(previous_);
    }

    static void recordMallocCoverage() {
        if (!KELVO_COUNT_MALLOC) {
            ::testing::Test::RecordProperty(
                "malloc", "not counted: the address sanitizer owns malloc and free");
        }
    }

private:
    kelvo::testing::IndexAllocator previous_ = nullptr;
};

TEST_F(Allocation, CompleteAnalysisAllocatesOnlyTheTwoIndexArrays) {
    recordMallocCoverage();
    TestBeam beam;
    Outputs out;
    int faults = 0;
    // The first analysis of the process, so that nothing allocated once and kept is missed.
    const Counts matrix = countDuring([&] {
        ROTULES_PLASTIQUES(-2, beam.hinges.data());
        buildMatrix(beam, out);
        faults += DERNIERE_ERREUR() != 0 ? 1 : 0;
    });
    const Counts analyses = countDuring([&] { faults += analyse(beam, out); });
    ASSERT_EQ(faults, 0);

    EXPECT_EQ(matrix.indexArrays, 2);
    EXPECT_EQ(matrix.newCalls, 0);
    EXPECT_EQ(matrix.deleteCalls, 0);
    if (KELVO_COUNT_MALLOC) {
        EXPECT_EQ(matrix.mallocCalls, 2) << "the index arrays and nothing else";
        EXPECT_EQ(matrix.freeCalls, 2) << "both index arrays released before the return";
    }

    EXPECT_EQ(analyses.indexArrays, 0);
    EXPECT_EQ(analyses.newCalls, 0);
    EXPECT_EQ(analyses.deleteCalls, 0);
    EXPECT_EQ(analyses.mallocCalls, 0);
    EXPECT_EQ(analyses.freeCalls, 0);
}

TEST_F(Allocation, SingularMatrixStillReleasesTheIndexArrays) {
    recordMallocCoverage();
    // A zero matrix of order 3: the first pivot is below the threshold.
    std::array<double, 9> zero{};
    double pivotProduct = 0.0;
    int singular = 0;
    const Counts counts = countDuring([&] { MATINV(zero.data(), 3, &pivotProduct, &singular); });
    ASSERT_EQ(singular, 1);
    EXPECT_EQ(counts.indexArrays, 2);
    EXPECT_EQ(counts.newCalls, 0);
    if (KELVO_COUNT_MALLOC) {
        EXPECT_EQ(counts.mallocCalls, 2);
        EXPECT_EQ(counts.freeCalls, 2);
    }
}

TEST_F(Allocation, RepeatedAnalysesAllocateNothingMore) {
    TestBeam beam;
    beam.hinges.fill(0.8);
    Outputs out;
    ROTULES_PLASTIQUES(-1, beam.hinges.data());
    buildMatrix(beam, out);
    ASSERT_EQ(analyse(beam, out), 0);
    // Design loops analyse the same beam again and again: no call may grow anything.
    const Counts counts = countDuring([&] {
        for (int pass = 0; pass < 3; ++pass) {
            analyse(beam, out);
        }
    });
    EXPECT_EQ(counts.indexArrays + counts.newCalls + counts.mallocCalls, 0);
}

}  // namespace

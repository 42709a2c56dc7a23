// The C interface as a host meets it: refused calls (a count, an index or a number that does
// not fit, a null pointer) set the per-thread status, name the argument in their message and
// write nothing; accepted calls at the edges of their ranges stay inside their arrays. Every
// array lives between guard zones filled with a sentinel, compared byte by byte afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/status.h"
#include "kelvo/kelvo.h"

namespace {

// The guards catch accesses up to 16 elements outside an array. A stray access that jumps further
// leaves the vector altogether and is not seen by the byte comparison.
constexpr std::size_t kGuard = 16;  // elements of sentinel on each side of every array
constexpr int kSpans = 3;
// One slot more than there are spans, because the arrays are indexed by span number from 1 and by
// support number from 0 to 3. The same 4 is the order of the three-moment matrix for three spans.
constexpr std::size_t kSlots = kSpans + 1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A quiet NaN with a payload of its own: reading it into a result shows up as NaN, and no
// computed value has these bits.
double sentinel() {
    // The bits go through memcpy because reading an integer as a double through a cast pointer
    // would break the aliasing rules. The copy keeps the payload exactly, which the bytewise guard
    // check depends on.
    const std::uint64_t bits = 0x7ff8'dead'beef'cafeULL;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// An array of `size` live elements in the middle of one vector, with kGuard sentinel elements
// before and after it. Since the guards belong to the same allocation, a slightly wrong index in
// the tested call hits memory that can be inspected afterwards instead of causing undefined
// behaviour on the heap.
template <class T>
struct Guarded {
    std::vector<T> storage;
    std::size_t size;
    // The whole vector is first filled with the guard value, then the middle is overwritten with
    // `fill`. For n = 4 the storage has 36 elements: guard in 0..15, live contents in 16..19,
    // guard in 20..35.
    Guarded(std::size_t n, T fill, T guard) : storage(n + 2 * kGuard, guard), size(n) {
        std::fill(storage.begin() + kGuard, storage.begin() + static_cast<long>(kGuard + n), fill);
    }
    // Points at the first live element, so the tested functions see an ordinary array and index -1
    // falls into the front guard. The pointer stays good as long as the storage is not resized,
    // and nothing here resizes it.
    T* data() {
        return storage.data() + kGuard;
    }
    T& operator[](std::size_t i) {
        return storage[kGuard + i];
    }
    // The caller passes the same guard value as at construction, because the object does not keep
    // it. The comparison is by bytes since the double sentinel is a NaN, and a NaN never compares
    // equal to itself with ==.
    bool guardsIntact(T guard) const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            // Each pass checks one element of the front guard and one of the back guard; with size
            // 4 and i = 0 these are storage[0] and storage[20].
            if (std::memcmp(&storage[i], &guard, sizeof(T)) != 0 ||
                std::memcmp(&storage[kGuard + size + i], &guard, sizeof(T)) != 0) {
                return false;
            }
        }
        return true;
    }
    // Finds results that were computed from a guard, since arithmetic on a NaN operand gives NaN.
    // For an integer type the loop is discarded at compile time and the answer is false.
    bool anyNaNInside() const {
        if constexpr (std::is_floating_point_v<T>) {
            for (std::size_t i = 0; i < size; ++i) {
                if (std::isnan(storage[kGuard + i])) {
                    return true;
                }
            }
        }
        return false;
    }
};

using Doubles = Guarded<double>;

// Stands for "the world's own array" in the helpers below, so that a test can pass null.
double gOwnMarker = 0;
// Used as a default argument and recognised by its address alone; the value it points to plays no
// part. A null default could not do this, because null is itself one of the arguments under test.
double* const kOwn = &gOwnMarker;
// Returns the world's array for the marker and passes anything else through unchanged, including
// null.
double* pick(double* given, double* own) {
    return given == kOwn ? own : given;
}

// Every array a call of the matrix, three-moment or load functions can be given, for a beam of
// three spans, with valid contents.
struct World {
    // Contents start at zero except for inertia, which is 1 throughout. The constructor then fills
    // in lengths, moduli and one support flexibility before it calls the library.
    Doubles spanLength{kSlots, 0, sentinel()}, modulus{kSlots, 0, sentinel()},
        inertia{kSlots, 1, sentinel()}, supportFlex{kSlots, 0, sentinel()};
    Doubles flexLeft{kSlots, 0, sentinel()}, flexCross{kSlots, 0, sentinel()},
        flexRight{kSlots, 0, sentinel()}, stiffness{kSlots, 0, sentinel()};
    Doubles matrix{kSlots * kSlots, 0, sentinel()}, second{kSlots * kSlots, 0, sentinel()},
        product{kSlots * kSlots, 0, sentinel()};
    Doubles leftRotation{kSlots, 0, sentinel()}, rightRotation{kSlots, 0, sentinel()},
        leftShear{kSlots, 0, sentinel()}, rightShear{kSlots, 0, sentinel()};
    Doubles settlement{kSlots, 0, sentinel()}, reaction{kSlots, 0, sentinel()},
        rhs{kSlots, 0, sentinel()}, moment{kSlots, 0, sentinel()};
    // Two rows of nine columns. Row 1 starts at index 9, so its column k is at 9 + k, and row 0
    // stays zero.
    Doubles loads{18, 0, sentinel()};  // rows 0 and 1
    Doubles pivotProduct{1, 0, sentinel()};
    // An int has no NaN to serve as sentinel, so the guard is a value far from any ordinary flag.
    // The tests repeat the same expression when they check it.
    Guarded<int> singular{1, 0, INT_MIN + 7};

    // Builds a consistent beam with spans of 4, 5 and 6 and moduli of 1, 2 and 3. The inputs must
    // be set before CONSTRUIT_MATRICE, which derives the flexibilities, stiffnesses and matrix
    // that the later calls take as input.
    World() {
        const double lengths[] = {0, 4, 5, 6};
        for (std::size_t s = 1; s < kSlots; ++s) {
            spanLength[s] = lengths[s];
            modulus[s] = static_cast<double>(s);
        }
        supportFlex[1] = 0.1;
        CONSTRUIT_MATRICE(kSpans, flexLeft.data(), flexCross.data(), flexRight.data(),
                          stiffness.data(), spanLength.data(), modulus.data(), inertia.data(),
                          supportFlex.data(), 0.5, 0, matrix.data());
        for (std::size_t e = 0; e < kSlots * kSlots; ++e) {
            // Gives a repeating pattern from -1.5 to 2.5: e = 0 gives -1.5, e = 4 gives 2.5 and e
            // = 5 gives -1.5 again. No entry is zero, so zeroing this matrix or copying it onto
            // the zeroed product is bound to change bytes.
            second[e] = static_cast<double>(e % 5) - 1.5;
        }
        // Row 1: kind, span, value, position, end value, length usable by every kind.
        setRow(1, 2, 3, 1, 2, 2);
    }
    // Writes columns 1 to 6 of row 1, which are indices 10 to 15. The numbers are stored
    // unchecked, so a test can plant NaN, infinity or a span that does not exist.
    void setRow(
        double kind, double span, double value, double position, double endValue, double length) {
        loads[10] = kind;
        loads[11] = span;
        loads[12] = value;
        loads[13] = position;
        loads[14] = endValue;
        loads[15] = length;
    }
    // The snapshot, the guard checks and the NaN checks all go through this list. A double array
    // added to World but not listed here would escape every one of them.
    std::vector<Doubles*> doubles() {
        return {&spanLength,    &modulus,   &inertia,     &supportFlex, &flexLeft, &flexCross,
                &flexRight,     &stiffness, &matrix,      &second,      &product,  &leftRotation,
                &rightRotation, &leftShear, &rightShear,  &settlement,  &reaction, &rhs,
                &moment,        &loads,     &pivotProduct};
    }
    // Every byte of every array and guard.
    std::vector<unsigned char> bytes() {
        std::vector<unsigned char> all;
        // Raw bytes are collected rather than doubles because the guards hold NaN: two identical
        // vectors of doubles would compare unequal. The int array is appended separately, as it
        // does not fit the list of Doubles.
        for (Doubles* d : doubles()) {
            const auto* p = reinterpret_cast<const unsigned char*>(d->storage.data());
            all.insert(all.end(), p, p + d->storage.size() * sizeof(double));
        }
        const auto* p = reinterpret_cast<const unsigned char*>(singular.storage.data());
        all.insert(all.end(), p, p + singular.storage.size() * sizeof(int));
        return all;
    }

    // The calls, with the world's arrays unless a test passes others.
    void construit(int n) {
        CONSTRUIT_MATRICE(n, flexLeft.data(), flexCross.data(), flexRight.data(), stiffness.data(),
                          spanLength.data(), modulus.data(), inertia.data(), supportFlex.data(),
                          0.5, 0, matrix.data());
    }
    // Takes the order of the matrix, not the number of spans: the world's three spans correspond
    // to order 4.
    void remplir(int order) {
        REMPLIR_MATRICE_MA(order, matrix.data(), spanLength.data(), flexLeft.data(),
                           flexCross.data(), flexRight.data(), supportFlex.data(), 0.5, 0);
    }
    // Uses the rotations and shears as they stand in the world, so a test that wants a loaded beam
    // has to run rota first.
    void form(int n, double* lastArray = kOwn) {
        FORM(n, matrix.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
             rightShear.data(), reaction.data(), rhs.data(), moment.data(), flexLeft.data(),
             flexCross.data(), flexRight.data(), supportFlex.data(), settlement.data(),
             pick(lastArray, spanLength.data()));
    }
    using SpanCase =
        void(KELVO_CALL*)(int, double*, double*, double*, double*, double*, double*, double*);
    // CALCUNI, CALCONC, CALCOUP and CALCLIN have the same signature, so one helper serves all four
    // through the pointer. They are given no span count, unlike CALCDENI and CALCROTA.
    void spanCase(SpanCase f, int row = 1, double* shear = kOwn) {
        f(row, loads.data(), leftRotation.data(), rightRotation.data(), leftShear.data(),
          pick(shear, rightShear.data()), spanLength.data(), stiffness.data());
    }
    void deni(int n, int row = 1, double* table = kOwn) {
        CALCDENI(n, row, pick(table, loads.data()), leftRotation.data(), rightRotation.data(),
                 spanLength.data(), settlement.data());
    }
    // CALCROTA receives the arrays of the span cases and also the settlements, because it selects
    // the load case from the kind stored in the row.
    void rota(int n, int row = 1, double* table = kOwn, double* stiff = kOwn) {
        CALCROTA(n, row, pick(table, loads.data()), leftRotation.data(), rightRotation.data(),
                 leftShear.data(), rightShear.data(), settlement.data(), spanLength.data(),
                 pick(stiff, stiffness.data()));
    }
};

// A null array, which a call must refuse rather than dereference.
double* const kNull = nullptr;

// One call that must be refused, with the exact status code expected and a word that its message
// must contain. The table keeps the test body free of special cases.
struct Refusal {
    std::string name;
    std::function<void(World&)> prepare;  // may be empty
    std::function<void(World&)> call;
    int code;
    std::string word;  // what the message must name
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in
// failures, where it would otherwise dump the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

// The case is prepared first and the snapshot taken second, so that the deliberate changes of
// `prepare` are not mistaken for writes by the call. The status is read straight after the call,
// before anything else can replace it.
TEST_P(Refusals, SetStatusNameTheArgumentAndWriteNothing) {
    const Refusal& r = GetParam();
    World w;
    if (r.prepare) {
        r.prepare(w);
    }
    const std::vector<unsigned char> before = w.bytes();
    // Without a known 0 here, a code left on this thread by an earlier test could pass for the
    // refusal being tested.
    AV(0, 0, 0, 0);  // a call that works, so the status is 0 before
    ASSERT_EQ(DERNIERE_ERREUR(), 0);
    r.call(w);
    const int code = DERNIERE_ERREUR();
    EXPECT_EQ(code, r.code);
    const char* message = MESSAGE_ERREUR(code);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(std::string(message).find(r.word), std::string::npos) << message;
    // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would try to print both byte
    // vectors.
    EXPECT_TRUE(w.bytes() == before) << "a refused call wrote into an array or a guard";
}

using S = kelvo::Status;
// Status is compared with the plain int that crosses the C interface, so the conversion is spelled
// out once here.
constexpr int code(S s) {
    return static_cast<int>(s);
}

// Case names become part of the test names, so they must be unique and made of letters, digits and
// underscores. In the overflow cases the world's matrix still has only 16 elements, so the refusal
// has to come before any element is touched.
std::vector<Refusal> refusals() {
    // Returns a `prepare` step that sets kind and span and keeps the other columns at ordinary
    // values, so the refusal can be pinned on one of those two or on an argument of the call.
    const auto row = [](double kind, double span) {
        return [=](World& w) { w.setRow(kind, span, 3, 1, 2, 2); };
    };
    // The order limits sit where the square leaves a 32-bit int: 46340 squared is 2147395600 and
    // fits, 46341 squared is 2147488281 and does not. CONSTRUIT_MATRICE works with spans + 1, so
    // 46340 spans are already too many, while REMPLIR_MATRICE_MA takes the order itself and is
    // refused at 46341. With INT_MAX spans even the addition of 1 would overflow.
    std::vector<Refusal> cases{
        // Matrix kernel
        {"matinvNegativeOrder",
         {},
         [](World& w) { MATINV(w.matrix.data(), -1, w.pivotProduct.data(), w.singular.data()); },
         code(S::matrixOrderNegative),
         "matrixOrder"},
        {"matinvMinimumOrder",
         {},
         [](World& w) {
             MATINV(w.matrix.data(), INT_MIN, w.pivotProduct.data(), w.singular.data());
         },
         code(S::matrixOrderNegative),
         "matrixOrder"},
        {"matinvNullMatrix",
         {},
         [](World& w) { MATINV(kNull, 2, w.pivotProduct.data(), w.singular.data()); },
         code(S::nullArray),
         "null pointer"},
        {"matinvNullPivotProduct",
         {},
         [](World& w) { MATINV(w.matrix.data(), 2, kNull, w.singular.data()); },
         code(S::nullArray),
         "null pointer"},
        {"matinvNullSingular",
         {},
         [](World& w) { MATINV(w.matrix.data(), 2, w.pivotProduct.data(), nullptr); },
         code(S::nullArray),
         "null pointer"},
        {"prodmatNegativeOrder",
         {},
         [](World& w) { PRODMAT(w.matrix.data(), w.second.data(), w.product.data(), -2); },
         code(S::matrixOrderNegative),
         "matrixOrder"},
        {"prodmatNullProduct",
         {},
         [](World& w) { PRODMAT(w.matrix.data(), w.second.data(), kNull, 2); },
         code(S::nullArray),
         "null pointer"},
        {"copymatNegativeOrder",
         {},
         [](World& w) { COPYMAT(w.matrix.data(), w.product.data(), -1); },
         code(S::matrixOrderNegative),
         "matrixOrder"},
        {"copymatNullSource",
         {},
         [](World& w) { COPYMAT(kNull, w.product.data(), 3); },
         code(S::nullArray),
         "null pointer"},
        {"zeromatNegativeOrder",
         {},
         [](World& w) { ZEROMAT(w.matrix.data(), -4); },
         code(S::matrixOrderNegative),
         "matrixOrder"},
        {"zeromatNull", {}, [](World&) { ZEROMAT(kNull, 1); }, code(S::nullArray), "null pointer"},
        // Three-moment system
        {"construitNoSpan",
         {},
         [](World& w) { w.construit(0); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"construitNegativeSpans",
         {},
         [](World& w) { w.construit(-3); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"construitOrderSquareOverflows",
         {},
         [](World& w) { w.construit(46340); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"construitMaximumInt",
         {},
         [](World& w) { w.construit(INT_MAX); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"construitNullInertia",
         {},
         [](World& w) {
             CONSTRUIT_MATRICE(kSpans, w.flexLeft.data(), w.flexCross.data(), w.flexRight.data(),
                               w.stiffness.data(), w.spanLength.data(), w.modulus.data(), kNull,
                               w.supportFlex.data(), 0.5, 0, w.matrix.data());
         },
         code(S::nullArray),
         "null pointer"},
        {"remplirOrderOne",
         {},
         [](World& w) { w.remplir(1); },
         code(S::matrixOrderBelowTwo),
         "matrixOrder"},
        {"remplirOrderZero",
         {},
         [](World& w) { w.remplir(0); },
         code(S::matrixOrderBelowTwo),
         "matrixOrder"},
        {"remplirNegativeOrder",
         {},
         [](World& w) { w.remplir(-5); },
         code(S::matrixOrderBelowTwo),
         "matrixOrder"},
        {"remplirOrderSquareOverflows",
         {},
         [](World& w) { w.remplir(46341); },
         code(S::matrixOrderBelowTwo),
         "matrixOrder"},
        {"remplirNullMatrix",
         {},
         [](World& w) {
             REMPLIR_MATRICE_MA(4, kNull, w.spanLength.data(), w.flexLeft.data(),
                                w.flexCross.data(), w.flexRight.data(), w.supportFlex.data(), 0, 0);
         },
         code(S::nullArray),
         "null pointer"},
        {"formNoSpan", {}, [](World& w) { w.form(0); }, code(S::spanCountMatrixRange), "spanCount"},
        {"formNegativeSpans",
         {},
         [](World& w) { w.form(-1); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"formOrderSquareOverflows",
         {},
         [](World& w) { w.form(INT_MAX); },
         code(S::spanCountMatrixRange),
         "spanCount"},
        {"formNullSpanLength",
         {},
         [](World& w) {
             FORM(kSpans, w.matrix.data(), w.leftRotation.data(), w.rightRotation.data(),
                  w.leftShear.data(), w.rightShear.data(), w.reaction.data(), w.rhs.data(),
                  w.moment.data(), w.flexLeft.data(), w.flexCross.data(), w.flexRight.data(),
                  w.supportFlex.data(), w.settlement.data(), kNull);
         },
         code(S::nullArray),
         "null pointer"},
        // Settlement
        {"deniNoSpan", row(5, 1), [](World& w) { w.deni(0); }, code(S::spanCountMatrixRange),
         "spanCount"},
        {"deniNegativeRow", row(5, 1), [](World& w) { w.deni(kSpans, -1); },
         code(S::loadRowNegative), "loadRow"},
        {"deniSupportPastTheEnd", row(5, kSpans + 1), [](World& w) { w.deni(kSpans); },
         code(S::loadSupportRange), "loadSpan"},
        {"deniNegativeSupport", row(5, -1), [](World& w) { w.deni(kSpans); },
         code(S::loadSpanNegative), "loadSpan"},
        {"deniSupportNaN", row(5, kNaN), [](World& w) { w.deni(kSpans); },
         code(S::loadSpanNotWhole), "loadSpan"},
        {"deniSupportHuge", row(5, 1e12), [](World& w) { w.deni(kSpans); },
         code(S::loadSpanNotWhole), "loadSpan"},
        {"deniNullTable", row(5, 1), [](World& w) { w.deni(kSpans, 1, kNull); }, code(S::nullArray),
         "null pointer"},
        // Dispatch
        {"rotaKindNaN", row(kNaN, 1), [](World& w) { w.rota(kSpans); }, code(S::loadKindNotWhole),
         "loadKind"},
        {"rotaKindHuge", row(1e10, 1), [](World& w) { w.rota(kSpans); }, code(S::loadKindNotWhole),
         "loadKind"},
        {"rotaKindMinusInfinity", row(-kInf, 1), [](World& w) { w.rota(kSpans); },
         code(S::loadKindNotWhole), "loadKind"},
        {"rotaUniformOnSpanZero", row(1, 0), [](World& w) { w.rota(kSpans); },
         code(S::loadSpanRange), "loadSpan"},
        {"rotaPointPastTheLastSpan", row(2, kSpans + 1), [](World& w) { w.rota(kSpans); },
         code(S::loadSpanRange), "loadSpan"},
        {"rotaLinearOnNegativeSpan", row(4, -2), [](World& w) { w.rota(kSpans); },
         code(S::loadSpanRange), "loadSpan"},
        {"rotaCoupleSpanNaN", row(3, kNaN), [](World& w) { w.rota(kSpans); },
         code(S::loadSpanNotWhole), "loadSpan"},
        {"rotaCoupleSpanTooLargeForInt", row(3, 2147483648.0), [](World& w) { w.rota(kSpans); },
         code(S::loadSpanNotWhole), "loadSpan"},
        {"rotaSettlementPastTheEnd", row(5, kSpans + 1), [](World& w) { w.rota(kSpans); },
         code(S::loadSupportRange), "loadSpan"},
        {"rotaSettlementNegative", row(5, -1), [](World& w) { w.rota(kSpans); },
         code(S::loadSupportRange), "loadSpan"},
        {"rotaNoSpan", row(1, 1), [](World& w) { w.rota(0); }, code(S::spanCountMatrixRange),
         "spanCount"},
        {"rotaNegativeRow", row(1, 1), [](World& w) { w.rota(kSpans, -1); },
         code(S::loadRowNegative), "loadRow"},
        {"rotaNullTable", row(1, 1), [](World& w) { w.rota(kSpans, 1, kNull); }, code(S::nullArray),
         "null pointer"},
        {"rotaNullStiffness", row(1, 1), [](World& w) { w.rota(kSpans, 1, kOwn, kNull); },
         code(S::nullArray), "null pointer"},
    };
    // The four load cases on a span share their contract.
    const std::vector<std::pair<std::string, World::SpanCase>> spanCases{
        {"calcuni", &CALCUNI}, {"calconc", &CALCONC}, {"calcoup", &CALCOUP}, {"calclin", &CALCLIN}};
    // Adds eight cases for each of the four functions. The kind stays 1 in all of them, even for
    // functions that handle another kind, so the refusals expected here must not depend on it.
    for (const auto& [name, f] : spanCases) {
        // A structured binding cannot be captured by a lambda in C++17, hence the named copy.
        // Capturing it by value also matters because the lambdas are stored in the table and run
        // long after this loop has ended.
        const World::SpanCase fn = f;
        const auto call = [fn](World& w) { w.spanCase(fn); };
        cases.push_back({name + "NegativeRow", row(1, 1), [fn](World& w) { w.spanCase(fn, -1); },
                         code(S::loadRowNegative), "loadRow"});
        // With INT_MIN, multiplying the row by the number of columns would overflow, so the sign
        // has to be tested before any index is computed.
        cases.push_back({name + "MinimumRow", row(1, 1),
                         [fn](World& w) { w.spanCase(fn, INT_MIN); }, code(S::loadRowNegative),
                         "loadRow"});
        cases.push_back(
            {name + "NegativeSpan", row(1, -1), call, code(S::loadSpanNegative), "loadSpan"});
        cases.push_back(
            {name + "SpanNaN", row(1, kNaN), call, code(S::loadSpanNotWhole), "loadSpan"});
        cases.push_back(
            {name + "SpanInfinite", row(1, kInf), call, code(S::loadSpanNotWhole), "loadSpan"});
        cases.push_back(
            {name + "SpanHuge", row(1, 1e300), call, code(S::loadSpanNotWhole), "loadSpan"});
        // One below INT_MIN, and exactly representable as a double. Converting it to int would be
        // undefined behaviour, so the range has to be checked on the double.
        cases.push_back({name + "SpanBelowIntMinimum", row(1, -2147483649.0), call,
                         code(S::loadSpanNotWhole), "loadSpan"});
        cases.push_back({name + "NullShear", row(1, 1),
                         [fn](World& w) { w.spanCase(fn, 1, kNull); }, code(S::nullArray),
                         "null pointer"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(refusals()), [](const auto& param) {
    return param.param.name;
});

// ---- Accepted calls at the edges of their ranges -------------------------------------------

struct Edge {
    std::string name;
    std::function<void(World&)> prepare;
    std::function<void(World&)> call;
    bool touchesNothing;  // the call must leave every array as it was
};

void PrintTo(const Edge& e, std::ostream* os) {
    *os << e.name;
}

class Edges : public ::testing::TestWithParam<Edge> {};

// Status 0, no guard touched, and no NaN in any array (a guard read into a result would show).
TEST_P(Edges, StayInsideTheirArrays) {
    const Edge& e = GetParam();
    World w;
    if (e.prepare) {
        e.prepare(w);
    }
    // Taken after `prepare`, so that only the effect of the call itself is measured.
    const std::vector<unsigned char> before = w.bytes();
    e.call(w);
    EXPECT_EQ(DERNIERE_ERREUR(), 0) << MESSAGE_ERREUR(DERNIERE_ERREUR());
    for (Doubles* d : w.doubles()) {
        EXPECT_TRUE(d->guardsIntact(sentinel()));
        EXPECT_FALSE(d->anyNaNInside());
    }
    // Checked apart from the loop because singular is an int array, for which a NaN check would
    // have no meaning.
    EXPECT_TRUE(w.singular.guardsIntact(INT_MIN + 7));
    if (e.touchesNothing) {
        EXPECT_TRUE(w.bytes() == before);
    } else {
        // Keeps a case from passing merely because the function returned early with status 0.
        EXPECT_FALSE(w.bytes() == before) << "the call did nothing";
    }
}

// In the cases construit and remplir, matrix[0] is first set to 99: the world already holds the
// right matrix, and recomputing it would otherwise leave the bytes unchanged and fail the test.
// For matinvOrderZero the pivot product is preset to 1, so that "touches nothing" also proves the
// result is 1.
std::vector<Edge> edges() {
    const auto row = [](double kind, double span) {
        return [=](World& w) { w.setRow(kind, span, 3, 1, 2, 2); };
    };
    // Order 4 uses the full 4 by 4 matrices, so the last element written lies directly before the
    // back guard.
    const int m = kSpans + 1;
    // Supports run from 0 to kSpans, so a settlement may name 0 or 3, while a span load through
    // CALCROTA must name 1 to 3. Fractions are cut toward zero before the range applies: support
    // 3.9 counts as 3 and is accepted, span 2.7 counts as 2. Kind 6 with a span count of 0
    // succeeds although kind 1 with 0 spans is refused, so the kind has to be looked at before the
    // count.
    return {
        {"matinvFullOrder",
         {},
         [m](World& w) { MATINV(w.matrix.data(), m, w.pivotProduct.data(), w.singular.data()); },
         false},
        // Order 0: nothing to read, write or allocate; the pivot product is 1 and null arrays
        // are fine.
        {"matinvOrderZero", [](World& w) { w.pivotProduct[0] = 1.0; },
         [](World& w) { MATINV(nullptr, 0, w.pivotProduct.data(), nullptr); }, true},
        {"prodmatFullOrder",
         {},
         [m](World& w) { PRODMAT(w.matrix.data(), w.second.data(), w.product.data(), m); },
         false},
        {"prodmatOrderZeroNull", {}, [](World&) { PRODMAT(nullptr, nullptr, nullptr, 0); }, true},
        {"copymatFullOrder",
         {},
         [m](World& w) { COPYMAT(w.second.data(), w.product.data(), m); },
         false},
        {"copymatOrderZero",
         {},
         [](World& w) { COPYMAT(w.second.data(), w.product.data(), 0); },
         true},
        {"zeromatFullOrder", {}, [m](World& w) { ZEROMAT(w.second.data(), m); }, false},
        {"zeromatOrderZeroNull", {}, [](World&) { ZEROMAT(nullptr, 0); }, true},
        {"construit", [](World& w) { w.matrix[0] = 99; }, [](World& w) { w.construit(kSpans); },
         false},
        {"remplir", [](World& w) { w.matrix[0] = 99; }, [](World& w) { w.remplir(kSpans + 1); },
         false},
        {"form", row(1, 2),
         [](World& w) {
             // Fills the rotations and shears from the load in row 1, which FORM then takes as
             // input. In the opposite order FORM would see an unloaded beam.
             w.rota(kSpans);
             w.form(kSpans);
         },
         false},
        {"deniLastSupport", row(5, kSpans), [](World& w) { w.deni(kSpans); }, false},
        {"deniFirstSupport", row(5, 0), [](World& w) { w.deni(kSpans); }, false},
        {"deniSupportTruncatedToLast", row(5, kSpans + 0.9), [](World& w) { w.deni(kSpans); },
         false},
        {"rotaLastSpan", row(4, kSpans), [](World& w) { w.rota(kSpans); }, false},
        {"rotaSettlementOfLastSupport", row(5, kSpans), [](World& w) { w.rota(kSpans); }, false},
        // A kind outside 1..5 is a load without effect: nothing is read past the kind, so
        // neither the span nor the arrays matter.
        {"rotaKindWithoutEffect", row(7, 1e300), [](World& w) { w.rota(kSpans, 1, kOwn, kNull); },
         true},
        {"rotaKindSixOnNoSpan", row(6, 1), [](World& w) { w.rota(0); }, true},
        {"calcuniLastSpan", row(1, kSpans), [](World& w) { w.spanCase(&CALCUNI); }, false},
        {"calcuniSpanTruncatedTowardZero", row(1, 2.7), [](World& w) { w.spanCase(&CALCUNI); },
         false},
        {"calclinZeroLength", [](World& w) { w.setRow(4, 2, 3, 1, 2, 0); },
         [](World& w) { w.spanCase(&CALCLIN); }, true},
        {"calcoupLastSpan", row(3, kSpans), [](World& w) { w.spanCase(&CALCOUP); }, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Edges, ::testing::ValuesIn(edges()), [](const auto& param) {
    return param.param.name;
});

// ---- The status ---------------------------------------------------------------------------

// A good call after a refused one clears the status; AV and AP set it too.
TEST(Status, EveryCallSetsIt) {
    World w;
    w.construit(0);
    ASSERT_NE(DERNIERE_ERREUR(), 0);
    // AP is the first call after the refusal and must both return its value and reset the status,
    // so nothing may be inserted between them.
    EXPECT_DOUBLE_EQ(AP(0, 0, 0, 1), 0.2);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    w.remplir(1);
    ASSERT_NE(DERNIERE_ERREUR(), 0);
    w.construit(kSpans);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
}

// The status belongs to the calling thread: another thread's refusal does not show here.
TEST(Status, IsPerThread) {
    World w;
    w.construit(kSpans);
    ASSERT_EQ(DERNIERE_ERREUR(), 0);
    // Starts at a value that differs from the expected code, so the later check cannot pass unless
    // the thread has stored its result.
    int seenThere = -1;
    std::thread other([&seenThere] {
        // Both arguments are bad, and the expected code is the one for the negative order: the
        // count is judged before the pointer.
        ZEROMAT(nullptr, -1);
        seenThere = DERNIERE_ERREUR();
    });
    // The join must come before seenThere is read. It orders the other thread's write before the
    // read and keeps the captured reference from outliving the variable.
    other.join();
    EXPECT_EQ(seenThere, code(S::matrixOrderNegative));
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
}

// Every code has its own constant message; unknown codes still get one.
TEST(Status, MessagesAreDistinctAndNeverNull) {
    std::set<std::string> seen;
    EXPECT_STREQ(MESSAGE_ERREUR(0), "no error");
    // Relies on the codes being contiguous from 1 and on hingeCoefficientsNull being the last. A
    // status added after it is not covered until this bound is moved.
    for (int c = 1; c <= code(S::hingeCoefficientsNull); ++c) {
        const char* message = MESSAGE_ERREUR(c);
        ASSERT_NE(message, nullptr) << c;
        // insert reports false in `second` when the text is already in the set, which is how two
        // codes sharing a message are found.
        EXPECT_TRUE(seen.insert(message).second) << "code " << c << " repeats " << message;
        // Both sides are const char*, so EXPECT_EQ compares addresses and not text. A message
        // built in a fresh buffer for each call would fail here.
        EXPECT_EQ(MESSAGE_ERREUR(c), message);  // the same constant every time
    }
    for (int c : {-1, 19, 999, INT_MAX, INT_MIN}) {
        const char* message = MESSAGE_ERREUR(c);
        ASSERT_NE(message, nullptr) << c;
        EXPECT_GT(std::strlen(message), 0u) << c;
    }
    // Faults of a loads row carry the row in their code and name it in their message.
    const std::string rowMessage =
        MESSAGE_ERREUR(kelvo::rowFaultCode(kelvo::RowFault::spanRange, 17));
    EXPECT_NE(rowMessage.find("row 17"), std::string::npos) << rowMessage;
    EXPECT_NE(rowMessage.find("loadSpan"), std::string::npos) << rowMessage;
}

// The exported class holds nothing; its assignment returns the object assigned to.
TEST(ExportedClass, AssignmentReturnsItself) {
    CKelvo a, b;
    // Comparing addresses shows that the assignment yields a itself and not a temporary copy.
    EXPECT_EQ(&(a = b), &a);
}

}  // namespace

// The exported C functions: thin adapters that check the counts and pointers a host passes,
// build spans of exactly the sizes the argument contracts give, call the C++ core, and record
// the outcome in the per-thread status. Nothing here throws, keeps a pointer or allocates.
#include <cstddef>
#include <span>

#include "analysis/analysis.h"
#include "boundary/boundary.h"
#include "common/status.h"
#include "kelvo/kelvo.h"
#include "loads/loads.h"
#include "matrix/matrix.h"
#include "spans/spans.h"
#include "threemoment/three_moment.h"

namespace {

using kelvo::Status;

// One value per thread, so a host calling from two threads does not read the outcome of the other
// one. A later successful call overwrites an error, so the host has to read it before its next
// call on the same thread.
thread_local int tLastStatus = 0;

// Returns void so that a void adapter can write "return record(...)", which stores the reason and
// leaves in one statement.
void record(Status status) {
    tLastStatus = static_cast<int>(status);
}

// The fold stops at the first null and accepts pointers of mixed types, as MATINV needs for its
// double* and int*. It says nothing about the length of an array; that rests on the host keeping
// the argument contract.
template <class... Pointers>
bool anyNull(const Pointers*... pointers) {
    return ((pointers == nullptr) || ...);
}

// A negative count would wrap to a huge size here, so the range has to be tested before the call.
std::size_t elements(int count) {
    return static_cast<std::size_t>(count);
}

// n+1 elements: a span array (1..n) or a support array (0..n).
std::size_t beamSlots(int spanCount) {
    // The count is widened before 1 is added, so the sum is not formed in int. Three spans give 4
    // elements, indices 0 to 3, and a matrix over them has 4 * 4 = 16.
    return static_cast<std::size_t>(spanCount) + 1;
}

// Pairs a host pointer with the size its contract promises. Neither is checked here, so the null
// test has to come first, except where the size is 0 and an empty view of a null pointer is valid.
std::span<double> view(double* data, std::size_t size) {
    return {data, size};
}

// Hosts pass inputs as plain double*; the const element type keeps the core from writing to them
// through this view.
std::span<const double> read(const double* data, std::size_t size) {
    return {data, size};
}

// Covers rows 0 to rowCount, hence the added row: a count of 2 gives 3 rows of kRowSize values.
// rowCount must not be negative.
std::span<double> loadsView(double* loads, int rowCount) {
    return {loads, (static_cast<std::size_t>(rowCount) + 1) * kelvo::kRowSize};
}

// Rows lie one after another, so row 2 starts 2 * kRowSize values into the table. The host's table
// length is not known here; loadRow must be non-negative and lie within it.
kelvo::LoadRow rowOf(const double* loads, int loadRow) {
    return kelvo::LoadRow(loads + static_cast<std::size_t>(loadRow) * kelvo::kRowSize,
                          kelvo::kRowSize);
}

// This limit belongs to the functions that build or solve with the matrix and to CALCDENI.
// CALCULS_APPUIS and CALCULS_TRAVEES test against kMaxSpans instead, so a change to one limit does
// not reach the other group.
bool matrixSpansInRange(int spanCount) {
    return spanCount >= 1 && spanCount <= kelvo::kMaxMatrixSpans;
}

// The four load cases on a span share one contract: a row at or after row 0 whose span field is
// a whole, non-negative number s, and span arrays of s+1 elements.
using SpanCase = void (*)(kelvo::LoadRow, const kelvo::SpanAccumulators&, const kelvo::SpanData&);

// The order of the checks matters: the row number and the pointers have to be good before the row
// is read, and the row has to be read before the views can be sized. Each refusal returns before
// the load case runs, so the host's arrays stay untouched.
void runSpanCase(SpanCase loadCase,
                 int loadRow,
                 double* loads,
                 double* leftRotation,
                 double* rightRotation,
                 double* leftShear,
                 double* rightShear,
                 double* spanLength,
                 double* spanStiffness) {
    if (loadRow < 0) {
        return record(Status::loadRowNegative);
    }
    if (anyNull(loads, leftRotation, rightRotation, leftShear, rightShear, spanLength,
                spanStiffness)) {
        return record(Status::nullArray);
    }
    const kelvo::LoadRow row = rowOf(loads, loadRow);
    int s = 0;
    if (const Status status = kelvo::readSpanField(row, s); status != Status::ok) {
        return record(status);
    }
    // No span count is passed, so the size comes from the load itself: a load on span 3 needs
    // arrays of at least 4 elements. The views end at that span even if the beam has more.
    const std::size_t size = beamSlots(s);
    loadCase(row,
             {view(leftRotation, size), view(rightRotation, size), view(leftShear, size),
              view(rightShear, size)},
             {read(spanLength, size), read(spanStiffness, size)});
    record(Status::ok);
}

// Gathers the host's arrays for the two CALCULS functions. Seven neighbouring arguments have the
// same type, so the compiler cannot catch two that are swapped; keep the order here in step with
// both calls. The span count has to be validated first because the matrix view is its square.
kelvo::AnalysisBeam analysisBeam(int spanCount,
                                 const double* threeMomentMatrix,
                                 const double* flexLeft,
                                 const double* flexCross,
                                 const double* flexRight,
                                 const double* spanStiffness,
                                 const double* spanLength,
                                 const double* supportFlex) {
    const std::size_t size = beamSlots(spanCount);
    return {spanCount,
            read(threeMomentMatrix, size * size),
            read(flexLeft, size),
            read(flexCross, size),
            read(flexRight, size),
            read(spanStiffness, size),
            read(spanLength, size),
            read(supportFlex, size)};
}

}  // namespace

namespace kelvo {

// Built on the first call, once even if several threads arrive together. Every call returns the
// same object, so unlike tLastStatus a change made by one thread holds for the others too.
HingeState& processHingeState() {
    // As loaded: mode 0 and every coefficient 0.0, until ROTULES_PLASTIQUES sets them.
    static HingeState state;
    return state;
}

}  // namespace kelvo

extern "C" {

// Reading the status does not reset it, so repeated calls give the same code until another
// function records one.
int KELVO_CALL DERNIERE_ERREUR(void) {
    return tLastStatus;
}

// Looks up whatever code it is given, not just the last one, and leaves the recorded status as it
// was.
const char* KELVO_CALL MESSAGE_ERREUR(int code) {
    try {
        // An exception must not cross the C boundary into a host that may have no way to handle
        // it. The fallback is a string literal, which needs no memory and stays valid after the
        // return.
        return kelvo::statusMessage(code);
    } catch (...) {
        return "no message available (out of memory)";
    }
}

void KELVO_CALL MATINV(double* matrix, int matrixOrder, double* pivotProduct, int* singular) {
    // The order is judged first because it decides which pointers are needed.
    if (const Status status = kelvo::checkMatrixOrder(matrixOrder); status != Status::ok) {
        return record(status);
    }
    // The pivot product is required even for order 0, where the matrix and the singular flag may
    // be null.
    if (pivotProduct == nullptr || (matrixOrder > 0 && anyNull(matrix, singular))) {
        return record(Status::nullArray);
    }
    // The core takes the flag by reference, so this local takes its place when a host passes null
    // with order 0.
    int unused = 0;
    kelvo::MATINV(view(matrix, kelvo::squareSize(matrixOrder)), matrixOrder, *pivotProduct,
                  singular != nullptr ? *singular : unused);
    // The status says that the call was carried out. Whether the matrix could be inverted is a
    // separate answer, given through the singular flag, so a host has to look at both.
    record(Status::ok);
}

void KELVO_CALL PRODMAT(double* firstFactor,
                        double* secondFactor,
                        double* product,
                        int matrixOrder) {
    if (const Status status = kelvo::checkMatrixOrder(matrixOrder); status != Status::ok) {
        return record(status);
    }
    // With order 0 there are no elements to touch, so null arrays are accepted and the views below
    // are empty.
    if (matrixOrder > 0 && anyNull(firstFactor, secondFactor, product)) {
        return record(Status::nullArray);
    }
    const std::size_t size = kelvo::squareSize(matrixOrder);
    // The factors go in as read-only views and the product as a writable one. All three have the
    // same size, the square of the order.
    kelvo::PRODMAT(read(firstFactor, size), read(secondFactor, size), view(product, size),
                   matrixOrder);
    record(Status::ok);
}

void KELVO_CALL COPYMAT(double* source, double* target, int matrixOrder) {
    if (const Status status = kelvo::checkMatrixOrder(matrixOrder); status != Status::ok) {
        return record(status);
    }
    if (matrixOrder > 0 && anyNull(source, target)) {
        return record(Status::nullArray);
    }
    // The core gets plain pointers here, not sized views, so the order checked above is the one
    // bound it has on both arrays.
    kelvo::COPYMAT(source, target, matrixOrder);
    record(Status::ok);
}

void KELVO_CALL ZEROMAT(double* matrix, int matrixOrder) {
    if (const Status status = kelvo::checkMatrixOrder(matrixOrder); status != Status::ok) {
        return record(status);
    }
    if (matrixOrder > 0 && matrix == nullptr) {
        return record(Status::nullArray);
    }
    kelvo::ZEROMAT(view(matrix, kelvo::squareSize(matrixOrder)), matrixOrder);
    record(Status::ok);
}

// The four flexibility and stiffness arrays and the matrix are outputs; lengths, moduli, inertias
// and support flexibilities are inputs. The braces below sort them into those groups, so an
// argument moved from one to the other also changes from writable to read-only.
void KELVO_CALL CONSTRUIT_MATRICE(int spanCount,
                                  double* flexLeft,
                                  double* flexCross,
                                  double* flexRight,
                                  double* spanStiffness,
                                  double* spanLength,
                                  double* modulus,
                                  double* inertia,
                                  double* supportFlex,
                                  double endFlexLeft,
                                  double endFlexRight,
                                  double* threeMomentMatrix) {
    if (!matrixSpansInRange(spanCount)) {
        return record(Status::spanCountMatrixRange);
    }
    if (anyNull(flexLeft, flexCross, flexRight, spanStiffness, spanLength, modulus, inertia,
                supportFlex, threeMomentMatrix)) {
        return record(Status::nullArray);
    }
    const std::size_t size = beamSlots(spanCount);
    // The core returns a status of its own, which is recorded as it is. A call that passes the
    // range and null tests can therefore still report an error, and a fixed ok here would hide it.
    record(
        kelvo::CONSTRUIT_MATRICE(spanCount,
                                 {view(flexLeft, size), view(flexCross, size),
                                  view(flexRight, size), view(spanStiffness, size)},
                                 {read(spanLength, size), read(modulus, size), read(inertia, size),
                                  read(supportFlex, size), endFlexLeft, endFlexRight},
                                 view(threeMomentMatrix, size * size)));
}

void KELVO_CALL REMPLIR_MATRICE_MA(int matrixOrder,
                                   double* threeMomentMatrix,
                                   double* spanLength,
                                   double* flexLeft,
                                   double* flexCross,
                                   double* flexRight,
                                   double* supportFlex,
                                   double endFlexLeft,
                                   double endFlexRight) {
    // The order is the number of supports, one more than the spans: order 2 is a single span. The
    // first test also stops the subtraction from being evaluated for the lowest int, where it
    // would overflow.
    if (matrixOrder < 2 || !matrixSpansInRange(matrixOrder - 1)) {
        return record(Status::matrixOrderBelowTwo);
    }
    if (anyNull(threeMomentMatrix, spanLength, flexLeft, flexCross, flexRight, supportFlex)) {
        return record(Status::nullArray);
    }
    // The order already counts support 0, so no slot is added as beamSlots() would: order 4 gives
    // arrays of 4 and a matrix of 16.
    const std::size_t size = elements(matrixOrder);
    kelvo::REMPLIR_MATRICE_MA(matrixOrder, view(threeMomentMatrix, size * size),
                              read(spanLength, size), read(flexLeft, size), read(flexCross, size),
                              read(flexRight, size), read(supportFlex, size), endFlexLeft,
                              endFlexRight);
    record(Status::ok);
}

// The second group passed to the core holds the working arrays, all writable; the matrix,
// flexibilities and lengths are read-only.
void KELVO_CALL FORM(int spanCount,
                     double* threeMomentMatrix,
                     double* leftRotation,
                     double* rightRotation,
                     double* leftShear,
                     double* rightShear,
                     double* supportReaction,
                     double* momentRhs,
                     double* supportMoment,
                     double* flexLeft,
                     double* flexCross,
                     double* flexRight,
                     double* supportFlex,
                     double* settlement,
                     double* spanLength) {
    if (!matrixSpansInRange(spanCount)) {
        return record(Status::spanCountMatrixRange);
    }
    if (anyNull(threeMomentMatrix, leftRotation, rightRotation, leftShear, rightShear,
                supportReaction, momentRhs, supportMoment, flexLeft, flexCross, flexRight,
                supportFlex, settlement, spanLength)) {
        return record(Status::nullArray);
    }
    const std::size_t size = beamSlots(spanCount);
    // The groups do not follow the argument list: settlement comes after the flexibilities in the
    // C signature but closes the second group. The members are views of the same type, so a wrong
    // order would still compile.
    kelvo::FORM(spanCount,
                {read(threeMomentMatrix, size * size), read(flexLeft, size), read(flexCross, size),
                 read(flexRight, size), read(supportFlex, size), read(spanLength, size)},
                {view(leftRotation, size), view(rightRotation, size), view(leftShear, size),
                 view(rightShear, size), view(supportReaction, size), view(momentRhs, size),
                 view(supportMoment, size), view(settlement, size)});
    record(Status::ok);
}

void KELVO_CALL CALCUNI(int loadRow,
                        double* loads,
                        double* leftRotation,
                        double* rightRotation,
                        double* leftShear,
                        double* rightShear,
                        double* spanLength,
                        double* spanStiffness) {
    // The kelvo:: qualifier is needed: inside this function the bare name finds the exported C
    // function, whose type does not fit SpanCase. The same holds for the next three adapters.
    runSpanCase(&kelvo::CALCUNI, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
                spanLength, spanStiffness);
}

void KELVO_CALL CALCONC(int loadRow,
                        double* loads,
                        double* leftRotation,
                        double* rightRotation,
                        double* leftShear,
                        double* rightShear,
                        double* spanLength,
                        double* spanStiffness) {
    runSpanCase(&kelvo::CALCONC, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
                spanLength, spanStiffness);
}

void KELVO_CALL CALCOUP(int loadRow,
                        double* loads,
                        double* leftRotation,
                        double* rightRotation,
                        double* leftShear,
                        double* rightShear,
                        double* spanLength,
                        double* spanStiffness) {
    runSpanCase(&kelvo::CALCOUP, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
                spanLength, spanStiffness);
}

void KELVO_CALL CALCLIN(int loadRow,
                        double* loads,
                        double* leftRotation,
                        double* rightRotation,
                        double* leftShear,
                        double* rightShear,
                        double* spanLength,
                        double* spanStiffness) {
    runSpanCase(&kelvo::CALCLIN, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
                spanLength, spanStiffness);
}

// Unlike the four span cases, this one is given the span count, so its views cover the whole beam.
// It takes no shear arrays: a settlement reaches the core with rotations and settlements alone.
void KELVO_CALL CALCDENI(int spanCount,
                         int loadRow,
                         double* loads,
                         double* leftRotation,
                         double* rightRotation,
                         double* spanLength,
                         double* settlement) {
    if (!matrixSpansInRange(spanCount)) {
        return record(Status::spanCountMatrixRange);
    }
    if (loadRow < 0) {
        return record(Status::loadRowNegative);
    }
    if (anyNull(loads, leftRotation, rightRotation, spanLength, settlement)) {
        return record(Status::nullArray);
    }
    const kelvo::LoadRow row = rowOf(loads, loadRow);
    int support = 0;
    // The row's span field carries a support number for this kind of load, so the same reader
    // serves.
    if (const Status status = kelvo::readSpanField(row, support); status != Status::ok) {
        return record(status);
    }
    // Supports run from 0 to spanCount, so the last one is allowed: on 3 spans support 3 is valid
    // and 4 is refused. Without this test the number could point past the end of the views.
    if (support > spanCount) {
        return record(Status::loadSupportRange);
    }
    const std::size_t size = beamSlots(spanCount);
    kelvo::CALCDENI(spanCount, row, view(leftRotation, size), view(rightRotation, size),
                    read(spanLength, size), view(settlement, size));
    record(Status::ok);
}

double KELVO_CALL AV(double x0, double x1, double x2, double x3) {
    // There is nothing to refuse, but the status is still written so that an error from an earlier
    // call is not taken for one of this call. AP does the same.
    record(Status::ok);
    return kelvo::AV(x0, x1, x2, x3);
}

double KELVO_CALL AP(double x0, double x1, double x2, double x3) {
    record(Status::ok);
    return kelvo::AP(x0, x1, x2, x3);
}

// Checks in stages: the load table has to be usable before the kind can be read, and the kind
// decides whether the other arrays matter at all.
void KELVO_CALL CALCROTA(int spanCount,
                         int loadRow,
                         double* loads,
                         double* leftRotation,
                         double* rightRotation,
                         double* leftShear,
                         double* rightShear,
                         double* settlement,
                         double* spanLength,
                         double* spanStiffness) {
    if (loadRow < 0) {
        return record(Status::loadRowNegative);
    }
    if (loads == nullptr) {
        return record(Status::nullArray);
    }
    const kelvo::LoadRow row = rowOf(loads, loadRow);
    int kind = 0;
    // This is the one check here that sees spanCount, and the views below are sized on the
    // strength of it. It also fills in kind, so it has to come before the test on the kind.
    if (const Status status = kelvo::checkDispatch(spanCount, row, kind); status != Status::ok) {
        return record(status);
    }
    // Both ends of the range count as known kinds. Any other kind returns before the null test, so
    // such a row succeeds even with null arrays and leaves them unchanged.
    if (kind < kelvo::kUniform || kind > kelvo::kSettlement) {
        return record(Status::ok);  // a load without effect
    }
    if (anyNull(leftRotation, rightRotation, leftShear, rightShear, settlement, spanLength,
                spanStiffness)) {
        return record(Status::nullArray);
    }
    const std::size_t size = beamSlots(spanCount);
    // Settlements travel apart from the rotations and shears because the accumulator group, the
    // one runSpanCase() also builds, has no place for them.
    kelvo::CALCROTA(spanCount, row,
                    {view(leftRotation, size), view(rightRotation, size), view(leftShear, size),
                     view(rightShear, size)},
                    view(settlement, size), {read(spanLength, size), read(spanStiffness, size)});
    record(Status::ok);
}

// The argument list is part of the calling contract, so the array stays a plain double*.
// cppcheck-suppress constParameter
void KELVO_CALL ROTULES_PLASTIQUES(int hingeMode, double* hingeCoefficients) {
    // The test comes before any write, so a refused call leaves the earlier mode and coefficients
    // in force.
    if (hingeCoefficients == nullptr) {
        return record(Status::hingeCoefficientsNull);
    }
    kelvo::HingeState& state = kelvo::processHingeState();
    state.mode = hingeMode;
    // Copies kSupportSlots values whatever the size of the beam, so the host's array must be that
    // long even for one span. As the values are copied, the host may reuse the array afterwards.
    // They apply to later CALCULS_APPUIS and CALCULS_TRAVEES calls until they are set again.
    for (std::size_t i = 0; i < kelvo::kSupportSlots; ++i) {
        state.coefficients[i] = hingeCoefficients[i];
    }
    record(Status::ok);
}

// The unnamed parameters are not read; they hold their places in the argument list. The checks
// fall into two stages: first what is needed to clear the outputs, then everything else, where a
// refusal can clear them.
void KELVO_CALL CALCULS_APPUIS(int spanCount,
                               int loadCount,
                               int combination,
                               double* threeMomentMatrix,
                               double* loads,
                               double* combinedLeftRotation,
                               double* combinedRightRotation,
                               double* combinedLeftShear,
                               double* combinedRightShear,
                               double* combinedReaction,
                               double* combinedSettlement,
                               double* combinedMomentRhs,
                               double* combinedMoment,
                               double* flexLeft,
                               double* flexCross,
                               double* flexRight,
                               double* spanStiffness,
                               double* spanLength,
                               double* /*modulus*/,
                               double* /*inertia*/,
                               double* supportFlex,
                               double /*endFlexLeft*/,
                               double /*endFlexRight*/) {
    // These first two refusals record a status without clearing: with a bad span count the output
    // sizes are unknown, and with a null output there is an array that cannot be written.
    if (spanCount < 1 || spanCount > kelvo::kMaxSpans) {
        return record(Status::spanCountRange);
    }
    if (anyNull(combinedLeftRotation, combinedRightRotation, combinedLeftShear, combinedRightShear,
                combinedReaction, combinedSettlement, combinedMomentRhs, combinedMoment)) {
        return record(Status::nullArray);
    }
    const std::size_t size = beamSlots(spanCount);
    // Settlement is sixth here, but last in the group that FORM and CALCULS_TRAVEES build. All
    // members are views of doubles, so copying the order from there would compile and mix up the
    // results.
    const kelvo::SupportResults out{
        view(combinedLeftRotation, size), view(combinedRightRotation, size),
        view(combinedLeftShear, size),    view(combinedRightShear, size),
        view(combinedReaction, size),     view(combinedSettlement, size),
        view(combinedMomentRhs, size),    view(combinedMoment, size)};
    // A refused call still clears the outputs, so a host that misses the status reads zeros
    // rather than the results of an earlier beam.
    auto refuse = [&](Status status) {
        kelvo::clearSupportResults(out, spanCount);
        record(status);
    };
    // A null load table is accepted when there are no loads; the other inputs are needed in any
    // case.
    if (anyNull(threeMomentMatrix, flexLeft, flexCross, flexRight, spanStiffness, spanLength,
                supportFlex) ||
        (loadCount > 0 && loads == nullptr)) {
        return refuse(Status::nullArray);
    }
    // Keeps a negative count from reaching the size calculation: -5 gives 0 rows, so the view
    // spans row 0. The unchanged loadCount still goes to checkLoads(), which judges the value the
    // host passed.
    const int rows = loadCount > 0 ? loadCount : 0;
    // A table given with no loads still yields a view of row 0, while a null one yields an empty
    // view.
    const std::span<double> table = loads != nullptr ? loadsView(loads, rows) : std::span<double>{};
    if (const Status status = kelvo::checkLoads(spanCount, loadCount, table);
        status != Status::ok) {
        return refuse(status);
    }
    // The hinge state is used as it stands at this moment, so ROTULES_PLASTIQUES has to be called
    // beforehand for hinges to count.
    kelvo::CALCULS_APPUIS(analysisBeam(spanCount, threeMomentMatrix, flexLeft, flexCross, flexRight,
                                       spanStiffness, spanLength, supportFlex),
                          loadCount, combination, table, out, kelvo::processHingeState());
    record(Status::ok);
}

// A negative result means that no row was found or the call was refused; the recorded status tells
// which. A host should test the sign before using the result as an index.
int KELVO_CALL CLASSE(double category, double value, double* signTable, int column) {
    if (signTable == nullptr) {
        record(Status::nullArray);
        return -1;
    }
    // Columns count from 0, so kSignColumns itself is already out of range.
    if (column < 0 || column >= static_cast<int>(kelvo::kSignColumns)) {
        record(Status::signTableColumn);
        return -1;
    }
    const int row =
        kelvo::CLASSE(category, value, kelvo::SignTable(signTable, kelvo::kSignTableSize), column);
    // The core reports a missing row by a negative number, which is turned into a status here and
    // also returned unchanged.
    record(row < 0 ? Status::signTableRow : Status::ok);
    return row;
}

void KELVO_CALL CALCULS_TRAVEES(int spanCount,
                                int loadCount,
                                int intervalCount,
                                double analysedSpanLength,
                                double abscissa,
                                int analysedSpan,
                                double* threeMomentMatrix,
                                double* loads,
                                double* leftRotation,
                                double* rightRotation,
                                double* leftShear,
                                double* rightShear,
                                double* supportReaction,
                                double* settlement,
                                double* momentRhs,
                                double* supportMoment,
                                double* momentTable,
                                double* shearTable,
                                double* deflectionTable,
                                double* reactionTable,
                                double* flexLeft,
                                double* flexCross,
                                double* flexRight,
                                double* spanStiffness,
                                double* spanLength,
                                double* /*modulus*/,
                                double* /*inertia*/,
                                double* supportFlex,
                                double /*endFlexLeft*/,
                                double /*endFlexRight*/) {
    // The four tables are tested before anything else because each later refusal writes to them.
    if (anyNull(momentTable, shearTable, deflectionTable, reactionTable)) {
        return record(Status::nullArray);
    }
    // Their size is a constant, independent of spans and loads, so the host has to allocate
    // kSignTableSize values for each, however small the beam.
    const kelvo::SpanTables tables{kelvo::SignTable(momentTable, kelvo::kSignTableSize),
                                   kelvo::SignTable(shearTable, kelvo::kSignTableSize),
                                   kelvo::SignTable(deflectionTable, kelvo::kSignTableSize),
                                   kelvo::SignTable(reactionTable, kelvo::kSignTableSize)};
    // The tables have a fixed size, so a refused call can always clear them.
    auto refuse = [&](Status status) {
        // Clears the four tables and nothing more: on a refusal the rotation, shear, reaction and
        // moment arrays keep what the host had in them.
        kelvo::clearSpanTables(tables);
        record(status);
    };
    if (spanCount < 1 || spanCount > kelvo::kMaxSpans) {
        return refuse(Status::spanCountRange);
    }
    // A negative count is refused at this point, so loadsView() below can take loadCount directly,
    // without the clamp that CALCULS_APPUIS uses.
    if (loadCount < 0 || loadCount > kelvo::kMaxLoads) {
        return refuse(Status::loadCountRange);
    }
    const kelvo::SpanRequest request{intervalCount, analysedSpanLength, abscissa, analysedSpan};
    // The request is judged against the span count, so that has to be in range already.
    if (const Status status = kelvo::checkSpanRequest(spanCount, request); status != Status::ok) {
        return refuse(status);
    }
    if (anyNull(threeMomentMatrix, leftRotation, rightRotation, leftShear, rightShear,
                supportReaction, settlement, momentRhs, supportMoment, flexLeft, flexCross,
                flexRight, spanStiffness, spanLength, supportFlex) ||
        (loadCount > 0 && loads == nullptr)) {
        return refuse(Status::nullArray);
    }
    const std::span<double> table =
        loads != nullptr ? loadsView(loads, loadCount) : std::span<double>{};
    // Runs after the null test because it is handed the table, and before the core so that a bad
    // row clears the tables instead of leaving them half filled.
    if (const Status status = kelvo::checkLoads(spanCount, loadCount, table);
        status != Status::ok) {
        return refuse(status);
    }
    const std::size_t size = beamSlots(spanCount);
    // The eight arrays in the second group are writable, so the host's copies serve as the working
    // storage of the analysis and should not be expected to keep their values.
    kelvo::CALCULS_TRAVEES(
        analysisBeam(spanCount, threeMomentMatrix, flexLeft, flexCross, flexRight, spanStiffness,
                     spanLength, supportFlex),
        loadCount, request, table,
        {view(leftRotation, size), view(rightRotation, size), view(leftShear, size),
         view(rightShear, size), view(supportReaction, size), view(momentRhs, size),
         view(supportMoment, size), view(settlement, size)},
        tables, kelvo::processHingeState());
    record(Status::ok);
}

}  // extern "C"

// Takes nothing from the right-hand object: the left one keeps its own state, and assigning an
// object to itself needs no special case.
CKelvo& CKelvo::operator=(const CKelvo& /*other*/) {
    return *this;
}

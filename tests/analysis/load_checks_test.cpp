// Inputs that the analyses refuse before they change anything: each refused call sets its
// status, clears the outputs it would have cleared, and leaves the loads table, the run arrays,
// the plastic-hinge coefficients and everything outside the arrays as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/host_beam.h"
#include "boundary/boundary.h"
#include "common/status.h"

namespace {

using hostbeam::Guarded;
using hostbeam::HostBeam;
using hostbeam::LoadTable;
using hostbeam::Row;
using hostbeam::SpanOut;
using hostbeam::SupportOut;

// NaN makes every ordered comparison false, so a range check that only asks whether a field is too
// small or too large would let it pass.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stands for "pass as many rows as the case lists". It cannot be -1, because LoadCountNegative
// passes -1 as a real count.
constexpr int kRowsAsGiven = -99;

// One input that must be refused. The load count is separate from the rows so that the two can
// disagree, and the defaults of 6 intervals and span 2 are in range for the three-span beam, which
// leaves a single fault per span request. A new field belongs at the end, since the cases are
// filled by position.
struct Refusal {
    std::string name;
    int spanCount;
    std::vector<Row> rows;
    int status;
    const char* messagePart;  // what the message of the code names
    int loadCount = kRowsAsGiven;
    int intervals = 6;
    int span = 2;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// The expected status depends on the fault and on the row, counted from 1 as in the loads table,
// so a fault reported for the wrong row fails the test.
int rowCode(kelvo::RowFault fault, int row) {
    return kelvo::rowFaultCode(fault, row);
}

// DERNIERE_ERREUR gives an int, so the status is cast once here for the comparisons.
constexpr int code(kelvo::Status status) {
    return static_cast<int>(status);
}

// A three-span beam whose support 0 is practically free, so that an accepted call in either
// hinge mode would rewrite hinge coefficients 0 and 1.
HostBeam beamFor(int spanCount) {
    // The arrays need at least one span to be built, so a count of 0 is built as 1. A count of 11
    // is built with its full 12 slots.
    const int built = spanCount < 1 ? 1 : spanCount;
    std::vector<double> lengths(static_cast<std::size_t>(built), 4.0);
    std::vector<double> stiffness(static_cast<std::size_t>(built), 2.0);
    std::vector<double> flex(static_cast<std::size_t>(built) + 1, 0.0);
    // 100 lies above the 99.9 from which the hinge end adjustment acts.
    flex[0] = 100.0;
    HostBeam beam(lengths, stiffness, flex, 0.0, 0.0);
    // The count under test goes in only after construction, so the arrays have real storage even
    // when the count is 0. From here slots() follows the new n, not the size of the arrays.
    beam.n = spanCount;
    return beam;
}

// Kind 1 on span 1 with value 2. The other fields keep the defaults of Row: category 1 and no link
// to a next row.
const Row kFine{1.0, 1.0, 2.0};

// Expects the state that RefusedInput::SetUp puts in place. Since an end adjustment in mode -1
// writes 1, a coefficient still at 0.5 shows that the refusal came before it.
void expectHingeUnchanged() {
    const kelvo::HingeState& state = kelvo::processHingeState();
    EXPECT_EQ(state.mode, -1);
    for (double c : state.coefficients) {
        EXPECT_EQ(c, 0.5);
    }
}

LoadTable tableFor(const Refusal& c) {
    return LoadTable(c.rows);
}
// Resolves the marker to the number of rows: 51 rows give a count of 51, while an explicit -1 goes
// through unchanged.
int countFor(const Refusal& c) {
    return c.loadCount == kRowsAsGiven ? static_cast<int>(c.rows.size()) : c.loadCount;
}

// The hinge state is shared by the whole process. Each test therefore sets a state it can
// recognise and puts back mode 0, or later tests in the same run would compute with these factors.
class RefusedInput : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override {
        hostbeam::setHinge(-1, 0.5);
    }
    void TearDown() override {
        hostbeam::setHinge(0);
    }
};

TEST_P(RefusedInput, SupportAnalysisChangesNothing) {
    const Refusal& c = GetParam();
    HostBeam beam = beamFor(c.spanCount);
    LoadTable loads = tableFor(c);
    // The copy owns its storage, so writes through loads.data() cannot reach it.
    const LoadTable before = loads;
    // A span count of 0 still gives one slot. The fallback serves a count of -1, for which slots()
    // comes to 0.
    const std::size_t slots = beam.slots() > 0 ? beam.slots() : 1;
    // Starting from 5.0 separates an output that was cleared from one that was left alone.
    SupportOut out(slots, 5.0);
    // Called directly because hostbeam::supports passes loads.count(), while a case may give a
    // count that differs from its rows.
    CALCULS_APPUIS(beam.n, countFor(c), 2, beam.matrix.data(), loads.data(),
                   out.leftRotation.data(), out.rightRotation.data(), out.leftShear.data(),
                   out.rightShear.data(), out.reaction.data(), out.settlement.data(),
                   out.momentRhs.data(), out.moment.data(), beam.flexLeft.data(),
                   beam.flexCross.data(), beam.flexRight.data(), beam.spanStiffness.data(),
                   beam.spanLength.data(), beam.modulus.data(), beam.inertia.data(),
                   beam.supportFlex.data(), 0.0, 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), c.status);
    // The message must name the place as well as the code: "loads row 2: loadKind" holds both the
    // row and the field.
    EXPECT_NE(std::string(MESSAGE_ERREUR(c.status)).find(c.messagePart), std::string::npos)
        << MESSAGE_ERREUR(c.status);
    // Compared by bits because row 0 holds NaN, which never equals itself. An accepted call
    // truncates loadSpan in the table, so this also shows that no such write came before the
    // refusal.
    EXPECT_TRUE(loads.raw().sameBits(before.raw()));
    expectHingeUnchanged();
    EXPECT_TRUE(out.guardsIntact());
    // With a span count in range the outputs are cleared; otherwise their size is unknown and
    // they are left alone.
    const bool cleared = c.spanCount >= 1 && c.spanCount <= 10;
    for (Guarded* g : out.all()) {
        for (std::size_t i = 0; i < g->size(); ++i) {
            EXPECT_EQ((*g)[i], cleared ? 0.0 : 5.0) << i;
        }
    }
}

// Shared by the cases common to both analyses and by those of the span analysis alone. Unlike the
// support outputs, the sign tables must be cleared even for a span count of 0 or 11, because their
// size of 78 does not depend on it. The run arrays must keep their contents.
void expectSpanAnalysisRefused(const Refusal& c) {
    HostBeam beam = beamFor(c.spanCount);
    LoadTable loads = tableFor(c);
    const LoadTable before = loads;
    const std::size_t slots = beam.slots() > 0 ? beam.slots() : 1;
    SpanOut out(slots, 5.0);
    // The fill value given to SpanOut reaches only the four sign tables; the run arrays start at
    // 0. They are set to 5.0 here, as otherwise clearing them would go unnoticed.
    for (Guarded* g : {&out.leftRotation, &out.rightRotation, &out.leftShear, &out.rightShear,
                       &out.supportReaction, &out.settlement, &out.momentRhs, &out.supportMoment}) {
        g->fill(5.0);
    }
    // Taken after the fill and before the call, so it holds the 5.0 that the run arrays must still
    // have.
    const SpanOut runBefore = out;
    // Called directly so that the count can differ from the rows. The analysed length 4.0 is the
    // real span length and 1.0 lies inside it, so neither adds a second fault.
    CALCULS_TRAVEES(beam.n, countFor(c), c.intervals, 4.0, 1.0, c.span, beam.matrix.data(),
                    loads.data(), out.leftRotation.data(), out.rightRotation.data(),
                    out.leftShear.data(), out.rightShear.data(), out.supportReaction.data(),
                    out.settlement.data(), out.momentRhs.data(), out.supportMoment.data(),
                    out.moment.data(), out.shear.data(), out.deflection.data(), out.reaction.data(),
                    beam.flexLeft.data(), beam.flexCross.data(), beam.flexRight.data(),
                    beam.spanStiffness.data(), beam.spanLength.data(), beam.modulus.data(),
                    beam.inertia.data(), beam.supportFlex.data(), 0.0, 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), c.status);
    EXPECT_NE(std::string(MESSAGE_ERREUR(c.status)).find(c.messagePart), std::string::npos)
        << MESSAGE_ERREUR(c.status);
    EXPECT_TRUE(loads.raw().sameBits(before.raw()));
    expectHingeUnchanged();
    EXPECT_TRUE(out.guardsIntact());
    for (Guarded* g : out.tables()) {
        for (std::size_t e = 0; e < g->size(); ++e) {
            EXPECT_EQ((*g)[e], 0.0) << e;
        }
    }
    // The bit comparison covers the guards as well as the elements.
    EXPECT_TRUE(out.leftRotation.sameBits(runBefore.leftRotation));
    EXPECT_TRUE(out.leftShear.sameBits(runBefore.leftShear));
    EXPECT_TRUE(out.supportMoment.sameBits(runBefore.supportMoment));
    EXPECT_TRUE(out.settlement.sameBits(runBefore.settlement));
}

// Runs the same refusals as the support analysis, so both entry points must give the same status
// for the same loads.
TEST_P(RefusedInput, SpanAnalysisChangesNothing) {
    expectSpanAnalysisRefused(GetParam());
}

// Arguments of the span analysis alone.
class RefusedSpanRequest : public RefusedInput {};

// The support analysis takes neither an interval count nor an analysed span, so these cases need
// their own suite. TEST_P ties a test to the fixture it names, so instantiating this derived
// fixture does not run the support test on them.
TEST_P(RefusedSpanRequest, SpanAnalysisChangesNothing) {
    expectSpanAnalysisRefused(GetParam());
}

using kelvo::RowFault;
using kelvo::Status;

// Row builders: a fine load with one field changed.
Row withKind(double kind) {
    Row r = kFine;
    r.kind = kind;
    return r;
}
// Value 3 at position 1 lies inside the 4.0 long spans of beamFor. A next of 0 means no link, so
// the row ends its group.
Row load(double kind, double span, double next = 0.0) {
    Row r = kFine;
    r.kind = kind;
    r.span = span;
    r.value = 3.0;
    r.position = 1.0;
    r.next = next;
    return r;
}

// A link fault is reported at the row that holds the link. In SecondGroupJoinsARowAlreadyRun, row
// 1 runs on to row 3, then row 2 names row 3 again and is refused. A next of 0.5 is not zero, so
// it counts as a link, but it truncates to row 0 and is out of range. Span 0 is refused for kind
// 1.5: only a kind of exactly 1 may have it. FieldsAreCheckedBeforeLinks expects the bad span of
// row 3, although row 1 already links to itself.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    RefusedInput,
    ::testing::Values(
        Refusal{"SpanCountZero", 0, {kFine}, code(Status::spanCountRange), "spanCount"},
        Refusal{"SpanCountEleven", 11, {kFine}, code(Status::spanCountRange), "spanCount"},
        Refusal{"LoadCountNegative", 3, {kFine}, code(Status::loadCountRange), "loadCount", -1},
        Refusal{"LoadCountFiftyOne", 3, std::vector<Row>(51, kFine), code(Status::loadCountRange),
                "loadCount"},
        Refusal{"KindNotANumber",
                3,
                {kFine, withKind(kNaN)},
                rowCode(RowFault::kindNotWhole, 2),
                "loads row 2: loadKind"},
        Refusal{"KindTooLargeForAnInteger",
                3,
                {withKind(3e9)},
                rowCode(RowFault::kindNotWhole, 1),
                "loads row 1: loadKind"},
        Refusal{"SpanNotANumber",
                3,
                {load(2.0, kNaN)},
                rowCode(RowFault::spanNotWhole, 1),
                "loads row 1: loadSpan"},
        Refusal{"InfiniteSpanOfALoadWithoutEffect",
                3,
                {kFine, kFine, load(7.0, kInf)},
                rowCode(RowFault::spanNotWhole, 3),
                "loads row 3: loadSpan"},
        Refusal{"SpanBeyondTheBeam",
                3,
                {load(2.0, 4.0)},
                rowCode(RowFault::spanRange, 1),
                "loads row 1: loadSpan"},
        Refusal{"SpanZeroOfAForce",
                3,
                {kFine, load(2.0, 0.0)},
                rowCode(RowFault::spanRange, 2),
                "loads row 2: loadSpan"},
        Refusal{"SpanZeroOfAKindThatIsNotExactlyOne",
                3,
                {load(1.5, 0.0)},
                rowCode(RowFault::spanRange, 1),
                "loads row 1: loadSpan"},
        Refusal{"NegativeSpanOfALinearLoad",
                3,
                {load(4.0, -1.0)},
                rowCode(RowFault::spanRange, 1),
                "loads row 1: loadSpan"},
        Refusal{"SettlementBeyondTheLastSupport",
                3,
                {load(5.0, 4.0)},
                rowCode(RowFault::supportRange, 1),
                "loads row 1: loadSpan of a settlement"},
        Refusal{"SettlementOfSupportMinusOne",
                3,
                {kFine, load(5.0, -1.0)},
                rowCode(RowFault::supportRange, 2),
                "loads row 2: loadSpan of a settlement"},
        Refusal{"NextNotANumber",
                3,
                {load(2.0, 1.0, kNaN)},
                rowCode(RowFault::nextNotWhole, 1),
                "loads row 1: loadNext"},
        Refusal{"NextBeyondTheTable",
                3,
                {load(2.0, 1.0, 3.0), kFine},
                rowCode(RowFault::nextRange, 1),
                "loads row 1: loadNext"},
        Refusal{"NextNegative",
                3,
                {kFine, load(2.0, 1.0, -1.0)},
                rowCode(RowFault::nextRange, 2),
                "loads row 2: loadNext"},
        Refusal{"NextHalfWouldNameRowZero",
                3,
                {load(2.0, 1.0, 0.5), kFine},
                rowCode(RowFault::nextRange, 1),
                "loads row 1: loadNext"},
        Refusal{"NextToItself",
                3,
                {load(2.0, 1.0, 1.0)},
                rowCode(RowFault::nextAlreadyRun, 1),
                "loads row 1: loadNext"},
        Refusal{"CircleOfTwo",
                3,
                {load(2.0, 1.0, 2.0), load(2.0, 2.0, 1.0)},
                rowCode(RowFault::nextAlreadyRun, 2),
                "loads row 2: loadNext"},
        Refusal{"SecondGroupJoinsARowAlreadyRun",
                3,
                {load(2.0, 1.0, 3.0), load(2.0, 2.0, 3.0), load(2.0, 3.0)},
                rowCode(RowFault::nextAlreadyRun, 2),
                "loads row 2: loadNext"},
        Refusal{"FieldsAreCheckedBeforeLinks",
                3,
                {load(2.0, 1.0, 1.0), kFine, load(2.0, 9.0)},
                rowCode(RowFault::spanRange, 3),
                "loads row 3"}),
    [](const auto& p) { return p.param.name; });

// The load count comes before the interval count in Refusal, so its marker has to be written out
// to reach the later fields. Both ranges are tried on each side: 13 and -1 intervals, spans 0 and
// 4 of a three-span beam.
INSTANTIATE_TEST_SUITE_P(Cases,
                         RefusedSpanRequest,
                         ::testing::Values(Refusal{"IntervalCountThirteen",
                                                   3,
                                                   {kFine},
                                                   code(Status::intervalCountRange),
                                                   "intervalCount",
                                                   kRowsAsGiven,
                                                   13,
                                                   2},
                                           Refusal{"IntervalCountNegative",
                                                   3,
                                                   {kFine},
                                                   code(Status::intervalCountRange),
                                                   "intervalCount",
                                                   kRowsAsGiven,
                                                   -1,
                                                   2},
                                           Refusal{"AnalysedSpanZero",
                                                   3,
                                                   {kFine},
                                                   code(Status::analysedSpanRange),
                                                   "analysedSpan",
                                                   kRowsAsGiven,
                                                   6,
                                                   0},
                                           Refusal{"AnalysedSpanBeyondTheBeam",
                                                   3,
                                                   {kFine},
                                                   code(Status::analysedSpanRange),
                                                   "analysedSpan",
                                                   kRowsAsGiven,
                                                   6,
                                                   4}),
                         [](const auto& p) { return p.param.name; });

// Loads that the analyses accept as they stand.
TEST(AcceptedInput, LoadsWithoutEffectOddCategoriesAndTruncatedSupports) {
    // These tests have no fixture to set the hinge state. Mode 0 also keeps the free support 0 of
    // beamFor from triggering an end adjustment.
    hostbeam::setHinge(0);
    HostBeam beam = beamFor(3);
    // A kind without case on any span, a category of neither kind, a settlement of support
    // -0.5 (support 0 once truncated), and a group whose link passes rows already run.
    LoadTable loads{load(9.0, 99.0),
                    Row{2.0, 2.0, 4.0, 1.0, 0, 0, 5.0},
                    load(5.0, -0.5),
                    load(2.0, 1.0, 5.0),
                    load(3.0, 2.0, 6.0),
                    load(2.0, 3.0, 0.0),
                    Row{1.0, 0.0, 1.0, 0, 0, 0, 2.0, 0.0}};
    SupportOut out(beam.slots());
    EXPECT_EQ(hostbeam::supports(beam, loads, 2, out), 0);
    SpanOut spans(beam.slots());
    // Runs on the table the first analysis has already changed; truncating a whole number again
    // alters nothing.
    EXPECT_EQ(hostbeam::spanTables(beam, loads, 12, 2, spans), 0);
    // The settlement's -0.5 has been truncated towards zero and written back, so it names support
    // 0 instead of falling below the range.
    EXPECT_EQ(loads.at(3, hostbeam::fSpan), 0.0);
    // Kind 9 has no case, so its span 99 is neither refused on a three-span beam nor changed.
    EXPECT_EQ(loads.at(1, hostbeam::fSpan), 99.0);
}

TEST(AcceptedInput, AnAnalysisChangesOnlyLoadSpanAndItsOutputs) {
    hostbeam::setHinge(0);
    HostBeam beam({4.0, 6.0, 5.0}, {2.0, 3.0, 1.5}, {0.0, 0.02, 0.0, 0.01}, 0.0, 0.5);
    // Two spans are fractional (2.7 and 3.2) to make the truncation visible. The tags, and the 9.0
    // in the settlement's remaining fields, would show a stray write. Row 2 links to row 3, so a
    // group is covered too.
    LoadTable loads{Row{1.0, 0.0, 3.0, 0, 0, 0, 1.0, 0.0, 17.0},
                    Row{2.0, 2.7, 4.0, 1.0, 0, 0, 2.0, 3.0, -1.0},
                    Row{4.0, 3.2, 1.0, 0.5, 2.0, 3.0, 2.0, 0.0, 5.5},
                    Row{5.0, 1.0, 0.01, 9.0, 9.0, 9.0, 1.0, 0.0, 0.0}};
    // Both copies are taken before the first analysis, so the checks after the second one still
    // compare with what the caller passed in.
    const LoadTable before = loads;
    const HostBeam beamBefore = beam;
    // Used after each analysis, because either one could write to the shared inputs.
    auto expectInputsKept = [&] {
        // The pairs hold pointers, so the loop looks at the live arrays without copying them.
        for (const auto& [now, then] : {std::pair{&beam.spanLength, &beamBefore.spanLength},
                                        std::pair{&beam.modulus, &beamBefore.modulus},
                                        std::pair{&beam.inertia, &beamBefore.inertia},
                                        std::pair{&beam.supportFlex, &beamBefore.supportFlex},
                                        std::pair{&beam.flexLeft, &beamBefore.flexLeft},
                                        std::pair{&beam.flexCross, &beamBefore.flexCross},
                                        std::pair{&beam.flexRight, &beamBefore.flexRight},
                                        std::pair{&beam.spanStiffness, &beamBefore.spanStiffness},
                                        std::pair{&beam.matrix, &beamBefore.matrix}}) {
            // Element 0 of the length, modulus and inertia arrays is NaN, so an ordinary
            // comparison would fail even on unchanged data.
            EXPECT_TRUE(now->sameBits(*then));
        }
        // Every field but loadSpan, row 0 (NaN) and the guards are as they were.
        for (std::size_t r = 0; r <= 4; ++r) {
            for (std::size_t f = 0; f < 9; ++f) {
                // loadSpan is skipped in rows 1 to 4 only; in row 0 it must be unchanged like the
                // other fields.
                if (r == 0 || f != hostbeam::fSpan) {
                    const double now = loads.at(r, static_cast<hostbeam::Field>(f));
                    const double then = before.at(r, static_cast<hostbeam::Field>(f));
                    EXPECT_TRUE(std::memcmp(&now, &then, sizeof now) == 0) << r << " " << f;
                }
            }
        }
        EXPECT_TRUE(loads.raw().guardsIntact());
        // Whole spans stay as they are, including the 0 of the kind 1 load. 2.7 becomes 2 and 3.2
        // becomes 3: truncated, not rounded.
        EXPECT_EQ(loads.at(1, hostbeam::fSpan), 0.0);
        EXPECT_EQ(loads.at(2, hostbeam::fSpan), 2.0);
        EXPECT_EQ(loads.at(3, hostbeam::fSpan), 3.0);
        EXPECT_EQ(loads.at(4, hostbeam::fSpan), 1.0);
    };
    SupportOut out(beam.slots());
    EXPECT_EQ(hostbeam::supports(beam, loads, 0, out), 0);
    expectInputsKept();
    SpanOut spans(beam.slots());
    EXPECT_EQ(hostbeam::spanTables(beam, loads, 12, 2, spans), 0);
    expectInputsKept();
    EXPECT_TRUE(spans.guardsIntact());
}

TEST(AcceptedInput, NoLoadsNeedNoTable) {
    HostBeam beam = beamFor(2);
    SupportOut out(beam.slots(), 5.0);
    // With a load count of 0 the null loads pointer is accepted. The modulus and inertia arrays
    // are null as well, and the support analysis still gives status 0.
    CALCULS_APPUIS(beam.n, 0, 1, beam.matrix.data(), nullptr, out.leftRotation.data(),
                   out.rightRotation.data(), out.leftShear.data(), out.rightShear.data(),
                   out.reaction.data(), out.settlement.data(), out.momentRhs.data(),
                   out.moment.data(), beam.flexLeft.data(), beam.flexCross.data(),
                   beam.flexRight.data(), beam.spanStiffness.data(), beam.spanLength.data(),
                   nullptr, nullptr, beam.supportFlex.data(), 0.0, 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), 0);
    for (Guarded* g : out.all()) {
        for (std::size_t i = 0; i < g->size(); ++i) {
            // The outputs started at 5.0, so zeros here were written by the call: an unloaded beam
            // has no reactions, moments or movements.
            EXPECT_EQ((*g)[i], 0.0);
        }
    }
}

TEST(RefusedPointers, NullArraysAreRefusedAndTheHingeStateKept) {
    // Mode -2 with -7 everywhere differs from the mode requested next and from the loaded state,
    // so a partial update or a reset would both show.
    hostbeam::setHinge(-2, -7.0);
    ROTULES_PLASTIQUES(-1, nullptr);
    EXPECT_EQ(DERNIERE_ERREUR(), code(Status::hingeCoefficientsNull));
    // The refused call asked for mode -1, so the mode must not be stored before the pointer is
    // checked.
    EXPECT_EQ(kelvo::processHingeState().mode, -2);
    EXPECT_EQ(kelvo::processHingeState().coefficients[10], -7.0);

    HostBeam beam = beamFor(2);
    LoadTable loads{kFine};
    SupportOut out(beam.slots(), 5.0);
    // Differs in substance from the accepted call of NoLoadsNeedNoTable by its load count of 1, so
    // the null loads table is what is refused, not the null modulus or inertia.
    CALCULS_APPUIS(beam.n, 1, 1, beam.matrix.data(), nullptr, out.leftRotation.data(),
                   out.rightRotation.data(), out.leftShear.data(), out.rightShear.data(),
                   out.reaction.data(), out.settlement.data(), out.momentRhs.data(),
                   out.moment.data(), beam.flexLeft.data(), beam.flexCross.data(),
                   beam.flexRight.data(), beam.spanStiffness.data(), beam.spanLength.data(),
                   nullptr, nullptr, beam.supportFlex.data(), 0.0, 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), code(Status::nullArray));
    // The refusal still clears the outputs, which began at 5.0.
    EXPECT_EQ(out.moment[0], 0.0);

    SpanOut spans(beam.slots(), 5.0);
    // Here the loads are present and the matrix is the null array that must be refused.
    CALCULS_TRAVEES(beam.n, 1, 4, 4.0, 0.0, 1, nullptr, loads.data(), spans.leftRotation.data(),
                    spans.rightRotation.data(), spans.leftShear.data(), spans.rightShear.data(),
                    spans.supportReaction.data(), spans.settlement.data(), spans.momentRhs.data(),
                    spans.supportMoment.data(), spans.moment.data(), spans.shear.data(),
                    spans.deflection.data(), spans.reaction.data(), beam.flexLeft.data(),
                    beam.flexCross.data(), beam.flexRight.data(), beam.spanStiffness.data(),
                    beam.spanLength.data(), nullptr, nullptr, beam.supportFlex.data(), 0.0, 0.0);
    EXPECT_EQ(DERNIERE_ERREUR(), code(Status::nullArray));
    EXPECT_EQ(spans.moment[0], 0.0);
    // Support 0 is practically free, so in mode -2 an end adjustment would have put -100000 here.
    // The -7 shows that both calls were refused before that step.
    EXPECT_EQ(kelvo::processHingeState().coefficients[0], -7.0);
    // No fixture restores the process-wide state, so the test does it before later tests run.
    hostbeam::setHinge(0);
}

}  // namespace

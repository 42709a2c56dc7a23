// CLASSE: the row a contribution goes to by category and sign, the one element it adds into,
// and the calls that would fall outside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "analysis/host_beam.h"
#include "common/status.h"

namespace {

using hostbeam::Guarded;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPrior = 1.5;  // what every element holds before the call

// One call and its outcome. The row doubles as the expected return value of CLASSE, and status is
// what DERNIERE_ERREUR must give straight after that call.
struct ClassCase {
    std::string name;
    double category;
    double value;
    int column;
    int row;  // -1: refused, nothing written
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

class Classify : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classify, AddsIntoOneElementOfTheChosenRow) {
    const ClassCase& c = GetParam();
    // The prior value tells adding from overwriting: -3.5 added to 1.5 must leave -2.0, where a
    // plain store would leave -3.5.
    Guarded table(hostbeam::kTableSize, kPrior);
    const Guarded before = table;
    EXPECT_EQ(CLASSE(c.category, c.value, table.data(), c.column), c.row);
    EXPECT_EQ(DERNIERE_ERREUR(), c.status);
    EXPECT_TRUE(table.guardsIntact());
    for (std::size_t e = 0; e < hostbeam::kTableSize; ++e) {
        // Row 2, column 25 is element 2 * 26 + 25 = 77. The row is tested before the cast because
        // a negative index would become a huge std::size_t. With row -1 no element is the target,
        // so the whole table must keep its contents.
        const bool target = c.row >= 0 && e == static_cast<std::size_t>(c.row * 26 + c.column);
        if (!target) {
            const double now = table[e];
            const double then = before[e];
            EXPECT_TRUE(std::memcmp(&now, &then, sizeof(double)) == 0) << e;
        } else if (std::isnan(c.value)) {
            // NaN is unequal to itself, so 1.5 + NaN cannot be checked with EXPECT_EQ.
            EXPECT_TRUE(std::isnan(table[e]));
        } else {
            EXPECT_EQ(table[e], c.value + kPrior);
        }
    }
}

constexpr int ok = 0;
constexpr int badRow = static_cast<int>(kelvo::Status::signTableRow);
constexpr int badColumn = static_cast<int>(kelvo::Status::signTableColumn);

// The expected rows follow 1 + sign * (category - 1), truncated toward zero, where a value of zero
// or NaN counts as sign 0. Category 2.5 with -1.0 gives 1 - 1.5 = -0.5, hence row 0; category 3
// gives 3 or -1, both outside rows 0 to 2. Infinite values are refused even with a valid category.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    Classify,
    ::testing::Values(ClassCase{"VariableNegativeToRowZero", 2.0, -3.5, 4, 0, ok},
                      ClassCase{"VariablePositiveToRowTwoLastColumn", 2.0, 4.0, 25, 2, ok},
                      ClassCase{"PermanentNegativeToRowOne", 1.0, -2.0, 0, 1, ok},
                      ClassCase{"PermanentPositiveToRowOne", 1.0, 7.0, 13, 1, ok},
                      ClassCase{"VariableZeroToRowOne", 2.0, 0.0, 3, 1, ok},
                      ClassCase{"NegativeZeroToRowOne", 2.0, -0.0, 3, 1, ok},
                      ClassCase{"NotANumberToRowOne", 2.0, kNaN, 9, 1, ok},
                      ClassCase{"CategoryZeroPositiveToRowZero", 0.0, 2.0, 1, 0, ok},
                      ClassCase{"CategoryZeroNegativeToRowTwo", 0.0, -2.0, 1, 2, ok},
                      ClassCase{"CategoryTwoPointFiveNegativeTruncatesToZero", 2.5, -1.0, 2, 0, ok},
                      ClassCase{"CategoryTwoPointSevenPositiveToRowTwo", 2.7, 1.0, 2, 2, ok},
                      ClassCase{"TinyValueStillByItsSign", 2.0, -5e-324, 6, 0, ok},
                      ClassCase{"CategoryThreeIsOutside", 3.0, 1.0, 0, -1, badRow},
                      ClassCase{"CategoryMinusOneNegativeIsOutside", -1.0, -1.0, 0, -1, badRow},
                      ClassCase{"CategoryMinusOnePositiveIsOutside", -1.0, 1.0, 0, -1, badRow},
                      ClassCase{"CategoryThreeNegativeIsOutside", 3.0, -1.0, 0, -1, badRow},
                      ClassCase{"InfiniteValueIsOutside", 2.0, kInf, 0, -1, badRow},
                      ClassCase{"NegativeInfiniteValueIsOutside", 1.0, -kInf, 0, -1, badRow},
                      ClassCase{"CategoryNotANumberIsOutside", kNaN, 1.0, 0, -1, badRow},
                      ClassCase{"ColumnTwentySixIsOutside", 2.0, 1.0, 26, -1, badColumn},
                      ClassCase{"NegativeColumnIsOutside", 1.0, 0.0, -1, -1, badColumn}),
    [](const auto& p) { return p.param.name; });

// If both signs shared one element it would hold 3 - 5 = -2; the two exact values and the zero
// between them show that neither call touched the other's row.
TEST(Classify, OppositeSignsOnOneColumnStayApart) {
    Guarded table(hostbeam::kTableSize);
    EXPECT_EQ(CLASSE(2.0, 3.0, table.data(), 7), 2);
    EXPECT_EQ(CLASSE(2.0, -5.0, table.data(), 7), 0);
    EXPECT_EQ(hostbeam::cell(table, 2, 7), 3.0);
    EXPECT_EQ(hostbeam::cell(table, 0, 7), -5.0);
    EXPECT_EQ(hostbeam::cell(table, 1, 7), 0.0);
}

// Category, value and column are all valid here, so the null table is the one ground for refusal.
TEST(Classify, NullTableIsRefused) {
    EXPECT_EQ(CLASSE(1.0, 1.0, nullptr, 0), -1);
    EXPECT_EQ(DERNIERE_ERREUR(), static_cast<int>(kelvo::Status::nullArray));
}

}  // namespace

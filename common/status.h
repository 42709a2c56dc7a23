// Status codes shared by every subsystem. A function that refuses its input returns one of these
// before it reads or writes anything outside the ranges its arguments promise; the boundary keeps
// the last one per thread. Codes are stable: hosts compare them.
#pragma once

namespace kelvo {

enum class Status : int {
    ok = 0,
    nullArray = 1,
    matrixOrderNegative = 2,
    matrixOrderBelowTwo = 3,
    spanCountMatrixRange = 4,
    spanCountRange = 5,
    loadCountRange = 6,
    intervalCountRange = 7,
    analysedSpanRange = 8,
    loadRowNegative = 9,
    loadKindNotWhole = 10,
    loadSpanNotWhole = 11,
    loadSpanNegative = 12,
    loadSpanRange = 13,
    loadSupportRange = 14,
    singularMatrix = 15,
    signTableRow = 16,
    signTableColumn = 17,
    hingeCoefficientsNull = 18,
};

// Largest span count of the matrix operations: the order n+1 squared must fit a 32-bit integer.
constexpr int kMaxMatrixSpans = 46339;

// Faults of one row of a loads table that an analysis finds before it runs: the code is
// rowFaultBase + 100 * fault + row, so the message can name the row.
enum class RowFault : int {
    kindNotWhole = 0,
    spanNotWhole = 1,
    spanRange = 2,
    supportRange = 3,
    nextNotWhole = 4,
    nextRange = 5,
    nextAlreadyRun = 6,
};
constexpr int kRowFaultBase = 1000;
constexpr int kRowFaultCount = 7;
constexpr int kMaxReportedRow = 50;

constexpr int rowFaultCode(RowFault fault, int row) {
    return kRowFaultBase + 100 * static_cast<int>(fault) + row;
}

// The message of a code; a constant string, never null.
const char* statusMessage(int code);

}  // namespace kelvo

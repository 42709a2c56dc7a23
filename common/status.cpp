/*
 * Maps integer status codes to constant text. Fixed codes are answered by a switch; codes from
 * kRowFaultBase upward are split into a fault and a row, which index a table of prebuilt
 * sentences. A code that fits neither scheme gets a fallback text, so the caller receives a usable
 * string for whatever integer it passes.
 */
#include "common/status.h"

#include <array>
#include <string>

namespace kelvo {
namespace {

const char* plainMessage(int code) {
    // Status has int as its fixed underlying type, so casting an arbitrary int is well defined. A
    // value without a case leaves the switch and yields nullptr, which tells statusMessage to try
    // the row codes.
    switch (static_cast<Status>(code)) {
        case Status::ok:
            return "no error";
        case Status::nullArray:
            return "an array argument that the call reads or writes is a null pointer";
        case Status::matrixOrderNegative:
            return "matrixOrder must not be negative";
        case Status::matrixOrderBelowTwo:
            return "matrixOrder must be between 2 and 46340 (one more than the number of spans)";
        case Status::spanCountMatrixRange:
            return "spanCount must be between 1 and 46339";
        case Status::spanCountRange:
            return "spanCount must be between 1 and 10";
        case Status::loadCountRange:
            return "loadCount must be between 0 and 50";
        case Status::intervalCountRange:
            return "intervalCount must be between 0 and 12";
        case Status::analysedSpanRange:
            return "analysedSpan must be between 1 and spanCount";
        case Status::loadRowNegative:
            return "loadRow must not be negative";
        case Status::loadKindNotWhole:
            return "loadKind must be a number that fits a 32-bit integer";
        case Status::loadSpanNotWhole:
            return "loadSpan must be a number that fits a 32-bit integer";
        case Status::loadSpanNegative:
            return "loadSpan must not be negative";
        case Status::loadSpanRange:
            return "loadSpan of a load on a span must be between 1 and spanCount";
        case Status::loadSupportRange:
            return "loadSpan of a settlement must name a support between 0 and spanCount";
        case Status::singularMatrix:
            return "the three-moment matrix is singular (a pivot below 1e-20): check the span "
                   "lengths, stiffnesses and flexibilities";
        case Status::signTableRow:
            return "category and value must choose a row 0 to 2 of the sign table (category "
                   "between -1 and 3 exclusive, value finite)";
        case Status::signTableColumn:
            return "column must be between 0 and 25";
        case Status::hingeCoefficientsNull:
            return "hingeCoefficients must point to 11 doubles";
    }
    return nullptr;
}

// Indexed by the numeric value of RowFault, so the entries must keep the order of that enum. The
// array would still compile with too few entries, leaving null pointers that rowMessages would
// then append to a string.
constexpr std::array<const char*, kRowFaultCount> kRowRules = {
    "loadKind must be a number that fits a 32-bit integer",
    "loadSpan must be a number that fits a 32-bit integer",
    "loadSpan must name a span between 1 and spanCount (or be 0 on a uniform load of kind "
    "exactly 1, which loads every span)",
    "loadSpan of a settlement must name a support between 0 and spanCount",
    "loadNext must be a number that fits a 32-bit integer",
    "loadNext must be 0 or a row number between 1 and loadCount",
    "loadNext names a row that has already run: a circle of links or a group left open",
};

// Built once, on first use (thread-safe static initialisation), so every message stays a
// constant string for the life of the library.
constexpr std::size_t kRowMessageCount =
    static_cast<std::size_t>(kRowFaultCount) * static_cast<std::size_t>(kMaxReportedRow);

const std::array<std::string, kRowMessageCount>& rowMessages() {
    static const auto messages = [] {
        std::array<std::string, kRowMessageCount> built;
        for (int fault = 0; fault < kRowFaultCount; ++fault) {
            for (int row = 1; row <= kMaxReportedRow; ++row) {
                // Rows count from 1, hence the -1: fault 2, row 7 lands at 2 * 50 + 7 - 1 = 106.
                // statusMessage must use the same formula.
                built[static_cast<std::size_t>(fault * kMaxReportedRow + row - 1)] =
                    "loads row " + std::to_string(row) + ": " +
                    kRowRules[static_cast<std::size_t>(fault)];
            }
        }
        return built;
    }();
    return messages;
}

}  // namespace

const char* statusMessage(int code) {
    if (const char* plain = plainMessage(code)) {
        return plain;
    }
    // Excludes smaller and negative codes first, so the offset cannot overflow or be negative. For
    // example, 1207 gives offset 207, fault 2 and row 7.
    if (code >= kRowFaultBase) {
        const int offset = code - kRowFaultBase;
        const int fault = offset / 100;
        const int row = offset % 100;
        // The encoding has gaps that must be refused before indexing: 1000 means row 0 and would
        // give index -1, 1051 means row 51 and would pick the text of fault 1, row 1, and 1701
        // means fault 7, past the table.
        if (fault < kRowFaultCount && row >= 1 && row <= kMaxReportedRow) {
            return rowMessages()[static_cast<std::size_t>(fault * kMaxReportedRow + row - 1)]
                .c_str();
        }
    }
    return "unknown status code";
}

}  // namespace kelvo

// CLASSE on random categories, values and columns, together with the small exports that take no
// arrays: DERNIERE_ERREUR, MESSAGE_ERREUR on any code, and the copy assignment of CKelvo.
//
// Input: column byte (or a raw int), category, value, null byte, the table's 78 starting
// values, then a code for MESSAGE_ERREUR.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

namespace {

using kelvo::fuzz::Doubles;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::require;
using kelvo::fuzz::sameBits;

constexpr std::size_t kColumns = 26;
constexpr std::size_t kTableSize = 3 * kColumns;

int readColumn(FuzzInput& in) {
    const std::uint8_t b = in.byte();
    if (b < 200) {
        return static_cast<int>(b % 32) - 3;  // -3..28: the edges of 0..25
    }
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits = (bits << 8U) | in.byte();
    }
    int column = 0;
    std::memcpy(&column, &bits, sizeof column);
    return column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int column = readColumn(in);
    const double category = in.value();
    const double value = in.value();
    const bool nullTable = in.byte() >= 250;

    Doubles table(kTableSize);
    const bool plainStart = in.flag();
    for (std::size_t e = 0; e < kTableSize; ++e) {
        table[e] = plainStart ? 0.0 : in.value();
    }
    Doubles before(kTableSize);
    std::memcpy(before.data(), table.data(), kTableSize * sizeof(double));

    kelvo::fuzz::primeStatus();
    const int row = CLASSE(category, value, nullTable ? nullptr : table.data(), column);
    const int status = kelvo::fuzz::finishCall();
    const bool columnInTable = column >= 0 && column < static_cast<int>(kColumns);

    if (nullTable) {
        require(row == -1 && status == 1, "a null table is refused");
    } else if (!columnInTable) {
        require(row == -1 && status == 17, "a column outside 0..25 is refused");
    } else if (row == -1) {
        require(status == 16, "a row outside the table is reported");
    } else {
        require(status == 0 && row >= 0 && row <= 2, "CLASSE returns a row of the table");
    }
    if (row == -1) {
        for (std::size_t e = 0; e < kTableSize; ++e) {
            require(sameBits(table[e], before[e]), "a refused CLASSE writes nothing");
        }
    } else {
        const auto target =
            static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column);
        for (std::size_t e = 0; e < kTableSize; ++e) {
            if (e != target) {
                require(sameBits(table[e], before[e]), "CLASSE writes only its element");
            }
        }
        // The sum itself, bit for bit (of two NaNs either may come out).
        const double sum = value + before[target];
        require(sameBits(table[target], sum) || (std::isnan(table[target]) && std::isnan(sum)),
                "CLASSE adds the value");
        // The two categories the analyses use classify by sign alone.
        const bool zeroOrNaN = value == 0.0 || value != value;
        if (category == 1.0 || zeroOrNaN) {
            require(row == 1, "permanent and zero contributions go to row 1");
        } else if (category == 2.0) {
            require(row == (value > 0.0 ? 2 : 0), "variable contributions go by their sign");
        }
    }
    if (columnInTable && !nullTable && (category == 1.0 || category == 2.0) &&
        std::isfinite(value)) {
        require(row != -1, "categories 1 and 2 with a finite value always have a row");
    }

    // MESSAGE_ERREUR: a message for every code, known or not; the status is untouched.
    std::int32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        code = static_cast<std::int32_t>(static_cast<std::uint32_t>(code) << 8U) | in.byte();
    }
    const char* message = MESSAGE_ERREUR(code);
    require(message != nullptr && message[0] != '\0', "MESSAGE_ERREUR returns a message",
            static_cast<double>(code));
    require(std::strlen(message) < 1000, "messages are short");

    // CKelvo holds nothing; its assignment returns the object assigned to.
    CKelvo first;
    const CKelvo second;
    require(&(first = second) == &first, "CKelvo assignment returns *this");
    return 0;
}

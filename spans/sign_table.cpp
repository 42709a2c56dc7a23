#include <cmath>

#include "spans/spans.h"

namespace kelvo {

int CLASSE(double category, double value, SignTable table, int column) {
    if (column < 0 || column >= static_cast<int>(kSignColumns)) {
        return -1;
    }
    int row = 1;
    if (value != 0.0 && !std::isnan(value)) {
        if (std::isfinite(value) && (category == 1.0 || category == 2.0)) {
            // The two categories in use, without the division: for a finite value |v|/v is
            // exactly +1 or -1, so the rule below gives row 1 for category 1 and row 2 or 0 by
            // the sign for category 2.
            row = category == 1.0 ? 1 : (value > 0.0 ? 2 : 0);
        } else {
            // Category 1 and 2 give exact rows; other codes give trunc(category) for a positive
            // value and trunc(2 - category) for a negative one.
            const double chosen = std::fabs(value) * (category - 1) / value + 1;
            if (!(chosen > -1.0 && chosen < 3.0)) {
                return -1;
            }
            row = static_cast<int>(chosen);
        }
    }
    const auto index =
        static_cast<std::size_t>(row) * kSignColumns + static_cast<std::size_t>(column);
    table[index] = value + table[index];
    return row;
}

}  // namespace kelvo

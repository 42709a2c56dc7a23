#include <array>

#include "analysis/analysis.h"
#include "loads/loads.h"

namespace kelvo {
namespace {

Status rowFault(RowFault fault, int row) {
    return static_cast<Status>(rowFaultCode(fault, row));
}

// The fields of one row as the loop reads them.
Status checkRow(int n, int m, std::span<const double, kRowSize> row, int r) {
    if (!fitsInt(row[loadKind])) {
        return rowFault(RowFault::kindNotWhole, r);
    }
    if (!fitsInt(row[loadSpan])) {
        return rowFault(RowFault::spanNotWhole, r);
    }
    if (!fitsInt(row[loadNext])) {
        return rowFault(RowFault::nextNotWhole, r);
    }
    if (row[loadNext] != 0.0) {
        const int next = truncateToInt(row[loadNext]);
        if (next < 1 || next > m) {
            return rowFault(RowFault::nextRange, r);
        }
    }
    const bool expanded = row[loadSpan] == 0.0 && row[loadKind] == 1.0;
    if (expanded) {
        return Status::ok;
    }
    const int kind = truncateToInt(row[loadKind]);
    const int s = truncateToInt(row[loadSpan]);
    if (kind >= kUniform && kind <= kLinear && (s < 1 || s > n)) {
        return rowFault(RowFault::spanRange, r);
    }
    if (kind == kSettlement && (s < 0 || s > n)) {
        return rowFault(RowFault::supportRange, r);
    }
    return Status::ok;
}

}  // namespace

Status checkLoads(int n, int m, std::span<const double> loads) {
    if (n < 1 || n > kMaxSpans) {
        return Status::spanCountRange;
    }
    if (m < 0 || m > kMaxLoads) {
        return Status::loadCountRange;
    }
    auto rowAt = [&](int r) {
        return loads.subspan(static_cast<std::size_t>(r) * kRowSize).first<kRowSize>();
    };
    for (int r = 1; r <= m; ++r) {
        if (const Status status = checkRow(n, m, rowAt(r), r); status != Status::ok) {
            return status;
        }
    }
    // Walk the links in the order the loop follows them. A link followed from a row that has
    // just run must reach a row not yet run: otherwise the loop would either go round a circle
    // for ever or leave the group sums gathered so far pending. Links followed from rows already
    // run (when the counter reaches a row run earlier as part of a group) always lead to rows
    // run later, so that walk ends.
    std::array<bool, kMaxLoads + 1> processed{};
    for (int j = 1; j <= m; ++j) {
        int r = j;
        for (;;) {
            const bool justRun = !processed[static_cast<std::size_t>(r)];
            processed[static_cast<std::size_t>(r)] = true;
            const double next = rowAt(r)[loadNext];
            if (next == 0.0) {
                break;
            }
            const int target = truncateToInt(next);
            if (justRun && processed[static_cast<std::size_t>(target)]) {
                return rowFault(RowFault::nextAlreadyRun, r);
            }
            r = target;
        }
    }
    return Status::ok;
}

}  // namespace kelvo

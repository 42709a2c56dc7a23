// Matrix kernel: MATINV, PRODMAT, COPYMAT and ZEROMAT on orders 0..16 (and refused negative
// orders) with entries that include zeros, ties, NaN and infinities.
//
// Input: order byte, fill-pattern byte, null-pointer byte, flag for a pre-set singular flag,
// then the entries.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace {

using kelvo::fuzz::Doubles;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::require;

enum Pattern : std::uint8_t {
    freeEntries = 0,  // every entry from the value reader
    dominant = 1,     // strictly diagonally dominant, moderate entries: safely invertible
    ties = 2,         // entries of equal magnitude, so the pivot search meets ties
    repeatedRow = 3,  // two equal rows: singular, up to rounding
    patternCount = 4,
};

void fill(FuzzInput& in, Pattern pattern, Doubles& a, int m) {
    const auto n = static_cast<std::size_t>(m);
    for (std::size_t i = 0; i < n; ++i) {
        double rowSum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            double v = 0.0;
            switch (pattern) {
                case dominant:
                    v = in.between(-1.0, 1.0);
                    break;
                case ties:
                    v = in.flag() ? 1.0 : -1.0;
                    break;
                default:
                    v = in.value();
                    break;
            }
            a[i * n + j] = v;
            rowSum += std::fabs(v);
        }
        if (pattern == dominant) {
            a[i * n + i] = (in.flag() ? 1.0 : -1.0) * (rowSum + 1.0);
        }
    }
    if (pattern == repeatedRow && n >= 2) {
        for (std::size_t j = 0; j < n; ++j) {
            a[(n - 1) * n + j] = a[j];
        }
    }
}

// Largest |A * X - I| over the entries, with the sum of each entry formed in double.
double identityResidual(const Doubles& a, const Doubles& x, std::size_t n) {
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                sum += a[i * n + k] * x[k * n + j];
            }
            worst = std::fmax(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

void refusedOrder(int m) {
    // A negative order promises no elements at all: every array is empty (guards only).
    Doubles a(0);
    Doubles b(0);
    Doubles c(0);
    Doubles pivot(1);
    kelvo::fuzz::Guarded<int> singular(1);
    kelvo::fuzz::primeStatus();
    MATINV(a.data(), m, pivot.data(), singular.data());
    require(kelvo::fuzz::finishCall() == 2, "MATINV refuses a negative order");
    require(singular[0] == 0, "a refused MATINV leaves the singular flag");
    kelvo::fuzz::primeStatus();
    PRODMAT(a.data(), b.data(), c.data(), m);
    require(kelvo::fuzz::finishCall() == 2, "PRODMAT refuses a negative order");
    kelvo::fuzz::primeStatus();
    COPYMAT(a.data(), b.data(), m);
    require(kelvo::fuzz::finishCall() == 2, "COPYMAT refuses a negative order");
    kelvo::fuzz::primeStatus();
    ZEROMAT(a.data(), m);
    require(kelvo::fuzz::finishCall() == 2, "ZEROMAT refuses a negative order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int m = in.count(0, 16);
    if (m < 0) {
        refusedOrder(m);
        return 0;
    }
    if (m > 16) {
        return 0;  // larger valid orders only cost time
    }
    const auto pattern = static_cast<Pattern>(in.byte() % patternCount);
    const std::uint8_t nullChoice = in.byte();
    const bool presetSingular = in.flag();
    const auto n = static_cast<std::size_t>(m);
    const std::size_t count = n * n;

    Doubles a(count);
    fill(in, pattern, a, m);
    const bool finite = kelvo::fuzz::allFinite(a.data(), count);

    // A missing required array is refused when the order has elements.
    if (m > 0 && nullChoice >= 248) {
        Doubles b(count);
        Doubles pivot(1);
        kelvo::fuzz::Guarded<int> singular(1);
        kelvo::fuzz::primeStatus();
        switch (nullChoice % 4) {
            case 0:
                MATINV(nullptr, m, pivot.data(), singular.data());
                break;
            case 1:
                MATINV(a.data(), m, pivot.data(), nullptr);
                break;
            case 2:
                PRODMAT(a.data(), nullptr, b.data(), m);
                break;
            default:
                COPYMAT(a.data(), nullptr, m);
                break;
        }
        require(kelvo::fuzz::finishCall() == 1, "a null array is refused");
        return 0;
    }

    // COPYMAT: an exact copy, bit for bit.
    Doubles copy(count);
    kelvo::fuzz::primeStatus();
    COPYMAT(a.data(), copy.data(), m);
    require(kelvo::fuzz::finishCall() == 0, "COPYMAT completes");
    for (std::size_t e = 0; e < count; ++e) {
        require(kelvo::fuzz::sameBits(copy[e], a[e]), "COPYMAT copies every bit");
    }

    // PRODMAT by the identity returns the factor (finite factors: 0 * inf would be NaN).
    Doubles identity(count);
    for (std::size_t i = 0; i < n; ++i) {
        identity[i * n + i] = 1.0;
    }
    Doubles product(count);
    kelvo::fuzz::primeStatus();
    PRODMAT(a.data(), identity.data(), product.data(), m);
    require(kelvo::fuzz::finishCall() == 0, "PRODMAT completes");
    if (finite) {
        for (std::size_t e = 0; e < count; ++e) {
            require(product[e] == a[e], "A times the identity is A");
        }
    }

    // MATINV on the copy.
    Doubles pivot(1);
    kelvo::fuzz::Guarded<int> singular(1);
    singular[0] = presetSingular ? 1 : 0;
    kelvo::fuzz::primeStatus();
    MATINV(copy.data(), m, pivot.data(), singular.data());
    require(kelvo::fuzz::finishCall() == 0, "MATINV completes on an order >= 0");
    require(singular[0] == 0 || singular[0] == 1, "the singular flag is 0 or 1");
    if (presetSingular) {
        require(singular[0] == 1, "MATINV never clears the singular flag");
    }
    if (m == 0) {
        require(pivot[0] == 1.0, "the pivot product of order 0 is 1");
    }
    if (singular[0] == 1 && !presetSingular) {
        require(pivot[0] == 0.0, "a singular matrix reports pivot product 0");
    }
    if (pattern == dominant) {
        require(singular[0] == 0 || presetSingular, "a diagonally dominant matrix is regular");
        require(identityResidual(a, copy, n) < 1e-12 * static_cast<double>(n + 1),
                "A times its inverse is the identity");
    }

    // ZEROMAT: every element becomes +0.0.
    kelvo::fuzz::primeStatus();
    ZEROMAT(product.data(), m);
    require(kelvo::fuzz::finishCall() == 0, "ZEROMAT completes");
    for (std::size_t e = 0; e < count; ++e) {
        require(kelvo::fuzz::sameBits(product[e], 0.0), "ZEROMAT writes +0.0");
    }
    return 0;
}

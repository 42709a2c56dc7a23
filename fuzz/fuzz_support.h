// Shared pieces of the fuzz targets: a reader that turns the fuzzer's bytes into counts and
// doubles, caller arrays with guard zones, and the checks every target makes on the status.
//
// A target reads its input front to back; once the bytes run out every read returns zero, so
// any prefix of an input is itself a valid input. The byte layout is simple enough for
// make_seeds.py to write seeds that reach the edge cases directly.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kelvo/kelvo.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_FUZZ_ASAN 1
#endif
#if defined(KELVO_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if !defined(KELVO_FUZZ_ASAN) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KELVO_FUZZ_VALGRIND 1
#endif
#endif

namespace kelvo::fuzz {

// Ends the run with a message: libFuzzer keeps the input as a crash, the replay fails its test.
[[noreturn]] inline void fail(const char* what, double detail = 0.0) {
    std::fprintf(stderr, "fuzz check failed: %s (%.17g)\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const char* what, double detail = 0.0) {
    if (!condition) {
        fail(what, detail);
    }
}

// Doubles that sit on the library's thresholds and on the edges of the number line.
inline constexpr double kSpecialValues[32] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    2.0,
    3.0,
    10.0,
    1e-300,
    std::numeric_limits<double>::denorm_min(),
    -1e-300,
    1e300,
    -1e300,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    1e-20,
    9.99e-21,
    99.9,
    99.89999999999999,
    1e9,
    2147483647.9,
    2147483648.0,
    -2147483648.9,
    -2147483649.0,
    0.9999999999999999,
    1.0000000000000002,
    1e-10,
    1e10,
};

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        return at_ < size_ ? data_[at_++] : 0;
    }

    bool flag() {
        return (byte() & 1U) != 0;
    }

    std::uint16_t word() {
        const auto high = static_cast<std::uint16_t>(byte() << 8U);
        return static_cast<std::uint16_t>(high | byte());
    }

    // Eight bytes taken as the bits of a double (any NaN payload, infinities, subnormals).
    double raw() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8U) | byte();
        }
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // One byte b chooses: b < 32 a special value; b < 96 the whole number b - 40 (-8..55, the
    // range of kinds, spans, categories and rows); b < 192 the multiple (b - 96)/8 of 1/8 in
    // 0..11.875; otherwise the raw double of the next eight bytes.
    double value() {
        const std::uint8_t b = byte();
        if (b < 32) {
            return kSpecialValues[b];
        }
        if (b < 96) {
            return static_cast<double>(b) - 40.0;
        }
        if (b < 192) {
            return (static_cast<double>(b) - 96.0) / 8.0;
        }
        return raw();
    }

    // A value in [low, high] from two bytes, for inputs that must stay physically sensible.
    double between(double low, double high) {
        return low + (high - low) * (static_cast<double>(word()) / 65535.0);
    }

    // A count: b < 240 gives low + b % (high - low + 1); the rest give values outside the
    // range and the extremes of int.
    int count(int low, int high) {
        const std::uint8_t b = byte();
        if (b < 240) {
            return low + b % (high - low + 1);
        }
        static constexpr int kOutside[16] = {-1,
                                             -2,
                                             0,
                                             1,
                                             -1000,
                                             1000,
                                             std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max(),
                                             std::numeric_limits<int>::min() + 1,
                                             std::numeric_limits<int>::max() - 1,
                                             46339,
                                             46340,
                                             11,
                                             51,
                                             13,
                                             -3};
        return kOutside[b - 240];
    }

    [[nodiscard]] bool exhausted() const {
        return at_ >= size_;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class GuardedBase;

// Every live guarded array, so that one call checks them all after each library call.
inline std::vector<const GuardedBase*>& liveGuards() {
    static std::vector<const GuardedBase*> live;
    return live;
}

class GuardedBase {
public:
    GuardedBase() {
        liveGuards().push_back(this);
    }
    GuardedBase(const GuardedBase&) = delete;
    GuardedBase& operator=(const GuardedBase&) = delete;
    virtual ~GuardedBase() {
        std::vector<const GuardedBase*>& live = liveGuards();
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (live[i] == this) {
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    virtual void check() const = 0;
};

// A caller array of exactly `size` elements inside one heap block, with a guard zone of
// kGuardElements on each side. The guards hold a fixed byte pattern that is compared after each
// call; under AddressSanitizer they are also poisoned (and under valgrind marked inaccessible),
// so that any read or write there is reported at once.
template <class T>
class Guarded final : public GuardedBase {
public:
    static constexpr std::size_t kGuardElements = 8;
    static constexpr std::uint8_t kPattern = 0xA5;

    explicit Guarded(std::size_t size) : size_(size), block_(size + 2 * kGuardElements) {
        std::memset(block_.data(), kPattern, block_.size() * sizeof(T));
        for (std::size_t i = 0; i < size_; ++i) {
            data()[i] = T{};
        }
        protect();
    }

    ~Guarded() override {
        unprotect();
    }

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T* data() {
        return block_.data() + kGuardElements;
    }
    const T* data() const {
        return block_.data() + kGuardElements;
    }
    [[nodiscard]] std::size_t size() const {
        return size_;
    }
    T& operator[](std::size_t i) {
        return data()[i];
    }
    const T& operator[](std::size_t i) const {
        return data()[i];
    }

    void check() const override {
        unprotect();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(block_.data());
        const std::size_t guardBytes = kGuardElements * sizeof(T);
        const std::size_t tail = (kGuardElements + size_) * sizeof(T);
        for (std::size_t b = 0; b < guardBytes; ++b) {
            require(bytes[b] == kPattern, "guard zone before an array was written",
                    static_cast<double>(b));
            require(bytes[tail + b] == kPattern, "guard zone after an array was written",
                    static_cast<double>(b));
        }
        protect();
    }

private:
    void protect() const {
        markGuards(false);
    }
    void unprotect() const {
        markGuards(true);
    }

    void markGuards([[maybe_unused]] bool accessible) const {
        [[maybe_unused]] const void* front = block_.data();
        [[maybe_unused]] const void* back = block_.data() + kGuardElements + size_;
        [[maybe_unused]] const std::size_t bytes = kGuardElements * sizeof(T);
#if defined(KELVO_FUZZ_ASAN)
        if (accessible) {
            ASAN_UNPOISON_MEMORY_REGION(front, bytes);
            ASAN_UNPOISON_MEMORY_REGION(back, bytes);
        } else {
            ASAN_POISON_MEMORY_REGION(front, bytes);
            ASAN_POISON_MEMORY_REGION(back, bytes);
        }
#elif defined(KELVO_FUZZ_VALGRIND)
        if (accessible) {
            (void)VALGRIND_MAKE_MEM_DEFINED(front, bytes);
            (void)VALGRIND_MAKE_MEM_DEFINED(back, bytes);
        } else {
            (void)VALGRIND_MAKE_MEM_NOACCESS(front, bytes);
            (void)VALGRIND_MAKE_MEM_NOACCESS(back, bytes);
        }
#endif
    }

    std::size_t size_;
    std::vector<T> block_;
};

using Doubles = Guarded<double>;

inline void checkGuards() {
    for (const GuardedBase* guarded : liveGuards()) {
        guarded->check();
    }
}

// A status the library can report: 1..18, or a row fault 1000 + 100 * fault + row with fault
// 0..6 and row 1..50.
inline bool knownStatus(int code) {
    if (code >= 1 && code <= 18) {
        return true;
    }
    if (code >= 1000 && code < 1700) {
        const int row = (code - 1000) % 100;
        return row >= 1 && row <= 50;
    }
    return false;
}

// Only ROTULES_PLASTIQUES reports code 18, so after this call any other function that leaves
// 18 in place has not recorded its outcome.
inline void primeStatus() {
    ROTULES_PLASTIQUES(0, nullptr);
    require(DERNIERE_ERREUR() == 18, "a null coefficient array is refused with code 18");
}

// After each call: the guards are intact and the status is 0 or a known refusal with a message.
inline int finishCall(bool mayReport18 = false) {
    checkGuards();
    const int status = DERNIERE_ERREUR();
    require(status == 0 || knownStatus(status), "status is 0 or a known code",
            static_cast<double>(status));
    require(mayReport18 || status != 18, "the call recorded its outcome");
    const char* message = MESSAGE_ERREUR(status);
    require(message != nullptr && message[0] != '\0', "every code has a message",
            static_cast<double>(status));
    return status;
}

inline bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool allFinite(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// |a - b| within tolerance, both finite.
inline bool near(double a, double b, double tolerance) {
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= tolerance;
}

}  // namespace kelvo::fuzz

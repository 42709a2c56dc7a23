// The model's C interface (kelvo_model.h) on any beam text and any codes, indices and sizes.
//
// Input: a 16-bit length L (taken modulo 256) of a block of call bytes, the L call bytes, then
// the beam text (any bytes). The text goes to kelvo_model_create; a taken beam is analysed and
// then read by the calls that the call bytes choose (section and support values, the extremes of
// the spans, counts, set names, influence lines), with codes, locations and array sizes
// around and beyond their ranges. Each call must succeed exactly when its arguments are valid
// (the target judges them on its own), write exactly the values it promises into a guarded
// array and nothing on a refusal, and leave a status and an error text that agree. Every read of
// values is followed by the table of its kind (kelvo_section_table, kelvo_support_table,
// kelvo_extremes_table, kelvo_traffic_table) at the same location, its array as short or as
// roomy as the read's, null with it, and no byte of the input spent on it: the table obeys the
// same rules, and the plane of the read's quantity and bound holds the read's values, bit for
// bit. A taken beam written back by kelvo_beam_text must read back and write the same text
// again.
//
// The same bytes of the beam text also feed a builder (kelvo_builder_*): calls chosen by the
// bytes, with counts, codes and values around and beyond their ranges, then
// kelvo_builder_finish. A builder call must be refused exactly when an argument is wrong; a
// finished beam is taken or refused with a field; a beam taken must write a text that
// kelvo_model_create takes, giving the same section table to the last bit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvo/kelvo_model.h"

namespace {

using kelvo::fuzz::Doubles;
using kelvo::fuzz::FuzzInput;
using kelvo::fuzz::Guarded;
using kelvo::fuzz::require;

constexpr double kUnwritten = -7.25e-300;

struct Handle {
    KelvoModel* model;
    explicit Handle(KelvoModel* m) : model(m) {
        require(model != nullptr, "a handle is allocated");
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        kelvo_model_free(model);
    }
};

std::string errorPart(const KelvoModel* model, int part, FuzzInput& in) {
    const int length = kelvo_error_text(model, part, nullptr, 0);
    require(length >= 0, "an error part has a length");
    // A buffer of any capacity from 0 to the whole length and beyond.
    int capacity = in.count(0, length + 2);
    capacity = capacity > length + 2 ? length + 2 : capacity;  // a buffer the target can hold
    if (capacity < 0) {
        char probe = 'x';
        require(kelvo_error_text(model, part, &probe, capacity) == -1 && probe == 'x',
                "a negative capacity is refused and nothing written");
        return {};
    }
    Guarded<char> buffer(static_cast<std::size_t>(capacity));
    require(kelvo_error_text(model, part, buffer.data(), capacity) == length,
            "an error part returns its whole length");
    kelvo::fuzz::checkGuards();
    if (capacity > 0) {
        const std::size_t cut =
            static_cast<std::size_t>(capacity - 1 < length ? capacity - 1 : length);
        require(buffer[cut] == '\0' && std::strlen(buffer.data()) == cut,
                "an error part is cut and ends with a NUL");
    }
    return capacity > length ? std::string(buffer.data()) : std::string();
}

void checkError(const KelvoModel* model, int status, FuzzInput& in) {
    require(kelvo_error_status(model) == status, "the status of the call is stored");
    const int length = kelvo_error_text(model, KELVO_ERROR_MESSAGE, nullptr, 0);
    require(status == KELVO_OK ? length == 0 : length > 0,
            "a message exactly when the call was refused");
    errorPart(model, static_cast<int>(in.byte() % 4), in);
}

// What a read asks for: section values, support values or the extremes of the spans.
enum class Read { sections, supports, extremes };

bool quantityValid(Read read, int quantity) {
    switch (read) {
        case Read::sections:
            return quantity >= KELVO_ABSCISSA && quantity <= KELVO_DEFLECTION;
        case Read::supports:
            return quantity >= KELVO_POSITION && quantity <= KELVO_SETTLEMENT;
        case Read::extremes:
            break;
    }
    return quantity == KELVO_MOMENT || quantity == KELVO_SHEAR || quantity == KELVO_DEFLECTION;
}

bool sameBits(const double* a, const double* b, long long n) {
    return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(double)) == 0;
}

// The place of a bound in the tables (the seven parts, then each set's factored pair), or -1.
int tableBound(int bound, int set) {
    switch (bound) {
        case KELVO_NEGATIVE_TRAFFIC:
            return 5;
        case KELVO_POSITIVE_TRAFFIC:
            return 6;
        case KELVO_FACTORED_LOWER:
            return KELVO_TABLE_PARTS + 2 * set;
        case KELVO_FACTORED_UPPER:
            return KELVO_TABLE_PARTS + 2 * set + 1;
        default:
            return bound;
    }
}

// What a table call is given beside its location: an array as short as the read's (by as many
// values) or as roomy (by as many), or null with it. The array is filled with kUnwritten.
struct TableCall {
    long long needed;  // what the table writes
    int size;
    bool nullValues;
    Doubles values;

    TableCall(long long tableNeeded, long long readNeeded, int readSize, bool readNull)
        : needed(tableNeeded),
          size(static_cast<int>(std::max(0LL, tableNeeded + (readSize - readNeeded)))),
          nullValues(readNull),
          values(static_cast<std::size_t>(size)) {
        for (int i = 0; i < size; ++i) {
            values[static_cast<std::size_t>(i)] = kUnwritten;
        }
    }
    double* out() {
        return nullValues ? nullptr : values.data();
    }
    // Nothing beyond what the call promises, and nothing at all on a refusal.
    void checkWritten(bool valid) const {
        std::uint64_t unwritten = 0;
        std::memcpy(&unwritten, &kUnwritten, sizeof unwritten);
        for (int i = 0; i < size; ++i) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &values[static_cast<std::size_t>(i)], sizeof bits);
            require((valid && i < needed) || bits == unwritten,
                    "a table writes nothing beyond what it promises", static_cast<double>(i));
        }
    }
};

// The table of a read's kind at the read's location (see the top of the file). `read` holds the
// values of the read when it succeeded (null otherwise); plane is where the table keeps them.
void readTable(KelvoModel* model,
               int kind,
               int location,
               long long readNeeded,
               int readSize,
               bool readNull,
               const double* read,
               long long plane,
               int spans,
               int sections,
               int sets,
               FuzzInput& in) {
    const bool supports = kind == 1;
    const long long m = location == KELVO_ALL ? (supports ? spans + 1 : spans) : 1;
    const long long bounds = KELVO_TABLE_PARTS + 2LL * sets;
    const long long needed = kind == 0   ? m * (sections + 1LL) * (1 + 5 * bounds)
                             : supports  ? m * (1 + 3 * bounds)
                             : kind == 2 ? 12 * m * (3 + 2LL * sets)
                                         : 30 * m * (sections + 1LL) + 20 * (m + 1) + 36 * m;
    TableCall call(needed, readNeeded, readSize, readNull);
    const int status = kind == 0   ? kelvo_section_table(model, location, call.out(), call.size)
                       : supports  ? kelvo_support_table(model, location, call.out(), call.size)
                       : kind == 2 ? kelvo_extremes_table(model, location, call.out(), call.size)
                                   : kelvo_traffic_table(model, location, call.out(), call.size);
    kelvo::fuzz::checkGuards();
    const bool locationValid =
        location == KELVO_ALL || (location >= (supports ? 0 : 1) && location <= spans);
    const bool valid = locationValid && call.size >= needed && !call.nullValues;
    require(status == (valid ? KELVO_OK : KELVO_ARGUMENT_ERROR),
            "a table succeeds exactly when its location and array are valid", status);
    call.checkWritten(valid);
    if (valid && read != nullptr && plane >= 0) {
        require(sameBits(call.values.data() + plane, read, readNeeded),
                "the table holds the values of the single read, bit for bit");
    }
    checkError(model, status, in);
}

void readValues(KelvoModel* model, int spans, int sections, int sets, FuzzInput& in) {
    const unsigned kind = in.byte() % 3U;
    const Read read = kind == 0 ? Read::sections : kind == 1 ? Read::supports : Read::extremes;
    const bool supports = read == Read::supports;
    const int quantity = supports                 ? in.count(8, 15)
                         : read == Read::sections ? in.count(-2, 7)
                                                  : in.count(3, 23);
    const int bound = in.count(-1, 13);
    const int set = in.count(-1, 2);
    const int location = in.count(-2, spans + 1);
    const int first = supports ? 0 : 1;
    const int last = spans;
    const int perLocation = supports ? 1 : read == Read::sections ? sections + 1 : 4;
    const int locations = location == KELVO_ALL ? last - first + 1 : 1;
    const long long needed = static_cast<long long>(perLocation) * locations;
    int size = in.count(0, static_cast<int>(needed) + 3);
    size = size > needed + 3 ? static_cast<int>(needed) + 3 : size;  // an array the target holds
    const bool nullValues = (in.byte() & 15U) == 0;

    // The variable and traffic parts alone have no extremes over a span.
    // What gives a factored bound (its leading action, its governing combination) is an index.
    const bool givenBound = bound >= KELVO_LEADING_LOWER && bound <= KELVO_GOVERNING_UPPER;
    const bool boundValid =
        ((bound >= KELVO_PERMANENT && bound <= KELVO_POSITIVE_TRAFFIC) || givenBound) &&
        (read != Read::extremes ||
         (bound != KELVO_NEGATIVE_VARIABLE && bound != KELVO_POSITIVE_VARIABLE &&
          bound != KELVO_NEGATIVE_TRAFFIC && bound != KELVO_POSITIVE_TRAFFIC));
    const bool factoredBound =
        bound == KELVO_FACTORED_LOWER || bound == KELVO_FACTORED_UPPER || givenBound;
    const bool setValid = !factoredBound || (set >= 0 && set < sets);
    const bool locationValid = location == KELVO_ALL || (location >= first && location <= last);
    const bool valid = quantityValid(read, quantity) && boundValid && setValid && locationValid &&
                       size >= 0 && size >= needed && !nullValues;

    const std::size_t cells = size > 0 ? static_cast<std::size_t>(size) : 0;
    Doubles values(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        values[i] = kUnwritten;
    }
    double* const out = nullValues ? nullptr : values.data();
    const int status = read == Read::supports
                           ? kelvo_support_values(model, quantity, bound, set, location, out, size)
                       : read == Read::sections
                           ? kelvo_section_values(model, quantity, bound, set, location, out, size)
                           : kelvo_span_extremes(model, quantity, bound, set, location, out, size);
    kelvo::fuzz::checkGuards();
    require(status == (valid ? KELVO_OK : KELVO_ARGUMENT_ERROR),
            "a read succeeds exactly when its arguments are valid", status);
    for (std::size_t i = 0; i < cells; ++i) {
        const bool expectWritten = valid && static_cast<long long>(i) < needed;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        std::uint64_t unwritten = 0;
        std::memcpy(&unwritten, &kUnwritten, sizeof unwritten);
        require(expectWritten || bits == unwritten, "nothing written beyond what the call promises",
                static_cast<double>(i));
    }
    const bool leadingBound = bound == KELVO_LEADING_LOWER || bound == KELVO_LEADING_UPPER;
    if (valid && givenBound && !(read == Read::sections && quantity == KELVO_ABSCISSA) &&
        !(read == Read::supports && quantity == KELVO_POSITION)) {
        // An action or a set of factors by its index, or -1 (in the extremes, every other value
        // is an abscissa).
        const int most = kelvo_count(model, leadingBound ? KELVO_ACTIONS : KELVO_FACTOR_SETS);
        for (long long k = 0; k < needed; k += read == Read::extremes ? 2 : 1) {
            const double v = values[static_cast<std::size_t>(k)];
            require(v == std::floor(v) && v >= -1.0 && v < most,
                    "what gives a factored bound is -1 or an index in its range", v);
        }
    }
    if (valid && read == Read::extremes && !givenBound) {
        // Each span's minimum is at most its maximum (so neither is NaN), at abscissae from 0.
        for (long long k = 0; k < needed; k += 4) {
            const double* e = values.data() + k;
            require(e[0] <= e[2] && e[1] >= 0.0 && e[3] >= 0.0,
                    "a minimum is at most its maximum, neither before the start of the span");
        }
    }
    checkError(model, status, in);
    // Where the table keeps the read's values: the plane of its quantity and bound.
    long long plane = -1;
    if (valid && !givenBound) {
        const long long b = tableBound(bound, set);
        const long long bounds = KELVO_TABLE_PARTS + 2LL * sets;
        if (read == Read::sections) {
            plane = quantity == KELVO_ABSCISSA ? 0 : 1 + (quantity - 1) * bounds + b;
        } else if (read == Read::supports) {
            plane = quantity == KELVO_POSITION ? 0 : 1 + (quantity - KELVO_REACTION) * bounds + b;
        } else {
            const long long k = quantity == KELVO_MOMENT ? 0 : quantity == KELVO_SHEAR ? 1 : 2;
            const long long e = bound <= KELVO_UPPER ? bound : 3 + (b - KELVO_TABLE_PARTS);
            plane = k * (3 + 2LL * sets) + e;
        }
        plane *= needed;
    }
    readTable(model, static_cast<int>(kind), location, needed, size, nullValues,
              valid && !givenBound ? values.data() : nullptr, plane, spans, sections, sets, in);
}

// One read of the traffic's extremes with arguments around and beyond their ranges: it succeeds
// exactly when they are valid, and writes nothing beyond what it promises.
void readTraffic(KelvoModel* model, int spans, int sections, FuzzInput& in) {
    const bool supports = in.flag();
    const int quantity = supports ? in.count(10, 13) : in.count(0, 6);
    const int extreme = in.count(-1, 2);
    const int field = in.count(-1, 5);
    const int location = in.count(-2, spans + 1);
    const int first = supports ? 0 : 1;
    const int perLocation = supports ? 1 : sections + 1;
    const long long needed =
        static_cast<long long>(perLocation) * (location == KELVO_ALL ? spans + 1 - first : 1);
    int size = in.count(0, static_cast<int>(needed) + 3);
    size = size > needed + 3 ? static_cast<int>(needed) + 3 : size;  // an array the target holds
    const bool quantityValid = supports
                                   ? quantity == KELVO_REACTION || quantity == KELVO_SUPPORT_MOMENT
                                   : quantity >= KELVO_MOMENT_LEFT && quantity <= KELVO_DEFLECTION;
    const bool valid = quantityValid && (extreme == 0 || extreme == 1) && field >= 0 &&
                       field <= KELVO_TRAFFIC_DIRECTION &&
                       (location == KELVO_ALL || (location >= first && location <= spans)) &&
                       size >= 0 && size >= needed;
    const std::size_t cells = size > 0 ? static_cast<std::size_t>(size) : 0;
    Doubles values(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        values[i] = kUnwritten;
    }
    const int status =
        kelvo_traffic_values(model, quantity, extreme, field, location, values.data(), size);
    kelvo::fuzz::checkGuards();
    require(status == (valid ? KELVO_OK : KELVO_ARGUMENT_ERROR),
            "a traffic read succeeds exactly when its arguments are valid", status);
    for (std::size_t i = 0; i < cells; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        std::uint64_t unwritten = 0;
        std::memcpy(&unwritten, &kUnwritten, sizeof unwritten);
        require((valid && static_cast<long long>(i) < needed) || bits == unwritten,
                "a traffic read writes nothing beyond what it promises", static_cast<double>(i));
    }
    checkError(model, status, in);
    // The traffic table of the same location taken as a span: the read's plane in the first
    // part for a section quantity, in the second for the supports of every span.
    long long plane = -1;
    if (valid && !supports) {
        const long long k = quantity == KELVO_DEFLECTION     ? 2
                            : quantity <= KELVO_MOMENT_RIGHT ? 0
                                                             : 1;
        plane = ((2 * k + extreme) * 5 + field) * needed;
    } else if (valid && location == KELVO_ALL) {
        const long long k = quantity == KELVO_REACTION ? 0 : 1;
        plane = 30LL * spans * (sections + 1) + ((2 * k + extreme) * 5 + field) * needed;
    }
    readTable(model, 3, location, needed, size, false, valid ? values.data() : nullptr, plane,
              spans, sections, 0, in);
}

// One influence read with codes, locations, abscissae, positions, sides and sizes around and
// beyond their ranges: kelvo_influence_side (the side, or kelvo_influence_line for the force
// standing on each position) or kelvo_influence_listing. It succeeds exactly when they are valid
// (a listing's capacity may fall short only of the section's two points), writes nothing beyond
// what it promises, and a listing holds the positions ascending, each once, with the section of
// a span value as two points of one abscissa, left limit first, whose values the side calls give
// bit for bit.
void readInfluence(KelvoModel* model, int spans, int sections, FuzzInput& in) {
    const bool listing = in.flag();
    const int quantity = in.count(-1, 13);
    const int location = in.count(-1, spans + 1);
    const double x = in.value();
    const int side = in.count(-2, 2);
    int count = in.count(-1, 8);
    count = count > 8 ? 8 : count;  // an array the target holds
    const bool nullPositions = (in.byte() & 15U) == 0;
    const bool nullOut = (in.byte() & 15U) == 0;
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    Doubles positions(n);
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        positions[i] = in.value();
        finite = finite && std::isfinite(positions[i]);
    }
    int unique = 0;  // distinct positions (-0 and 0 alike)
    for (std::size_t i = 0; i < n; ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) {
            seen = seen || positions[j] == positions[i];
        }
        unique += seen ? 0 : 1;
    }
    const bool supportValue = quantity == KELVO_REACTION || quantity == KELVO_SUPPORT_MOMENT;
    const bool spanValue = quantity >= KELVO_MOMENT_LEFT && quantity <= KELVO_DEFLECTION;
    bool locationValid = false;
    if (supportValue) {
        locationValid = location >= 0 && location <= spans;
    } else if (spanValue && location >= 1 && location <= spans) {
        Doubles abscissae(static_cast<std::size_t>(sections) + 1);
        require(kelvo_section_values(model, KELVO_ABSCISSA, KELVO_PERMANENT, 0, location,
                                     abscissae.data(), sections + 1) == KELVO_OK,
                "the abscissae of a span are read");
        locationValid =
            std::isfinite(x) && x >= 0.0 && x <= abscissae[static_cast<std::size_t>(sections)];
    }
    const int most = unique + (spanValue ? 2 : 0);  // the listing's points, at most
    int capacity = in.count(0, most + 1);
    capacity = capacity > most + 1 ? most + 1 : capacity;
    const std::size_t cells =
        listing ? 3 * static_cast<std::size_t>(capacity > 0 ? capacity : 0) : n;
    Doubles out(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        out[i] = kUnwritten;
    }
    double* const outData = nullOut ? nullptr : out.data();
    const double* const where = nullPositions ? nullptr : positions.data();
    const bool argumentsValid =
        (supportValue || spanValue) && count >= 0 && !nullPositions &&
        (listing ? capacity >= 0 && !(nullOut && capacity > 0)
                 : side >= KELVO_LEFT_LIMIT && side <= KELVO_RIGHT_LIMIT && !nullOut);
    const bool inputValid = locationValid && finite;
    int status = KELVO_OK;
    int written = 0;
    if (listing) {
        written =
            kelvo_influence_listing(model, quantity, location, x, where, count, outData, capacity);
        status = kelvo_error_status(model);
        require((written >= 0) == (status == KELVO_OK), "a listing returns -1 when refused");
    } else {
        status =
            side == KELVO_AT_POSITION && (in.byte() & 1U) != 0
                ? kelvo_influence_line(model, quantity, location, x, where, count, outData)
                : kelvo_influence_side(model, quantity, location, x, side, where, count, outData);
        written = status == KELVO_OK ? count : 0;
    }
    kelvo::fuzz::checkGuards();
    const int expected = !argumentsValid                ? KELVO_ARGUMENT_ERROR
                         : !inputValid                  ? KELVO_INPUT_ERROR
                         : listing && capacity < unique ? KELVO_ARGUMENT_ERROR
                                                        : KELVO_OK;
    // Between the distinct positions and those with the section's two points added, whether
    // the capacity holds the listing depends on whether the section is among the positions.
    const bool eitherWay = listing && expected == KELVO_OK && capacity < most &&
                           (status == KELVO_OK || status == KELVO_ARGUMENT_ERROR);
    require(status == expected || eitherWay,
            "an influence read succeeds exactly when its arguments are valid", status);
    std::uint64_t unwritten = 0;
    std::memcpy(&unwritten, &kUnwritten, sizeof unwritten);
    const std::size_t promised =
        status == KELVO_OK ? static_cast<std::size_t>(written) * (listing ? 3 : 1) : 0;
    for (std::size_t i = 0; i < cells; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &out[i], sizeof bits);
        require(i < promised || bits == unwritten,
                "an influence read writes nothing beyond what it promises", static_cast<double>(i));
    }
    checkError(model, status, in);
    if (!listing || status != KELVO_OK) {
        return;
    }
    require(written >= unique && written <= most && written <= capacity,
            "a listing holds every distinct position, and the section's two points");
    int limits = 0;
    for (int k = 0; k < written; ++k) {
        const double* point = out.data() + 3 * k;
        require(point[2] == KELVO_LEFT_LIMIT || point[2] == KELVO_AT_POSITION ||
                    point[2] == KELVO_RIGHT_LIMIT,
                "a listing's side is a side code");
        const int pointSide = static_cast<int>(point[2]);
        if (k > 0) {
            const double* before = point - 3;
            const bool pair = pointSide == KELVO_RIGHT_LIMIT && before[2] == KELVO_LEFT_LIMIT;
            require(pair ? point[0] == before[0] : point[0] > before[0],
                    "a listing ascends, each position once but the section's two limits");
        }
        if (pointSide == KELVO_LEFT_LIMIT) {
            require(
                k + 1 < written && out[static_cast<std::size_t>(3 * k + 5)] == KELVO_RIGHT_LIMIT,
                "a left limit is followed by the right limit");
        }
        limits += pointSide == KELVO_AT_POSITION ? 0 : 1;
        double value = kUnwritten;
        require(kelvo_influence_side(model, quantity, location, x, pointSide, point, 1, &value) ==
                        KELVO_OK &&
                    std::memcmp(&value, point + 1, sizeof value) == 0,
                "a listing's value is the one side call's, bit for bit");
    }
    require(limits == (spanValue ? 2 : 0), "a span value's listing holds its section's two limits");
}

void roundTrip(KelvoModel* model) {
    const int length = kelvo_beam_text(model, nullptr, 0);
    require(length > 0, "a taken beam has a text");
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    require(kelvo_beam_text(model, text.data(), length + 1) == length, "the text is written whole");
    text.resize(static_cast<std::size_t>(length));
    const Handle again(kelvo_model_create(text.data(), length, "again"));
    require(kelvo_error_status(again.model) == KELVO_OK, "the written beam reads back");
    std::string second(static_cast<std::size_t>(length) + 1, '\0');
    require(kelvo_beam_text(again.model, second.data(), length + 1) == length &&
                std::memcmp(second.data(), text.data(), text.size()) == 0,
            "the beam read back writes the same text");
}

// The most elements of a builder's array here: a larger count goes with null arrays.
constexpr int kMostElements = 16;

bool held(int count) {
    return count >= 0 && count <= kMostElements;
}

// Doubles for a builder's array: count values from the input, none for a count it cannot hold.
std::vector<double> builderValues(int count, FuzzInput& in) {
    std::vector<double> values(held(count) ? static_cast<std::size_t>(count) : 0U);
    for (double& v : values) {
        v = in.value();
    }
    return values;
}

// The array of a count: null beyond kMostElements, and null or not for none.
template <typename T>
const T* arrayOf(const std::vector<T>& values, int count, FuzzInput& in) {
    if (!held(count) || (count == 0 && in.flag())) {
        return nullptr;
    }
    return values.data();
}

std::vector<double> sectionTable(KelvoModel* model) {
    const int n = kelvo_count(model, KELVO_SPANS);
    const int sections = kelvo_count(model, KELVO_SECTIONS);
    const int bounds = KELVO_TABLE_PARTS + 2 * kelvo_count(model, KELVO_FACTOR_SETS);
    const long long size = static_cast<long long>(n) * (sections + 1) * (1 + 5 * bounds);
    if (size > (1 << 22)) {
        return {};
    }
    std::vector<double> values(static_cast<std::size_t>(size));
    require(
        kelvo_section_table(model, KELVO_ALL, values.data(), static_cast<int>(size)) == KELVO_OK,
        "an analysed model gives its section table");
    return values;
}

// A number of a JSON text from the input: any double as the shortest text that reads back,
// "nan" and "inf" included (which JSON refuses).
std::string jsonNumber(FuzzInput& in) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", in.value());
    return text;
}

// The JSON object of a combination or an envelope from the input: one of the beam file's forms
// with names and numbers from the input, or the input's bytes themselves.
std::string objectText(FuzzInput& in, bool envelope, const char* (*name)(FuzzInput&)) {
    const auto quoted = [&] {
        const char* n = name(in);
        std::string text = n == nullptr ? "null" : "\"";
        if (n != nullptr) {
            text.append(n).push_back('"');
        }
        return text;
    };
    switch (in.byte() % 4U) {
        case 0:
            if (envelope) {
                return "{\"name\": " + quoted() + ", \"combinations\": [" + quoted() + ", " +
                       quoted() + "]}";
            }
            return "{\"name\": " + quoted() +
                   ", \"permanent\": {\"unfavourable\": " + jsonNumber(in) +
                   ", \"favourable\": " + jsonNumber(in) +
                   "}, \"leading\": {\"factor\": " + jsonNumber(in) +
                   "}, \"accompanying\": {\"factor\": " + jsonNumber(in) + ", \"psi\": \"psi0\"}}";
        case 1:
            return "{\"name\": " + quoted() + ", \"factors\": {" + quoted() + ": " +
                   jsonNumber(in) + "}, \"permanent\": {\"unfavourable\": 1, \"favourable\": " +
                   "1, \"actions\": {" + quoted() + ": {\"unfavourable\": " + jsonNumber(in) +
                   ", \"favourable\": 0}}}}";
        case 2:
            return "{\"name\": " + quoted() + "}";
        default: {
            std::string text;
            const int length = in.count(0, 40);
            for (int i = 0; i < length && !in.exhausted(); ++i) {
                text.push_back(static_cast<char>(in.byte() | 1U));  // no NUL inside
            }
            return text;
        }
    }
}

// The state of a builder that its calls' validity depends on.
struct Draft {
    int loads = 0;  // the loads of the last kelvo_builder_loads taken
};

// One builder call chosen by the input; whether its arguments were valid, judged here, and
// whether the call reads a text that the reader may refuse (KELVO_INPUT_ERROR).
int builderCall(KelvoModel* model, FuzzInput& in, bool& valid, bool& read, Draft& draft) {
    static const char* const kNames[] = {nullptr,    "",         "g",         "a\x01",  "\xff",
                                         "ultimate", "variable", "permanent", "traffic"};
    static const auto pick = [](FuzzInput& input) { return kNames[input.byte() % 9U]; };
    auto name = [&] { return pick(in); };
    read = false;
    switch (in.byte() % 15U) {
        case 0: {
            valid = true;
            return kelvo_builder_text(model, name(), name(), name());
        }
        case 1: {
            const int n = in.count(0, 4);
            const std::vector<double> l = builderValues(n, in), e = builderValues(n, in),
                                      i = builderValues(n, in);
            valid = held(n);
            return kelvo_builder_spans(model, n, arrayOf(l, n, in), arrayOf(e, n, in),
                                       arrayOf(i, n, in));
        }
        case 2: {
            const int n = in.count(0, 5);
            const std::vector<double> f = builderValues(n, in);
            valid = held(n);
            return kelvo_builder_supports(model, n, arrayOf(f, n, in));
        }
        case 3:
            valid = true;
            return kelvo_builder_ends(model, in.value(), in.value());
        case 4: {
            const int n = in.count(0, 4);
            const std::size_t size = held(n) ? static_cast<std::size_t>(n) : 0U;
            std::vector<int> kind(size), span(size), category(size);
            std::vector<const char*> group(size);
            valid = held(n);
            for (std::size_t k = 0; k < size; ++k) {
                kind[k] = in.count(0, 6);
                span[k] = in.count(-2, 4);
                category[k] = in.count(0, 3);
                group[k] = name();
                valid = valid && kind[k] >= KELVO_LOAD_UNIFORM &&
                        kind[k] <= KELVO_LOAD_SETTLEMENT &&
                        (category[k] == KELVO_LOAD_PERMANENT || category[k] == KELVO_LOAD_VARIABLE);
            }
            const std::vector<double> value = builderValues(n, in), position = builderValues(n, in),
                                      end = builderValues(n, in), length = builderValues(n, in);
            const int status = kelvo_builder_loads(
                model, n, arrayOf(kind, n, in), arrayOf(span, n, in), arrayOf(value, n, in),
                arrayOf(position, n, in), arrayOf(end, n, in), arrayOf(length, n, in),
                arrayOf(category, n, in), in.flag() ? arrayOf(group, n, in) : nullptr);
            draft.loads = status == KELVO_OK ? n : draft.loads;
            return status;
        }
        case 10: {
            const char* action = name();
            const int kind = in.count(0, 3);
            valid =
                action != nullptr && (kind == KELVO_LOAD_PERMANENT || kind == KELVO_LOAD_VARIABLE);
            return kelvo_builder_action(model, action, kind, in.value(), in.value(), in.value());
        }
        case 11: {
            const int n = in.flag() ? draft.loads : in.count(0, 4);
            std::vector<const char*> actions(held(n) ? static_cast<std::size_t>(n) : 0U);
            for (const char*& action : actions) {
                action = name();
            }
            valid = held(n) && n == draft.loads;
            return kelvo_builder_load_actions(model, n, arrayOf(actions, n, in));
        }
        case 12:
            valid = true;
            return kelvo_builder_traffic_action(model, name());
        case 13:
        case 14: {
            const bool envelope = in.flag();
            const bool none = (in.byte() & 15U) == 0;
            const std::string text = objectText(in, envelope, pick);
            valid = !none;
            read = true;
            return envelope ? kelvo_builder_envelope(model, none ? nullptr : text.c_str())
                            : kelvo_builder_combination(model, none ? nullptr : text.c_str());
        }
        case 5: {
            const int mode = in.count(-3, 1);
            const int n = in.count(0, 5);
            const std::vector<double> c = builderValues(n, in);
            valid = mode >= KELVO_HINGES_CAPACITY && mode <= KELVO_HINGES_NONE && held(n);
            return kelvo_builder_hinges(model, mode, n, arrayOf(c, n, in));
        }
        case 6:
            valid = true;
            return kelvo_builder_sections(model, in.count(0, 16));
        case 7: {
            const char* set = name();
            valid = set != nullptr;
            return kelvo_builder_factor_set(model, set, in.value(), in.value(), in.value(),
                                            in.value());
        }
        case 8: {
            const double step = in.value(), from = in.value(), to = in.value();
            valid = std::isnan(from) == std::isnan(to);
            return kelvo_builder_traffic(model, step, from, to);
        }
        case 9: {
            const int vehicle = in.count(0, 2);
            const int axles = in.count(0, 3);
            const int spacings = in.count(0, 3);
            const std::vector<double> a = builderValues(axles, in),
                                      low = builderValues(spacings, in),
                                      high = builderValues(spacings, in),
                                      step = builderValues(spacings, in);
            valid = vehicle == 0 || (vehicle == 1 && held(axles) && held(spacings));
            return kelvo_builder_load_model(model, name(), in.value(), vehicle, name(), axles,
                                            arrayOf(a, axles, in), spacings,
                                            arrayOf(low, spacings, in), arrayOf(high, spacings, in),
                                            in.flag() ? nullptr : arrayOf(step, spacings, in));
        }
        default:
            valid = true;
            return kelvo_builder_sections(model, in.count(0, 16));
    }
}

// A builder fed from the input: its calls, then the checks of the beam it makes.
void buildFrom(FuzzInput& in) {
    const Handle built(kelvo_builder_create("fuzz"));
    KelvoModel* model = built.model;
    require(kelvo_error_status(model) == KELVO_OK, "a new builder holds no error");
    const int calls = in.count(0, 12);
    Draft draft;
    for (int k = 0; k < calls && !in.exhausted(); ++k) {
        bool valid = false;
        bool read = false;
        const int status = builderCall(model, in, valid, read, draft);
        require(status == (valid ? KELVO_OK : KELVO_ARGUMENT_ERROR) ||
                    (valid && read && status == KELVO_INPUT_ERROR),
                "a builder call is refused exactly when an argument is wrong, or the reader "
                "refuses its text",
                status);
        checkError(model, status, in);
    }
    double value = 0.0;
    require(
        kelvo_analyse(model) == KELVO_ARGUMENT_ERROR &&
            kelvo_section_values(model, KELVO_ABSCISSA, 0, 0, 1, &value, 1) == KELVO_ARGUMENT_ERROR,
        "a handle being built is not a model");
    const int finished = kelvo_builder_finish(model);
    require(finished == KELVO_OK || finished == KELVO_INPUT_ERROR,
            "a built beam is taken or refused", finished);
    checkError(model, finished, in);
    require(kelvo_builder_sections(model, 4) ==
                (finished == KELVO_OK ? KELVO_ARGUMENT_ERROR : KELVO_INPUT_ERROR),
            "no builder call after the finish");
    if (finished != KELVO_OK) {
        return;
    }
    roundTrip(model);
    const int length = kelvo_beam_text(model, nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    kelvo_beam_text(model, text.data(), length + 1);
    const Handle read(kelvo_model_create(text.data(), length, "fuzz"));
    const int analysed = kelvo_analyse(model);
    require(kelvo_analyse(read.model) == analysed, "the built and the read beam analyse alike");
    if (analysed == KELVO_OK) {
        const std::vector<double> a = sectionTable(model), b = sectionTable(read.model);
        require(a.size() == b.size() &&
                    (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0),
                "the built beam's section table is the read beam's, bit for bit");
    }
}

// The text of one part of a handle's error.
std::string errorPart(const KelvoModel* model, int part) {
    const int length = kelvo_error_text(model, part, nullptr, 0);
    std::string text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1U, '\0');
    kelvo_error_text(model, part, text.data(), static_cast<int>(text.size()));
    return text;
}

// The values of the four tables of a finished model: section, support, extremes, traffic (0
// without traffic).
std::array<long long, 4> tableSizes(KelvoModel* model) {
    const long long n = kelvo_count(model, KELVO_SPANS);
    const long long points = n * (kelvo_count(model, KELVO_SECTIONS) + 1);
    const long long sets = kelvo_count(model, KELVO_FACTOR_SETS);
    const long long bounds = KELVO_TABLE_PARTS + 2 * sets;
    return {points * (1 + 5 * bounds), (n + 1) * (1 + 3 * bounds), 12 * n * (3 + 2 * sets),
            kelvo_count(model, KELVO_TRAFFIC_MODELS) > 0 ? 30 * points + 20 * (n + 1) + 36 * n : 0};
}

// The most values of the tables read here.
constexpr long long kMostTableValues = 1 << 22;

// Every table of an analysed model through the four calls, one after the other as
// kelvo_analyse_tables writes them.
std::vector<double> everyTable(KelvoModel* model) {
    const std::array<long long, 4> sizes = tableSizes(model);
    std::vector<double> values(static_cast<std::size_t>(sizes[0] + sizes[1] + sizes[2] + sizes[3]));
    double* out = values.data();
    using Table = int (*)(KelvoModel*, int, double*, int);
    const Table tables[] = {kelvo_section_table, kelvo_support_table, kelvo_extremes_table,
                            kelvo_traffic_table};
    for (std::size_t k = 0; k < 4; ++k) {
        if (sizes[k] > 0) {
            require(tables[k](model, KELVO_ALL, out, static_cast<int>(sizes[k])) == KELVO_OK,
                    "an analysed model gives its tables");
            out += sizes[k];
        }
    }
    return values;
}

// The same fields set by kelvo_builder_beam at once and by the single builder calls: the same
// status and error, then kelvo_analyse_tables of the handle being built against the finish, the
// analysis and the four tables of the other.
void buildAtOnce(FuzzInput& in) {
    static const char* const kNames[] = {nullptr, "", "g", "ultimate"};
    auto name = [&] { return kNames[in.byte() % 4U]; };
    const int spans = in.count(0, 4), supports = in.count(0, 5), loads = in.count(0, 4);
    const int hinges = in.count(0, 5), sets = in.count(0, 3);
    const std::vector<double> length = builderValues(spans, in), e = builderValues(spans, in),
                              i = builderValues(spans, in),
                              flexibility = builderValues(supports, in);
    const std::size_t m = held(loads) ? static_cast<std::size_t>(loads) : 0U;
    std::vector<int> kind(m), span(m), category(m);
    std::vector<const char*> group(m);
    for (std::size_t k = 0; k < m; ++k) {
        kind[k] = in.count(0, 6);
        span[k] = in.count(-2, 4);
        category[k] = in.count(0, 3);
        group[k] = name();
    }
    const std::vector<double> value = builderValues(loads, in), position = builderValues(loads, in),
                              end = builderValues(loads, in), load = builderValues(loads, in),
                              coefficients = builderValues(hinges, in);
    const int heldSets = held(sets) ? sets : 0;
    std::vector<double> factors(static_cast<std::size_t>(4 * heldSets));
    std::vector<const char*> setNames(static_cast<std::size_t>(heldSets));
    for (int k = 0; k < heldSets; ++k) {
        setNames[static_cast<std::size_t>(k)] = name();
        for (int j = 0; j < 4; ++j) {
            factors[static_cast<std::size_t>(4 * k + j)] = in.value();
        }
    }
    KelvoBeamFields f{};
    f.title = name();
    f.lengthUnit = name();
    f.forceUnit = name();
    f.spanCount = spans;
    f.spanLength = arrayOf(length, spans, in);
    f.spanE = arrayOf(e, spans, in);
    f.spanI = arrayOf(i, spans, in);
    f.supportCount = supports;
    f.supportFlexibility = arrayOf(flexibility, supports, in);
    f.leftEnd = in.value();
    f.rightEnd = in.value();
    f.loadCount = loads;
    f.loadKind = arrayOf(kind, loads, in);
    f.loadSpan = arrayOf(span, loads, in);
    f.loadValue = arrayOf(value, loads, in);
    f.loadPosition = arrayOf(position, loads, in);
    f.loadEndValue = arrayOf(end, loads, in);
    f.loadLength = arrayOf(load, loads, in);
    f.loadCategory = arrayOf(category, loads, in);
    f.loadGroup = in.flag() ? arrayOf(group, loads, in) : nullptr;
    f.hingeMode = in.count(-3, 1);
    f.hingeCount = hinges;
    f.hingeCoefficients = arrayOf(coefficients, hinges, in);
    f.sections = in.count(0, 16);
    f.factorSetCount = sets;
    f.factorSetName = arrayOf(setNames, sets, in);
    f.factors = in.flag() ? nullptr : arrayOf(factors, held(sets) ? 4 * sets : -1, in);

    const Handle single(kelvo_builder_create("fuzz")), once(kelvo_builder_create("fuzz"));
    KelvoModel* model = single.model;
    // The single calls in turn, up to the first refused.
    const std::function<int()> calls[] = {
        [&] { return kelvo_builder_text(model, f.title, f.lengthUnit, f.forceUnit); },
        [&] { return kelvo_builder_spans(model, f.spanCount, f.spanLength, f.spanE, f.spanI); },
        [&] { return kelvo_builder_supports(model, f.supportCount, f.supportFlexibility); },
        [&] { return kelvo_builder_ends(model, f.leftEnd, f.rightEnd); },
        [&] {
            return kelvo_builder_loads(model, f.loadCount, f.loadKind, f.loadSpan, f.loadValue,
                                       f.loadPosition, f.loadEndValue, f.loadLength, f.loadCategory,
                                       f.loadGroup);
        },
        [&] { return kelvo_builder_hinges(model, f.hingeMode, f.hingeCount, f.hingeCoefficients); },
        [&] { return kelvo_builder_sections(model, f.sections); }};
    int status = KELVO_OK;
    for (std::size_t k = 0; k < std::size(calls) && status == KELVO_OK; ++k) {
        status = calls[k]();
    }
    const bool setsGiven =
        f.factorSetCount == 0 || (f.factorSetName != nullptr && f.factors != nullptr);
    for (int k = 0; k < sets && setsGiven && status == KELVO_OK; ++k) {
        const double* set = f.factors + 4 * k;
        status =
            kelvo_builder_factor_set(model, f.factorSetName[k], set[0], set[1], set[2], set[3]);
    }
    const int together = kelvo_builder_beam(once.model, &f);
    if (status == KELVO_OK && !setsGiven) {
        require(together == KELVO_ARGUMENT_ERROR, "the sets of factors need their arrays");
        return;
    }
    require(together == status, "the fields at once have the status of the single calls", together);
    require(errorPart(once.model, KELVO_ERROR_MESSAGE) == errorPart(model, KELVO_ERROR_MESSAGE),
            "the fields at once have the error of the single calls");
    if (status != KELVO_OK) {
        return;
    }
    const int finished = kelvo_builder_finish(model);
    long long total = 0;
    if (finished == KELVO_OK) {
        const std::array<long long, 4> sizes = tableSizes(model);
        total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
        if (total > kMostTableValues) {
            return;
        }
    }
    const int analysed = finished == KELVO_OK ? kelvo_analyse(model) : finished;
    const std::vector<double> tables =
        analysed == KELVO_OK ? everyTable(model) : std::vector<double>{};
    const int count = static_cast<int>(total);
    std::vector<double> values(static_cast<std::size_t>(count) + 1, -7.0);
    if (finished == KELVO_OK && in.flag()) {
        require(
            kelvo_analyse_tables(once.model, values.data(), count - 1) == KELVO_ARGUMENT_ERROR &&
                values.front() == -7.0,
            "tables that do not fit are refused before anything is written");
    }
    require(kelvo_analyse_tables(once.model, values.data(), count) == analysed,
            "the analysis with its tables has the status of the finish and the analysis", analysed);
    require(errorPart(once.model, KELVO_ERROR_MESSAGE) == errorPart(model, KELVO_ERROR_MESSAGE),
            "the analysis with its tables has the error of the finish and the analysis");
    if (analysed == KELVO_OK) {
        require(std::memcmp(values.data(), tables.data(), tables.size() * sizeof(double)) == 0 &&
                    values.back() == -7.0,
                "the tables of the one call are the four tables, bit for bit, and nothing beyond");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput head(data, size);
    const std::size_t control = head.word() % 256U;
    const std::size_t start = size < 2 ? size : 2;
    const std::size_t textStart = start + control < size ? start + control : size;
    FuzzInput in(data + start, textStart - start);
    const char* text = reinterpret_cast<const char*>(data + textStart);
    const int length = static_cast<int>(size - textStart);

    {
        FuzzInput fields(data + textStart, size - textStart);
        buildFrom(fields);
    }
    {
        FuzzInput fields(data + textStart, size - textStart);
        buildAtOnce(fields);
    }
    const Handle handle(kelvo_model_create(size == textStart ? nullptr : text, length, "fuzz"));
    KelvoModel* model = handle.model;
    const int created = kelvo_error_status(model);
    require(created == KELVO_OK || created == KELVO_INPUT_ERROR, "a text is taken or refused",
            created);
    checkError(model, created, in);
    if (created != KELVO_OK) {
        double value = 0.0;
        require(kelvo_analyse(model) == created &&
                    kelvo_section_values(model, KELVO_ABSCISSA, 0, 0, 1, &value, 1) == created &&
                    kelvo_count(model, KELVO_SPANS) == -1 && kelvo_error_status(model) == created,
                "a refused beam answers with its error and keeps it");
        return 0;
    }
    const int spans = kelvo_count(model, KELVO_SPANS);
    const int sections = kelvo_count(model, KELVO_SECTIONS);
    const int sets = kelvo_count(model, KELVO_FACTOR_SETS);
    require(
        spans >= 1 && sections >= 1 && sets >= 0 && kelvo_count(model, KELVO_SUPPORTS) == spans + 1,
        "the counts of a taken beam");
    if (in.flag()) {
        double value = 0.0;
        require(
            kelvo_support_values(model, KELVO_REACTION, 0, 0, 0, &value, 1) == KELVO_NOT_ANALYSED,
            "results before the analysis are refused");
    }
    const int analysed = kelvo_analyse(model);
    // A beam whose results overflow a double is refused by the analysis, with its field.
    require(analysed == KELVO_OK || analysed == KELVO_INPUT_ERROR,
            "a taken beam is analysed or its results refused", analysed);
    checkError(model, analysed, in);
    roundTrip(model);
    if (analysed != KELVO_OK) {
        double value = 0.0;
        require(
            kelvo_support_values(model, KELVO_REACTION, 0, 0, 0, &value, 1) == KELVO_NOT_ANALYSED,
            "a refused analysis leaves no results");
        return 0;
    }
    while (!in.exhausted()) {
        switch (in.byte() % 6U) {
            case 0:
            case 1:
                readValues(model, spans, sections, sets, in);
                break;
            case 4:
                readTraffic(model, spans, sections, in);
                break;
            case 5:
                readInfluence(model, spans, sections, in);
                break;
            case 2: {
                const int what = in.count(-1, 7);
                const int got = kelvo_count(model, what);
                require((got >= 0) == (what >= KELVO_SPANS && what <= KELVO_ACTIONS),
                        "a count code is taken exactly when it is known", what);
                checkError(model, got >= 0 ? KELVO_OK : KELVO_ARGUMENT_ERROR, in);
                break;
            }
            default: {
                const int set = in.count(-1, sets + 1);
                int capacity = in.count(0, 8);
                capacity = capacity > 16 ? 16 : capacity;
                const std::size_t cells = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
                Guarded<char> buffer(cells);
                const bool action = in.flag();
                const int actions = kelvo_count(model, KELVO_ACTIONS);
                const int got =
                    action ? kelvo_action_name(model, set, capacity > 0 ? buffer.data() : nullptr,
                                               capacity)
                           : kelvo_factor_set_name(
                                 model, set, capacity > 0 ? buffer.data() : nullptr, capacity);
                kelvo::fuzz::checkGuards();
                require(
                    (got >= 0) == (set >= 0 && set < (action ? actions : sets) && capacity >= 0),
                    "a set's or an action's name is written exactly when it exists", set);
                checkError(model, got >= 0 ? KELVO_OK : KELVO_ARGUMENT_ERROR, in);
                break;
            }
        }
    }
    return 0;
}

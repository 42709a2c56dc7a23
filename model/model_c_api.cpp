// The model's C interface: a handle around a beam file, its Model, its envelopes and extremes.
// Every entry point checks its arguments, then runs under the handle's lock and a catch-all, so
// that nothing throws across the interface and a refused call leaves the caller's arrays untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#if !defined(_WIN32)
#include <mutex>
#endif
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"
#include "model/model_handle.h"

namespace {

using kelvo::Bound;
using kelvo::beamfile::BeamFile;

// Marks a live handle; cleared when the handle is freed, so that a stale handle that still holds
// its memory is refused instead of used.
constexpr std::uint32_t kLiveTag = 0x4b4d444cu;  // "KMDL"

// What the last call left on a handle. A default record means success with four empty texts, which
// is how run and build clear an earlier error.
struct ErrorRecord {
    int status = KELVO_OK;
    std::string source;
    std::string item;
    std::string rule;
    std::string message;
};

// A refusal of the call in progress: the status with the item and rule it names.
struct Refusal {
    // The struct does not derive from std::exception, so a catch chain around code that refuses
    // needs its own clause for it; otherwise the refusal would end up in catch (...) as an unknown
    // failure.
    int status;
    std::string item;
    std::string rule;
};

// Being [[noreturn]], it can end a branch that has no value to return, as in analysed and
// influenceValue.
[[noreturn]] void refuse(int status, std::string item, std::string rule) {
    throw Refusal{status, std::move(item), std::move(rule)};
}

[[noreturn]] void refuseArgument(std::string item, std::string rule) {
    refuse(KELVO_ARGUMENT_ERROR, std::move(item), std::move(rule));
}

// Both ends belong to the range, so callers pass the last valid index: three sets are range(0, 2),
// which reads "0 to 2".
std::string range(int first, int last) {
    return std::to_string(first) + " to " + std::to_string(last);
}

// The lock of one handle. The Windows build has no std::mutex (its runtime has no threads
// library), so it takes the system's slim lock.
class HandleLock {
public:
#if defined(_WIN32)
    // Neither form of the lock may be taken twice by one thread. Code that holds a handle's lock
    // must therefore not call another entry point on the same handle.
    void lock() {
        AcquireSRWLockExclusive(&lock_);
    }
    void unlock() {
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
#else
    void lock() {
        mutex_.lock();
    }
    void unlock() {
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
#endif
};

// Holds a handle's lock for a scope.
class Locked {
public:
    // The lock is held from here to the end of the scope, whether that ends by return or by
    // exception. The object needs a name: an unnamed temporary would release the lock at the end
    // of its own statement.
    explicit Locked(HandleLock& lock) : lock_(lock) {
        lock_.lock();
    }
    // A copy would release the same lock a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() {
        lock_.unlock();
    }

private:
    HandleLock& lock_;
};

}  // namespace

// A handle is in one of three states: draft set while it is being built, file set once its beam
// has passed the checks, or neither when the beam was refused. In the refused state the error
// stays for good, since run and build return it unchanged. checked and supportPositions are filled
// together with file by take; results stays empty until an analysis succeeds.
struct KelvoModel {
    std::uint32_t tag = kLiveTag;
    // Mutable so that the readers of the error can lock a handle they hold as const.
    mutable HandleLock lock;
    std::string name;
    ErrorRecord error;
    std::optional<BeamFile> file;
    std::optional<kelvo::Model> checked;  // the model of the file's checks, for its analyses
    // The beam of a handle from kelvo_builder_create until kelvo_builder_finish checks it.
    std::optional<kelvo::beamfile::BeamFields> draft;
    std::optional<kelvo::Results> results;  // the envelopes and the extremes of every span
    std::vector<double> supportPositions;   // supports 0..n along the beam
    // A text that a call measured or cut, kept for the same call reading it whole (model_handle.h).
    std::string keptKey;
    std::string keptText;
};

namespace {

// Runs before the lock is taken, because the lock is itself part of the handle.
bool live(const KelvoModel* model) {
    return model != nullptr && model->tag == kLiveTag;
}

// Replaces the whole record, so no text of an earlier error survives beside a new status.
void setError(KelvoModel& model, ErrorRecord record) {
    model.error = std::move(record);
}

// Leaves the source empty. The message reads "count: -1 is negative" when there is an item, and is
// just the rule, such as "out of memory", when there is none.
void setRefusal(KelvoModel& model, const Refusal& refusal) {
    ErrorRecord record;
    record.status = refusal.status;
    record.item = refusal.item;
    record.rule = refusal.rule;
    record.message = refusal.item.empty() ? refusal.rule : refusal.item + ": " + refusal.rule;
    setError(model, std::move(record));
}

// Runs a call on a live handle under its lock: the status of the call, stored in the handle.
// A model whose beam was refused answers every call with its creation error, left as it is.
template <typename Body>
int run(KelvoModel* model, Body&& body) {
    // Without a live handle there is nowhere to store an error, so the returned status is all the
    // caller gets.
    if (!live(model)) {
        return KELVO_ARGUMENT_ERROR;
    }
    const Locked locked(model->lock);
    // Tested before the file, because a draft has no file either: the next test would return the
    // status of the last builder call, possibly KELVO_OK, although the body never ran.
    if (model->draft) {
        setRefusal(*model, {KELVO_ARGUMENT_ERROR, "model",
                            "still being built (call kelvo_builder_finish first)"});
        return model->error.status;
    }
    if (!model->file) {
        return model->error.status;
    }
    // The clauses go from the particular to the general. InputError and std::bad_alloc both derive
    // from std::exception, so placing that clause earlier would report them as internal errors.
    try {
        body(*model);
        // Clears the error only once the body has returned, so the handle describes its latest
        // call.
        setError(*model, {});
    } catch (const Refusal& refusal) {
        setRefusal(*model, refusal);
    } catch (const kelvo::InputError& error) {
        // A beam the analysis refuses (results beyond the range of a double), named as the
        // reader names a broken rule.
        setError(*model, {KELVO_INPUT_ERROR, model->name, error.item(), error.rule(),
                          model->name + ": " + error.what()});
    } catch (const std::bad_alloc&) {
        setRefusal(*model, {KELVO_OUT_OF_MEMORY, "", "out of memory"});
    } catch (const std::exception& error) {
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", error.what()});
    } catch (...) {
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", "unknown failure"});
    }
    return model->error.status;
}

// Copies text into a caller's buffer as the header promises; the length of the whole text.
int writeText(std::string_view text, char* buffer, int capacity) {
    // A null buffer or a capacity of 0 only measures the text; nothing is written.
    if (buffer != nullptr && capacity > 0) {
        // One place is reserved for the closing null character. With a capacity of 4, "abcdef" is
        // stored as "abc" plus the null, and the returned 6 tells the caller that 7 places are
        // needed.
        const std::size_t room = static_cast<std::size_t>(capacity) - 1;
        const std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // The full length without the null character, whether or not the text was cut, so a result
    // equal to or above the capacity means a cut text.
    return static_cast<int>(text.size());
}

// Null with a capacity of 0 is the valid way to ask for a length; null with room claimed is
// refused, since writeText would otherwise silently write nothing.
void checkBuffer(const char* buffer, int capacity) {
    if (capacity < 0) {
        refuseArgument("capacity", std::to_string(capacity) + " is negative");
    }
    if (buffer == nullptr && capacity > 0) {
        refuseArgument("buffer", "null, with a capacity of " + std::to_string(capacity));
    }
}

// The reference leads into the handle's own results, which the next analysis discards, so use it
// only while the handle's lock is held.
const kelvo::Results& analysed(const KelvoModel& model) {
    if (!model.results) {
        refuse(KELVO_NOT_ANALYSED, "model", "not analysed yet (call kelvo_analyse first)");
    }
    return *model.results;
}

// The bound of a value, or a bound of a set of factors: the factored one, or what gives it.
struct BoundChoice {
    int bound;
    // Null for a bound that needs no factors. Otherwise it points into the handle's beam file, so
    // a choice must not outlive the call that made it.
    const kelvo::PartialFactors* factors;
    // For an envelope of combinations: the set of factors of each of its combinations, in the
    // order of CombinationFactors::worstOf (empty for any other set).
    std::vector<int> members = {};
};

// Relies on the leading and governing codes forming one unbroken run of numbers.
bool ofFactorSet(int bound) {
    return bound == KELVO_FACTORED_LOWER || bound == KELVO_FACTORED_UPPER ||
           (bound >= KELVO_LEADING_LOWER && bound <= KELVO_GOVERNING_UPPER);
}

// The sets of factors of the combinations of envelope set `factorSet` (file.factors holds the
// sets of partial factors, then the combinations, then the envelopes, in the order of the file).
std::vector<int> envelopeMembers(const BeamFile& file, std::size_t factorSet) {
    // With 2 sets of partial factors, 3 combinations and 1 envelope, the combinations are sets 2
    // to 4 and the envelope is set 5, so firstCombination is 2 and firstEnvelope is 5.
    const std::size_t firstCombination = file.partialFactorSets();
    const std::size_t firstEnvelope = firstCombination + file.combinations.size();
    std::vector<int> members;
    // Any set before the envelopes has no members. Returning here also keeps the subtraction below
    // from wrapping around.
    if (factorSet < firstEnvelope) {
        return members;
    }
    for (const std::string& name : file.envelopes[factorSet - firstEnvelope].combinations) {
        const auto found =
            std::find_if(file.combinations.begin(), file.combinations.end(),
                         [&name](const kelvo::Combination& c) { return c.name == name; });
        // Turns the place among the combinations into the index of a set: where the combinations
        // start at set 2, the second one gives 2 + 1 = 3. A name without a match gives -1, the
        // value that also stands for "none governs".
        members.push_back(
            found == file.combinations.end()
                ? -1
                : static_cast<int>(firstCombination +
                                   static_cast<std::size_t>(found - file.combinations.begin())));
    }
    return members;
}

// A beam without sets gets its own message, as the general one would name the range "0 to -1".
void checkFactorSet(const BeamFile& file, int factorSet) {
    const int sets = static_cast<int>(file.factors.size());
    if (factorSet < 0 || factorSet >= sets) {
        refuseArgument("factorSet", sets == 0
                                        ? "the beam has no sets of factors"
                                        : "the beam has no set " + std::to_string(factorSet) +
                                              " of factors (sets are " + range(0, sets - 1) + ")");
    }
}

BoundChoice boundChoice(const BeamFile& file, int bound, int factorSet) {
    if (bound < KELVO_PERMANENT || bound > KELVO_GOVERNING_UPPER) {
        refuseArgument("bound", std::to_string(bound) + " is not a bound code (" +
                                    range(KELVO_PERMANENT, KELVO_GOVERNING_UPPER) + ")");
    }
    // factorSet is not looked at for these bounds, so a caller may pass any number there.
    if (!ofFactorSet(bound)) {
        return {bound, nullptr};
    }
    // Must precede the conversion and the indexing below, which would accept a negative number as
    // a huge index.
    checkFactorSet(file, factorSet);
    const auto set = static_cast<std::size_t>(factorSet);
    return {bound, &file.factors[set].factors,
            bound == KELVO_GOVERNING_LOWER || bound == KELVO_GOVERNING_UPPER
                ? envelopeMembers(file, set)
                : std::vector<int>{}};
}

// The set of factors of the combination that governs in an envelope (-1 for none) as a value.
double governingSet(int governing, const BoundChoice& choice) {
    // Translates a position among the envelope's combinations into the index of a set: with
    // members 2 and 4, position 1 gives 4. A position below 0 or past the list gives -1, which
    // also covers sets that are not envelopes, as their list is empty. The result is a double
    // because it goes into the caller's array of values.
    return governing < 0 || static_cast<std::size_t>(governing) >= choice.members.size()
               ? -1.0
               : choice.members[static_cast<std::size_t>(governing)];
}

// Expects a choice made by boundChoice or tableBounds: the factors are dereferenced for the
// factored, leading and governing codes without a test for null. After the range check of
// boundChoice, the default can only be KELVO_GOVERNING_UPPER.
double valueOf(const Bound& b, const BoundChoice& choice) {
    switch (choice.bound) {
        case KELVO_PERMANENT:
            return b.permanent;
        case KELVO_LOWER:
            return b.lower;
        case KELVO_UPPER:
            return b.upper;
        case KELVO_NEGATIVE_VARIABLE:
            return b.negativeVariable;
        case KELVO_POSITIVE_VARIABLE:
            return b.positiveVariable;
        case KELVO_NEGATIVE_TRAFFIC:
            return b.negativeTraffic;
        case KELVO_POSITIVE_TRAFFIC:
            return b.positiveTraffic;
        case KELVO_FACTORED_LOWER:
            return kelvo::factored(b, *choice.factors).lower;
        case KELVO_FACTORED_UPPER:
            return kelvo::factored(b, *choice.factors).upper;
        case KELVO_LEADING_LOWER:
            return kelvo::factored(b, *choice.factors).leadingLower;
        case KELVO_LEADING_UPPER:
            return kelvo::factored(b, *choice.factors).leadingUpper;
        case KELVO_GOVERNING_LOWER:
            return governingSet(kelvo::factored(b, *choice.factors).governingLower, choice);
        default:
            return governingSet(kelvo::factored(b, *choice.factors).governingUpper, choice);
    }
}

// The first and last index of a location: one of first..last, or all of them for KELVO_ALL.
std::pair<int, int> locationRange(const char* item, const char* what, int at, int first, int last) {
    // Tested before the limits, since the code for "all" does not have to lie within them. A
    // single location comes back as a range of one, so callers need only one loop.
    if (at == KELVO_ALL) {
        return {first, last};
    }
    if (at < first || at > last) {
        refuseArgument(item, std::string("the beam has no ") + what + " " + std::to_string(at) +
                                 " (" + what + "s are " + range(first, last) + ", or " +
                                 std::to_string(KELVO_ALL) + " for all)");
    }
    return {at, at};
}

// Callers run this before their first write, which is how a refused call leaves the array
// untouched. The needed count is a long long because the product of sections, spans and bounds can
// exceed an int.
void checkValues(const double* values, int count, long long needed) {
    if (count < 0) {
        refuseArgument("count", std::to_string(count) + " is negative");
    }
    // More room than needed is accepted, and the surplus places are not written.
    if (count < needed) {
        refuseArgument("count", std::to_string(count) + " values cannot hold the " +
                                    std::to_string(needed) + " that the call writes");
    }
    // Refused even when there is nothing to write, so a count of 0 still needs a pointer.
    if (values == nullptr) {
        refuseArgument("values", "null");
    }
}

double sectionValue(const kelvo::SectionEnvelope& section,
                    int quantity,
                    const BoundChoice& choice) {
    // The caller has checked the quantity, so the default is the abscissa, for which the choice of
    // bound plays no part.
    switch (quantity) {
        case KELVO_MOMENT_LEFT:
            return valueOf(section.momentLeft, choice);
        case KELVO_MOMENT_RIGHT:
            return valueOf(section.momentRight, choice);
        case KELVO_SHEAR_LEFT:
            return valueOf(section.shearLeft, choice);
        case KELVO_SHEAR_RIGHT:
            return valueOf(section.shearRight, choice);
        case KELVO_DEFLECTION:
            return valueOf(section.deflection, choice);
        default:
            return section.x;
    }
}

double supportValue(const KelvoModel& model,
                    std::size_t support,
                    int quantity,
                    const BoundChoice& choice) {
    // Reads the results without a test, so the caller must have passed through analysed first.
    const kelvo::SupportEnvelope& envelope = model.results->envelopes.supports[support];
    switch (quantity) {
        case KELVO_REACTION:
            return valueOf(envelope.reaction, choice);
        case KELVO_SUPPORT_MOMENT:
            return valueOf(envelope.moment, choice);
        case KELVO_SETTLEMENT:
            return valueOf(envelope.settlement, choice);
        default:
            return model.supportPositions[support];
    }
}

const kelvo::BoundExtremes& boundExtremes(const kelvo::ValueExtremes& extremes,
                                          int bound,
                                          int factorSet) {
    // The leading and governing codes share the extremes of the factored bound on their side;
    // extremeValue then picks what is wanted from them. Codes of a variable or traffic part must
    // be refused beforehand: they would fall into the default and use a factor set that nobody
    // checked.
    switch (bound) {
        case KELVO_PERMANENT:
            return extremes.permanent;
        case KELVO_LOWER:
            return extremes.lower;
        case KELVO_UPPER:
            return extremes.upper;
        case KELVO_FACTORED_LOWER:
        case KELVO_LEADING_LOWER:
        case KELVO_GOVERNING_LOWER:
            return extremes.factored[static_cast<std::size_t>(factorSet)].lower;
        default:
            return extremes.factored[static_cast<std::size_t>(factorSet)].upper;
    }
}

// What a span's extremes give of one extreme for a bound: its value, or what gives it there.
double extremeValue(const kelvo::Extreme& extreme, const BoundChoice& choice) {
    // The leading and governing codes describe the combination at the place of the extreme, not an
    // extreme of their own. The abscissa is therefore the same for all three readings.
    switch (choice.bound) {
        case KELVO_LEADING_LOWER:
        case KELVO_LEADING_UPPER:
            return extreme.leading;
        case KELVO_GOVERNING_LOWER:
        case KELVO_GOVERNING_UPPER:
            return governingSet(extreme.governing, choice);
        default:
            return extreme.value;
    }
}

// One field of a traffic extreme.
double trafficField(const kelvo::TrafficBound& bound, int extreme, int field) {
    // Any code other than KELVO_TRAFFIC_MIN selects the maximum, so the caller has to check the
    // code. The model and direction come back as doubles, like the other fields.
    const kelvo::TrafficExtreme& x = extreme == KELVO_TRAFFIC_MIN ? bound.min : bound.max;
    switch (field) {
        case KELVO_TRAFFIC_VALUE:
            return x.value;
        case KELVO_TRAFFIC_COEXISTING:
            return x.coexisting;
        case KELVO_TRAFFIC_MODEL:
            return x.model;
        case KELVO_TRAFFIC_POSITION:
            return x.position;
        default:
            return x.direction;
    }
}

// The bounds of a table, in the order of the header: the seven parts, then the factored lower and
// upper bounds of each set.
std::vector<BoundChoice> tableBounds(const BeamFile& file) {
    // writeBounds relies on this exact order. With 2 sets the list has 7 + 4 = 11 entries.
    std::vector<BoundChoice> bounds = {{KELVO_PERMANENT, nullptr},
                                       {KELVO_LOWER, nullptr},
                                       {KELVO_UPPER, nullptr},
                                       {KELVO_NEGATIVE_VARIABLE, nullptr},
                                       {KELVO_POSITIVE_VARIABLE, nullptr},
                                       {KELVO_NEGATIVE_TRAFFIC, nullptr},
                                       {KELVO_POSITIVE_TRAFFIC, nullptr}};
    // The entries point into file.factors, so the list is valid only while those sets stay where
    // they are.
    for (const kelvo::beamfile::FactorSet& set : file.factors) {
        bounds.push_back({KELVO_FACTORED_LOWER, &set.factors});
        bounds.push_back({KELVO_FACTORED_UPPER, &set.factors});
    }
    return bounds;
}

// Writes the value of every bound of b into its plane of a table: out[k * plane] for bound k.
// The factored pair of a set comes from one evaluation of kelvo::factored, which is what
// valueOf evaluates for each of the two, so the bits are those of the single reads.
void writeBounds(const Bound& b,
                 const std::vector<BoundChoice>& bounds,
                 double* out,
                 std::size_t plane) {
    out[0] = b.permanent;
    out[plane] = b.lower;
    out[2 * plane] = b.upper;
    out[3 * plane] = b.negativeVariable;
    out[4 * plane] = b.positiveVariable;
    out[5 * plane] = b.negativeTraffic;
    out[6 * plane] = b.positiveTraffic;
    // Goes by pairs, as the lower and upper bound of a set stand side by side and share their
    // factors. After the seven parts, the first set takes planes 7 and 8 and the second takes 9
    // and 10.
    for (std::size_t k = KELVO_TABLE_PARTS; k + 1 < bounds.size(); k += 2) {
        const kelvo::FactoredBound f = kelvo::factored(b, *bounds[k].factors);
        out[k * plane] = f.lower;
        out[(k + 1) * plane] = f.upper;
    }
}

// The planes of the section values of the five quantities, in the order of their codes.
const Bound& sectionBound(const kelvo::SectionEnvelope& section, int quantity) {
    switch (quantity) {
        case KELVO_MOMENT_LEFT:
            return section.momentLeft;
        case KELVO_MOMENT_RIGHT:
            return section.momentRight;
        case KELVO_SHEAR_LEFT:
            return section.shearLeft;
        case KELVO_SHEAR_RIGHT:
            return section.shearRight;
        default:
            return section.deflection;
    }
}

// Writes the five fields of a traffic extreme into their planes: out[f * plane] for field f.
void writeTrafficFields(const kelvo::TrafficExtreme& x, double* out, std::size_t plane) {
    out[0] = x.value;
    out[plane] = x.coexisting;
    out[2 * plane] = x.model;
    out[3 * plane] = x.position;
    out[4 * plane] = x.direction;
}

// Only for values that cannot be negative, such as the sizes of ranges that have been checked.
std::size_t toSize(long long value) {
    return static_cast<std::size_t>(value);
}

// The value of an influence line that the arguments of the kelvo_influence_ calls name.
kelvo::ValueAt influenceValue(int quantity, int location, double x) {
    // Only the quantity is checked here. The location and x go on as they are and are judged by
    // the model, whose refusal onModel renames.
    kelvo::Quantity q{};
    switch (quantity) {
        case KELVO_REACTION:
            q = kelvo::Quantity::reaction;
            break;
        case KELVO_SUPPORT_MOMENT:
            q = kelvo::Quantity::supportMoment;
            break;
        case KELVO_MOMENT_LEFT:
            q = kelvo::Quantity::momentLeft;
            break;
        case KELVO_MOMENT_RIGHT:
            q = kelvo::Quantity::momentRight;
            break;
        case KELVO_SHEAR_LEFT:
            q = kelvo::Quantity::shearLeft;
            break;
        case KELVO_SHEAR_RIGHT:
            q = kelvo::Quantity::shearRight;
            break;
        case KELVO_DEFLECTION:
            q = kelvo::Quantity::deflection;
            break;
        default:
            refuseArgument("quantity", std::to_string(quantity) +
                                           " is not a quantity of an influence line (" +
                                           range(KELVO_MOMENT_LEFT, KELVO_DEFLECTION) + ", " +
                                           std::to_string(KELVO_REACTION) + " or " +
                                           std::to_string(KELVO_SUPPORT_MOMENT) + ")");
    }
    // A support value has no abscissa, so x is replaced by 0 and whatever the caller passed has no
    // effect.
    return {q, location, kelvo::isSupportQuantity(q) ? 0.0 : x};
}

// Unlike checkArray, this refuses null even for a count of 0.
void checkPositions(const double* positions) {
    if (positions == nullptr) {
        refuseArgument("positions", "null");
    }
}

// A call of the model on the handle's beam, its refusals named as the arguments: the model names
// the value "locations[0].span" or "value.span" (or .support, .x) and a position "positions[i]".
template <typename Call>
auto onModel(const KelvoModel& m, Call&& call) {
    try {
        return call(*m.checked);
    } catch (const kelvo::InputError& error) {
        const std::string& item = error.item();
        // Takes what follows the last dot, so "locations[0].x" gives "x". Without a dot rfind
        // returns npos, and npos + 1 wraps to 0, so the whole item is kept.
        const std::string field = item.substr(item.rfind('.') + 1);
        // Thrown as a Refusal from within the handler, so run stores the argument's name and adds
        // no source, unlike an InputError that reaches run directly. "positions[3]" keeps its
        // index, and anything that is neither a position nor x is reported as the location.
        refuse(KELVO_INPUT_ERROR,
               item.rfind("positions", 0) == 0 ? item
               : field == "x"                  ? "x"
                                               : "location",
               error.rule());
    }
}

// Takes a checked beam file and its model into the handle, with the positions of its supports.
void take(KelvoModel& model, kelvo::beamfile::CheckedFile checked) {
    // Computed in a local first because growing a vector can throw; from there on the handle only
    // receives moves.
    std::vector<double> positions;
    positions.reserve(checked.file.beam.spans.size() + 1);
    double position = 0.0;
    positions.push_back(position);
    for (const kelvo::Span& span : checked.file.beam.spans) {
        // A running sum of the lengths: spans of 4, 6 and 5 place the supports at 0, 4, 10 and 15.
        position += span.length;
        positions.push_back(position);
    }
    model.file = std::move(checked.file);
    model.checked = std::move(checked.model);
    model.supportPositions = std::move(positions);
}

// Runs a call of the builder on a live handle that is being built, under its lock. The body
// makes what it sets apart and moves it into the draft at its end, so a refused call leaves the
// draft as it was.
template <typename Body>
int build(KelvoModel* model, Body&& body) {
    if (!live(model)) {
        return KELVO_ARGUMENT_ERROR;
    }
    const Locked locked(model->lock);
    // Without a draft the handle is either refused, and keeps its creation error, or already
    // built, and is told that the call comes too late.
    if (!model->draft) {
        if (!model->file) {
            return model->error.status;
        }
        setRefusal(*model,
                   {KELVO_ARGUMENT_ERROR, "model",
                    "already built (kelvo_builder_ calls come before kelvo_builder_finish)"});
        return model->error.status;
    }
    // The same order of clauses as in run, with the reader's FileError in the place of InputError.
    // It carries its own source and message, so it is stored without going through setRefusal.
    try {
        body(*model->draft);
        setError(*model, {});
    } catch (const Refusal& refusal) {
        setRefusal(*model, refusal);
    } catch (const kelvo::beamfile::FileError& error) {
        // A field of a combination's or an envelope's JSON, refused by the reader.
        setError(*model,
                 {KELVO_INPUT_ERROR, error.source(), error.item(), error.rule(), error.what()});
    } catch (const std::bad_alloc&) {
        setRefusal(*model, {KELVO_OUT_OF_MEMORY, "", "out of memory"});
    } catch (const std::exception& error) {
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", error.what()});
    } catch (...) {
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", "unknown failure"});
    }
    return model->error.status;
}

// Run this before checkArray and before the count is converted to an unsigned size.
void checkCount(int count, const char* item) {
    if (count < 0) {
        refuseArgument(item, std::to_string(count) + " is negative");
    }
}

// An array of count elements that the call reads: null only when count is 0.
template <typename T>
void checkArray(const T* array, int count, const char* item) {
    // A negative count would pass here, which is why checkCount comes first.
    if (array == nullptr && count > 0) {
        refuseArgument(item, "null, with a count of " + std::to_string(count));
    }
}

// Names one element in a refusal: "kind" and 2 give "kind[2]".
std::string indexed(const char* item, int i) {
    return std::string(item) + "[" + std::to_string(i) + "]";
}

// A category of loads or a kind of actions: KELVO_LOAD_PERMANENT or KELVO_LOAD_VARIABLE.
void checkCategory(int category, const std::string& item) {
    // Callers convert the number to kelvo::Category right after this, so it must be one of the two
    // codes.
    if (category != KELVO_LOAD_PERMANENT && category != KELVO_LOAD_VARIABLE) {
        refuseArgument(item, std::to_string(category) + " is not a load category (" +
                                 range(KELVO_LOAD_PERMANENT, KELVO_LOAD_VARIABLE) + ")");
    }
}

// An optional number of the builder: NaN for absent (a beam file holds no NaN).
std::optional<double> optionalNumber(double value) {
    // Only NaN differs from itself, so the comparison needs no library call.
    return value != value ? std::nullopt : std::optional<double>(value);
}

// ---- The tables: every result of one kind in planes (kelvo_section_table and the others) ----

// The values of the tables of spans (or supports, for the support table) first..last.
long long sectionTableSize(const BeamFile& file, int first, int last) {
    // Each section takes one abscissa plus five quantities times the bounds. For 2 spans at 10
    // intervals with 1 set of factors there are 7 + 2 = 9 bounds, so the size is 11 * 2 * (1 + 45)
    // = 1012. It has to agree with what writeSectionTable fills, since the writer makes no check
    // of its own.
    const long long bounds = KELVO_TABLE_PARTS + 2 * static_cast<long long>(file.factors.size());
    const long long quantities = KELVO_DEFLECTION - KELVO_MOMENT_LEFT + 1;
    return (static_cast<long long>(file.sections) + 1) * (last - first + 1) *
           (1 + quantities * bounds);
}

long long supportTableSize(const BeamFile& file, int first, int last) {
    // One position and three quantities per support: 3 supports with 1 set of factors need 3 * (1
    // + 27) = 84 values.
    const long long bounds = KELVO_TABLE_PARTS + 2 * static_cast<long long>(file.factors.size());
    return (last - first + 1) * (1 + 3 * bounds);
}

long long extremesTableSize(const BeamFile& file, int first, int last) {
    // Four numbers (the minimum, its abscissa, the maximum, its abscissa) for each span, quantity
    // and bound. Two spans with 1 set of factors need 4 * 2 * 3 * 5 = 120.
    return 4LL * (last - first + 1) * 3 * (3 + 2 * static_cast<long long>(file.factors.size()));
}

long long trafficTableSize(const BeamFile& file, int first, int last) {
    // The factors count planes: 30 is 3 quantities by 2 extremes by 5 fields, 20 is 2 by 2 by 5
    // for the supports, and 36 is 3 by 2 by 6 for the extremes over a span, which add an abscissa.
    // Two spans at 10 intervals need 660 + 60 + 72 = 792.
    const long long spans = last - first + 1;
    return 30 * (static_cast<long long>(file.sections) + 1) * spans + 20 * (spans + 1) + 36 * spans;
}

void writeSectionTable(
    const BeamFile& file, const kelvo::Results& results, int first, int last, double* values) {
    const kelvo::Envelopes& envelopes = results.envelopes;
    const std::vector<BoundChoice> bounds = tableBounds(file);
    const long long perSpan = static_cast<long long>(envelopes.sections) + 1;
    // The length of a plane: one place per section of the spans asked for, span after span.
    // Neighbouring places in the output are thus the same result at neighbouring sections.
    const std::size_t p = toSize(perSpan * (last - first + 1));
    std::size_t at = 0;  // the section's place in each plane
    for (int s = first; s <= last; ++s) {
        for (const kelvo::SectionEnvelope& section :
             envelopes.spans[static_cast<std::size_t>(s - 1)].sections) {
            values[at] = section.x;
            for (int q = KELVO_MOMENT_LEFT; q <= KELVO_DEFLECTION; ++q) {
                // Plane 0 holds the abscissae, and each quantity then takes as many planes as
                // there are bounds. With 9 bounds the third quantity, the shear on the left,
                // starts at plane 1 + 2 * 9 = 19.
                const std::size_t firstPlane =
                    1 + static_cast<std::size_t>(q - KELVO_MOMENT_LEFT) * bounds.size();
                writeBounds(sectionBound(section, q), bounds, values + firstPlane * p + at, p);
            }
            ++at;
        }
    }
}

void writeSupportTable(
    const KelvoModel& m, const kelvo::Results& results, int first, int last, double* values) {
    const std::vector<BoundChoice> bounds = tableBounds(*m.file);
    // Each plane has one place per support asked for. With 9 bounds the reaction starts at plane
    // 1, the moment at 10 and the settlement at 19.
    const std::size_t p = toSize(last - first + 1);
    const std::size_t b = bounds.size();
    for (int j = first; j <= last; ++j) {
        // The place in the output counts from the first support asked for, while the results are
        // indexed by the support's own number.
        const std::size_t at = static_cast<std::size_t>(j - first);
        const std::size_t i = static_cast<std::size_t>(j);
        const kelvo::SupportEnvelope& envelope = results.envelopes.supports[i];
        values[at] = m.supportPositions[i];
        writeBounds(envelope.reaction, bounds, values + (1 + 0 * b) * p + at, p);
        writeBounds(envelope.moment, bounds, values + (1 + 1 * b) * p + at, p);
        writeBounds(envelope.settlement, bounds, values + (1 + 2 * b) * p + at, p);
    }
}

void writeExtremesTable(
    const BeamFile& file, const kelvo::Results& results, int first, int last, double* values) {
    const std::size_t sets = file.factors.size();
    const std::size_t e = 3 + 2 * sets;  // the extreme bounds
    // A plane holds four numbers for each span, side by side, in contrast to the other tables,
    // where each number has a plane of its own.
    const std::size_t p = toSize(4LL * (last - first + 1));
    for (int s = first; s <= last; ++s) {
        const kelvo::SpanExtremes& extremes = results.extremes[static_cast<std::size_t>(s - 1)];
        const kelvo::ValueExtremes* const quantities[] = {&extremes.moment, &extremes.shear,
                                                          &extremes.deflection};
        for (std::size_t k = 0; k < 3; ++k) {
            const kelvo::ValueExtremes& value = *quantities[k];
            // Starts at the first plane of quantity k, at the span's four places. For 2 spans and
            // 1 set of factors, e is 5 and p is 8, so the shear of span 2 starts at 1 * 5 * 8 + 4
            // = 44.
            double* out = values + k * e * p + 4 * static_cast<std::size_t>(s - first);
            // Writes one bound and steps to the same places in the next plane, so the order of the
            // calls below is the order of the planes.
            const auto put = [&](const kelvo::BoundExtremes& b) {
                out[0] = b.minimum.value;
                out[1] = b.minimum.x;
                out[2] = b.maximum.value;
                out[3] = b.maximum.x;
                out += p;
            };
            put(value.permanent);
            put(value.lower);
            put(value.upper);
            for (std::size_t set = 0; set < sets; ++set) {
                put(value.factored[set].lower);
                put(value.factored[set].upper);
            }
        }
    }
}

void writeTrafficTable(const kelvo::Results& results, int first, int last, double* values) {
    const kelvo::Envelopes& envelopes = results.envelopes;
    const kelvo::TrafficEnvelopes& traffic = envelopes.traffic;
    const long long spans = last - first + 1;
    // For a beam without traffic the lists in the envelopes are empty. The table keeps its full
    // size and is filled from these default objects.
    const kelvo::TrafficBound none{};
    const kelvo::TrafficSpanExtremes noExtremes{};
    // 1. The sections: plane (2k + x)5 + f.
    const std::size_t p = toSize((static_cast<long long>(envelopes.sections) + 1) * spans);
    std::size_t at = 0;
    for (int s = first; s <= last; ++s) {
        const std::size_t perSpan = static_cast<std::size_t>(envelopes.sections) + 1;
        for (std::size_t i = 0; i < perSpan; ++i) {
            // Starts with the defaults and is redirected to real values only when the beam has
            // traffic, so the writing below needs no second case.
            const kelvo::TrafficBound* bounds[] = {&none, &none, &none};
            if (!traffic.spans.empty()) {
                const kelvo::TrafficSection& section =
                    traffic.spans[static_cast<std::size_t>(s - 1)].sections[i];
                bounds[0] = &section.moment;
                bounds[1] = &section.shear;
                bounds[2] = &section.deflection;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                // Minimum and maximum alternate, with five planes each: the shear (k = 1) has its
                // minimum in planes 0 + 10 to 14 and its maximum in 15 to 19.
                writeTrafficFields(bounds[k]->min, values + (2 * k) * 5 * p + at, p);
                writeTrafficFields(bounds[k]->max, values + (2 * k + 1) * 5 * p + at, p);
            }
            ++at;
        }
    }
    // 2. The supports at the ends of the spans: plane (2k + x)5 + f.
    double* const supports = values + 30 * p;
    const std::size_t q = toSize(spans + 1);
    // Span s lies between supports s - 1 and s, so the range starts one lower than the spans do
    // and has one place more. For span 3 alone these are supports 2 and 3.
    for (int j = first - 1; j <= last; ++j) {
        const kelvo::TrafficBound* bounds[] = {&none, &none};
        if (!traffic.supports.empty()) {
            const kelvo::TrafficSupport& support = traffic.supports[static_cast<std::size_t>(j)];
            bounds[0] = &support.reaction;
            bounds[1] = &support.moment;
        }
        const std::size_t place = static_cast<std::size_t>(j - (first - 1));
        for (std::size_t k = 0; k < 2; ++k) {
            writeTrafficFields(bounds[k]->min, supports + (2 * k) * 5 * q + place, q);
            writeTrafficFields(bounds[k]->max, supports + (2 * k + 1) * 5 * q + place, q);
        }
    }
    // 3. The extremes over each span: plane (2k + x)6 + f, the abscissa in field 5.
    double* const extremes = supports + 20 * q;
    // Plane length of the third part, one place per span; it follows the 20 planes of the
    // supports.
    const std::size_t r = toSize(spans);
    for (int s = first; s <= last; ++s) {
        const kelvo::TrafficSpanExtremes& over =
            traffic.spans.empty() ? noExtremes
                                  : traffic.spans[static_cast<std::size_t>(s - 1)].extremes;
        const kelvo::TrafficSpanBound* bounds[] = {&over.moment, &over.shear, &over.deflection};
        const std::size_t place = static_cast<std::size_t>(s - first);
        for (std::size_t k = 0; k < 3; ++k) {
            const kelvo::TrafficSpanExtreme* sides[] = {&bounds[k]->min, &bounds[k]->max};
            for (std::size_t x = 0; x < 2; ++x) {
                double* out = extremes + (2 * k + x) * 6 * r + place;
                writeTrafficFields(sides[x]->extreme, out, r);
                // The sixth plane of the group, after the five that writeTrafficFields has filled.
                out[KELVO_TRAFFIC_ABSCISSA * r] = sides[x]->x;
            }
        }
    }
}

// The envelopes and extremes of a handle's model at its file's settings (kelvo_analyse).
kelvo::Results analyseHandle(const KelvoModel& m) {
    // Keeps the order of file.factors. The factored extremes are later read with the caller's
    // factorSet as the index, so the two orders must match.
    std::vector<kelvo::LimitState> limitStates;
    limitStates.reserve(m.file->factors.size());
    std::transform(m.file->factors.begin(), m.file->factors.end(), std::back_inserter(limitStates),
                   [](const kelvo::beamfile::FactorSet& set) {
                       return kelvo::LimitState{set.name, set.factors};
                   });
    return m.checked->results(m.file->sections, m.file->hinges, limitStates);
}

bool beingBuilt(KelvoModel* model) {
    // Expects a live handle. The lock is released on return, so the answer is only a hint for the
    // caller; kelvo_builder_finish tests the draft again under its own lock.
    const Locked locked(model->lock);
    return model->draft.has_value();
}

}  // namespace

extern "C" {

// Returns null only when the handle itself cannot be allocated. Any other failure, a refused beam
// included, returns a handle that carries the error, so the caller has to ask for its status and
// must free it in either case.
KelvoModel* KELVO_MODEL_CALL kelvo_model_create(const char* text, int length, const char* name) {
    KelvoModel* model = new (std::nothrow) KelvoModel;
    if (model == nullptr) {
        return nullptr;
    }
    try {
        model->name = name != nullptr ? name : "beam";
        // Must come before the conversion to size_t below, which would turn a negative length into
        // a huge one.
        if (length < 0) {
            refuseArgument("length", std::to_string(length) + " is negative");
        }
        if (text == nullptr && length > 0) {
            refuseArgument("text", "null, with a length of " + std::to_string(length));
        }
        // Null with a length of 0 becomes an empty text, which then goes to the reader like any
        // other.
        const std::string_view view(text != nullptr ? text : "", static_cast<std::size_t>(length));
        take(*model, kelvo::beamfile::readCheckedFile(view, model->name));
    } catch (const kelvo::beamfile::FileError& error) {
        // An empty file is what marks a handle as refused for all later calls, so each of these
        // clauses makes sure of it before storing the error.
        model->file.reset();
        setError(*model,
                 {KELVO_INPUT_ERROR, error.source(), error.item(), error.rule(), error.what()});
    } catch (const Refusal& refusal) {
        model->file.reset();
        setRefusal(*model, refusal);
    } catch (const std::bad_alloc&) {
        model->file.reset();
        setRefusal(*model, {KELVO_OUT_OF_MEMORY, "", "out of memory"});
    } catch (const std::exception& error) {
        model->file.reset();
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", error.what()});
    } catch (...) {
        model->file.reset();
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", "unknown failure"});
    }
    return model;
}

// As with kelvo_model_create, null means that there was no memory for the handle. The draft set
// here is what admits the kelvo_builder_ calls and makes run refuse the others until
// kelvo_builder_finish.
KelvoModel* KELVO_MODEL_CALL kelvo_builder_create(const char* name) {
    KelvoModel* model = new (std::nothrow) KelvoModel;
    if (model == nullptr) {
        return nullptr;
    }
    try {
        model->name = name != nullptr ? name : "beam";
        model->draft.emplace();
    } catch (...) {
        // Only memory can run out here.
        model->draft.reset();
        setRefusal(*model, {KELVO_OUT_OF_MEMORY, "", "out of memory"});
    }
    return model;
}

// Null stands for an empty text. The copies are made before the draft is touched, since copying
// can run out of memory while the moves cannot fail.
int KELVO_MODEL_CALL kelvo_builder_text(KelvoModel* model,
                                        const char* title,
                                        const char* lengthUnit,
                                        const char* forceUnit) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        std::string t = title != nullptr ? title : "";
        std::string l = lengthUnit != nullptr ? lengthUnit : "";
        std::string f = forceUnit != nullptr ? forceUnit : "";
        draft.file.title = std::move(t);
        draft.file.units.length = std::move(l);
        draft.file.units.force = std::move(f);
    });
}

// Replaces the spans of an earlier call. Lengths and stiffnesses are not judged here, and a count
// of 0 is accepted; the beam's rules are applied in kelvo_builder_finish.
int KELVO_MODEL_CALL kelvo_builder_spans(
    KelvoModel* model, int count, const double* length, const double* E, const double* I) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        checkCount(count, "count");
        checkArray(length, count, "length");
        checkArray(E, count, "E");
        checkArray(I, count, "I");
        std::vector<kelvo::Span> spans(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < spans.size(); ++i) {
            spans[i] = {length[i], E[i], I[i]};
        }
        draft.file.beam.spans = std::move(spans);
    });
}

int KELVO_MODEL_CALL kelvo_builder_supports(KelvoModel* model,
                                            int count,
                                            const double* flexibility) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        checkCount(count, "count");
        checkArray(flexibility, count, "flexibility");
        // With a count of 0 the pointer may be null, and the empty range clears the list.
        draft.file.beam.supports.assign(flexibility, flexibility + count);
    });
}

// Sets both ends at once and stores the values unjudged.
int KELVO_MODEL_CALL kelvo_builder_ends(KelvoModel* model, double left, double right) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        draft.file.beam.ends = {left, right};
    });
}

// Replaces all loads of an earlier call, together with the action names that
// kelvo_builder_load_actions gave them, so that function has to be called after this one.
int KELVO_MODEL_CALL kelvo_builder_loads(KelvoModel* model,
                                         int count,
                                         const int* kind,
                                         const int* span,
                                         const double* value,
                                         const double* position,
                                         const double* endValue,
                                         const double* length,
                                         const int* category,
                                         const char* const* group) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        checkCount(count, "count");
        checkArray(kind, count, "kind");
        checkArray(span, count, "span");
        checkArray(value, count, "value");
        checkArray(position, count, "position");
        checkArray(endValue, count, "endValue");
        checkArray(length, count, "length");
        checkArray(category, count, "category");
        const auto n = static_cast<std::size_t>(count);
        std::vector<kelvo::Load> loads(n);
        // The spans are kept a second time beside the loads, and the flags below record which
        // loads were given a group. The three lists have one entry per load and are moved into the
        // draft together, so they cannot get out of step.
        std::vector<int> spans(span, span + count);
        std::vector<bool> grouped(n, false);
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Tested before the cast below, so that no number outside the enumeration becomes a
            // LoadKind.
            if (kind[i] < KELVO_LOAD_UNIFORM || kind[i] > KELVO_LOAD_SETTLEMENT) {
                refuseArgument(indexed("kind", i),
                               std::to_string(kind[i]) + " is not a load kind (" +
                                   range(KELVO_LOAD_UNIFORM, KELVO_LOAD_SETTLEMENT) + ")");
            }
            checkCategory(category[i], indexed("category", i));
            kelvo::Load& load = loads[k];
            load.kind = static_cast<kelvo::LoadKind>(kind[i]);
            load.span = span[i];
            load.value = value[i];
            // The fields that a kind has, as the reader takes them; the others stay 0.
            if (load.kind == kelvo::LoadKind::point || load.kind == kelvo::LoadKind::couple ||
                load.kind == kelvo::LoadKind::linear) {
                load.position = position[i];
            }
            // endValue and length are read for linear loads alone; what the caller passes for
            // other kinds is ignored, though the arrays must still exist.
            if (load.kind == kelvo::LoadKind::linear) {
                load.endValue = endValue[i];
                load.length = length[i];
            }
            load.category = static_cast<kelvo::Category>(category[i]);
            // The whole array may be null, or single entries of it. An empty string is not the
            // same as null: it leaves the group's name empty but still marks the load as having
            // been given one.
            if (group != nullptr && group[i] != nullptr) {
                load.group = group[i];
                grouped[k] = true;
            }
        }
        draft.file.beam.loads = std::move(loads);
        draft.loadSpans = std::move(spans);
        draft.loadGrouped = std::move(grouped);
    });
}

int KELVO_MODEL_CALL kelvo_builder_hinges(KelvoModel* model,
                                          int mode,
                                          int count,
                                          const double* coefficients) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        // Compared one by one, so the codes need not be consecutive.
        if (mode != KELVO_HINGES_NONE && mode != KELVO_HINGES_REDISTRIBUTION &&
            mode != KELVO_HINGES_CAPACITY) {
            refuseArgument("mode", std::to_string(mode) + " is not a hinge mode (" +
                                       std::to_string(KELVO_HINGES_NONE) + ", " +
                                       std::to_string(KELVO_HINGES_REDISTRIBUTION) + " or " +
                                       std::to_string(KELVO_HINGES_CAPACITY) + ")");
        }
        checkCount(count, "count");
        checkArray(coefficients, count, "coefficients");
        kelvo::Hinges hinges;
        hinges.mode = static_cast<kelvo::HingeMode>(mode);
        // Replaces the earlier coefficients. Their number is not compared with the supports here,
        // so the hinges may be given before the spans.
        hinges.coefficients.assign(coefficients, coefficients + count);
        draft.file.hinges = std::move(hinges);
    });
}

// Stores the interval count without judging it.
int KELVO_MODEL_CALL kelvo_builder_sections(KelvoModel* model, int sections) {
    return build(model,
                 [&](kelvo::beamfile::BeamFields& draft) { draft.file.sections = sections; });
}

// Adds a set at each call, and the order of the calls becomes the index that other functions take
// as factorSet. NaN for traffic means that no factor was given; NaN in the other three is stored
// as it is.
int KELVO_MODEL_CALL kelvo_builder_factor_set(KelvoModel* model,
                                              const char* name,
                                              double permanentUnfavourable,
                                              double permanentFavourable,
                                              double variable,
                                              double traffic) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        if (name == nullptr) {
            refuseArgument("name", "null");
        }
        kelvo::PartialFactors factors{permanentUnfavourable, permanentFavourable, variable,
                                      optionalNumber(traffic)};
        draft.file.factors.push_back({name, factors});
    });
}

int KELVO_MODEL_CALL kelvo_builder_traffic(KelvoModel* model, double step, double from, double to) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        // Each side is true for NaN, so the test is true when exactly one of the two is. NaN and 5
        // are refused naming "from", while 5 and NaN are refused naming "to".
        if ((from != from) != (to != to)) {
            refuseArgument(from != from ? "from" : "to",
                           "NaN beside a number (both NaN for no stretch)");
        }
        // Records that the beam has traffic settings. Only the step and the stretch are replaced:
        // load models and an action given earlier remain.
        draft.traffic = true;
        kelvo::Traffic& traffic = draft.file.beam.traffic;
        traffic.step = optionalNumber(step);
        traffic.stretch = from != from ? std::nullopt : std::optional(kelvo::Stretch{from, to});
    });
}

// Adds an action at each call, in the order that gives the actions their numbers. The psi values
// are stored unjudged.
int KELVO_MODEL_CALL kelvo_builder_action(
    KelvoModel* model, const char* name, int kind, double psi0, double psi1, double psi2) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        if (name == nullptr) {
            refuseArgument("name", "null");
        }
        checkCategory(kind, "kind");
        draft.file.beam.actions.push_back(
            {name, static_cast<kelvo::Category>(kind), psi0, psi1, psi2});
    });
}

int KELVO_MODEL_CALL kelvo_builder_load_actions(KelvoModel* model,
                                                int count,
                                                const char* const* action) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        checkCount(count, "count");
        checkArray(action, count, "action");
        std::vector<kelvo::Load>& loads = draft.file.beam.loads;
        // One entry per load is required, so the loads have to be set first. Without any loads
        // only a count of 0 passes.
        if (static_cast<std::size_t>(count) != loads.size()) {
            refuseArgument("count", std::to_string(count) + " actions for the " +
                                        std::to_string(loads.size()) +
                                        " loads of kelvo_builder_loads");
        }
        // All names are copied before any load is changed: a copy can run out of memory, and the
        // moves in the second loop cannot, so the loads get either all their names or none. A null
        // entry becomes an empty name.
        std::vector<std::string> names(loads.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = action[i] != nullptr ? action[i] : "";
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            loads[i].action = std::move(names[i]);
        }
    });
}

// Null empties the name. The call marks the beam as having traffic even when no action is named.
int KELVO_MODEL_CALL kelvo_builder_traffic_action(KelvoModel* model, const char* action) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        std::string name = action != nullptr ? action : "";
        draft.traffic = true;
        draft.file.beam.traffic.action = std::move(name);
    });
}

int KELVO_MODEL_CALL kelvo_builder_combination(KelvoModel* model, const char* json) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        if (json == nullptr) {
            refuseArgument("json", "null");
        }
        // Names the combination by its place, so that an error reads like one from a beam file:
        // the third is "combinations[2]".
        const std::string item =
            "combinations[" + std::to_string(draft.file.combinations.size()) + "]";
        // The text is parsed before the list grows, so a refused combination adds nothing and the
        // next attempt gets the same index.
        draft.file.combinations.push_back(
            kelvo::beamfile::parseCombination(json, item, model->name));
    });
}

int KELVO_MODEL_CALL kelvo_builder_envelope(KelvoModel* model, const char* json) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        if (json == nullptr) {
            refuseArgument("json", "null");
        }
        // Envelopes are counted apart from the combinations, so the first one is "envelopes[0]"
        // however many combinations there are.
        const std::string item = "envelopes[" + std::to_string(draft.file.envelopes.size()) + "]";
        draft.file.envelopes.push_back(kelvo::beamfile::parseEnvelope(json, item, model->name));
    });
}

int KELVO_MODEL_CALL kelvo_builder_load_model(KelvoModel* model,
                                              const char* name,
                                              double lane,
                                              int vehicle,
                                              const char* vehicleName,
                                              int axleCount,
                                              const double* axles,
                                              int spacingCount,
                                              const double* spacingMin,
                                              const double* spacingMax,
                                              const double* spacingStep) {
    return build(model, [&](kelvo::beamfile::BeamFields& draft) {
        if (vehicle != 0 && vehicle != 1) {
            refuseArgument("vehicle", std::to_string(vehicle) + " is not 0 (none) or 1");
        }
        kelvo::LoadModel loadModel;
        loadModel.name = name != nullptr ? name : "";
        loadModel.lane = lane;
        // The vehicle's arguments are read only in this branch. With a vehicle of 0 they may hold
        // anything, null pointers and negative counts included.
        if (vehicle == 1) {
            checkCount(axleCount, "axleCount");
            checkArray(axles, axleCount, "axles");
            checkCount(spacingCount, "spacingCount");
            checkArray(spacingMin, spacingCount, "spacingMin");
            checkArray(spacingMax, spacingCount, "spacingMax");
            kelvo::Vehicle v;
            v.name = vehicleName != nullptr ? vehicleName : "";
            v.axles.assign(axles, axles + axleCount);
            // The axles and the spacings have separate counts, which are not compared with each
            // other here.
            v.spacings.reserve(static_cast<std::size_t>(spacingCount));
            for (int i = 0; i < spacingCount; ++i) {
                // A step can be left out in two ways: a null spacingStep leaves it out for all
                // spacings, and NaN in one place leaves it out for that one.
                v.spacings.push_back(
                    {spacingMin[i], spacingMax[i],
                     spacingStep != nullptr ? optionalNumber(spacingStep[i]) : std::nullopt});
            }
            loadModel.vehicle = std::move(v);
        }
        draft.file.beam.traffic.models.push_back(std::move(loadModel));
    });
}

int KELVO_MODEL_CALL kelvo_builder_beam(KelvoModel* model, const KelvoBeamFields* fields) {
    // Goes through build although there is nothing to set, so that the refusal is stored in the
    // handle or the error for a finished model is returned.
    if (fields == nullptr) {
        return build(model, [](kelvo::beamfile::BeamFields&) { refuseArgument("fields", "null"); });
    }
    const KelvoBeamFields& f = *fields;
    // Each call in turn, up to the first that is refused.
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
    // The functions take the handle's lock one after another, so none may be held here. What the
    // calls before a refusal have set stays in the draft.
    for (const std::function<int()>& call : calls) {
        const int status = call();
        if (status != KELVO_OK) {
            return status;
        }
    }
    // Entered only when one of the three checks below is bound to refuse, so the loop over the
    // sets never reads a null array and this branch never returns success.
    if (f.factorSetCount < 0 ||
        (f.factorSetCount > 0 && (f.factorSetName == nullptr || f.factors == nullptr))) {
        return build(model, [&](kelvo::beamfile::BeamFields&) {
            checkCount(f.factorSetCount, "factorSetCount");
            checkArray(f.factorSetName, f.factorSetCount, "factorSetName");
            checkArray(f.factors, f.factorSetCount, "factors");
        });
    }
    for (int k = 0; k < f.factorSetCount; ++k) {
        // Four numbers per set, in the order of kelvo_builder_factor_set, so set 2 starts at
        // element 8. The widening keeps the product from overflowing an int.
        const double* set = f.factors + 4 * static_cast<std::ptrdiff_t>(k);
        const int status =
            kelvo_builder_factor_set(model, f.factorSetName[k], set[0], set[1], set[2], set[3]);
        if (status != KELVO_OK) {
            return status;
        }
    }
    return KELVO_OK;
}

int KELVO_MODEL_CALL kelvo_builder_finish(KelvoModel* model) {
    if (!live(model)) {
        return KELVO_ARGUMENT_ERROR;
    }
    const Locked locked(model->lock);
    // No draft means that an earlier call has ended the building: a refused model repeats its
    // error, and a finished one is told so and stays usable.
    if (!model->draft) {
        if (!model->file) {
            return model->error.status;
        }
        setRefusal(*model, {KELVO_ARGUMENT_ERROR, "model", "already built"});
        return model->error.status;
    }
    // The draft goes into the checks; whatever they refuse leaves a refused model, as
    // kelvo_model_create does.
    kelvo::beamfile::BeamFields draft = std::move(*model->draft);
    // From here there is no way back to building. If the checks refuse the beam, the handle has
    // neither draft nor file, and the caller has to free it and start with a new one.
    model->draft.reset();
    try {
        take(*model, kelvo::beamfile::checkFields(std::move(draft), model->name));
        setError(*model, {});
    } catch (const kelvo::beamfile::FileError& error) {
        model->file.reset();
        setError(*model,
                 {KELVO_INPUT_ERROR, error.source(), error.item(), error.rule(), error.what()});
    } catch (const std::bad_alloc&) {
        model->file.reset();
        setRefusal(*model, {KELVO_OUT_OF_MEMORY, "", "out of memory"});
    } catch (const std::exception& error) {
        model->file.reset();
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", error.what()});
    } catch (...) {
        model->file.reset();
        setRefusal(*model, {KELVO_INTERNAL_ERROR, "", "unknown failure"});
    }
    return model->error.status;
}

// Null is ignored. The lock is not taken, because it is destroyed with the handle, so the caller
// must make sure that no other call on this handle is still running.
void KELVO_MODEL_CALL kelvo_model_free(KelvoModel* model) {
    if (!live(model)) {
        return;
    }
    model->tag = 0;
    delete model;
}

int KELVO_MODEL_CALL kelvo_analyse(KelvoModel* model) {
    return run(model, [](KelvoModel& m) {
        // Dropped before the new analysis starts, so a failed one leaves the handle without
        // results instead of with old ones that look current.
        m.results.reset();
        m.results = analyseHandle(m);
    });
}

// Works without an analysis, as the counts come from the checked file. Failure is returned as -1,
// which no count can be; the status itself is read with kelvo_error_status.
int KELVO_MODEL_CALL kelvo_count(KelvoModel* model, int what) {
    int count = -1;
    const int status = run(model, [&](KelvoModel& m) {
        const BeamFile& file = *m.file;
        const int n = static_cast<int>(file.beam.spans.size());
        switch (what) {
            case KELVO_SPANS:
                count = n;
                break;
            case KELVO_SUPPORTS:
                count = n + 1;
                break;
            case KELVO_SECTIONS:
                count = file.sections;
                break;
            case KELVO_LOADS:
                count = static_cast<int>(file.beam.loads.size());
                break;
            case KELVO_FACTOR_SETS:
                count = static_cast<int>(file.factors.size());
                break;
            case KELVO_TRAFFIC_MODELS:
                count = static_cast<int>(file.beam.traffic.models.size());
                break;
            case KELVO_ACTIONS:
                // Counted through modelActions, the same list that kelvo_action_name indexes, so
                // every number below this count has a name there.
                count = static_cast<int>(kelvo::modelActions(file.beam).size());
                break;
            default:
                refuseArgument("what", std::to_string(what) + " is not a count code (" +
                                           range(KELVO_SPANS, KELVO_ACTIONS) + ")");
        }
    });
    return status == KELVO_OK ? count : -1;
}

// The checks run from the quantity through the bound and the location to the state of the analysis
// and the room in the array. Writing starts only after the last of them.
int KELVO_MODEL_CALL kelvo_section_values(KelvoModel* model,
                                          int quantity,
                                          int bound,
                                          int factorSet,
                                          int span,
                                          double* values,
                                          int count) {
    return run(model, [&](KelvoModel& m) {
        if (quantity < KELVO_ABSCISSA || quantity > KELVO_DEFLECTION) {
            refuseArgument("quantity", std::to_string(quantity) +
                                           " is not a quantity of the sections (" +
                                           range(KELVO_ABSCISSA, KELVO_DEFLECTION) + ")");
        }
        // Applies to the abscissae too: a bad bound code is refused even though their values do
        // not depend on it.
        const BoundChoice choice = boundChoice(*m.file, bound, factorSet);
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("span", "span", span, 1, n);
        const kelvo::Envelopes& envelopes = analysed(m).envelopes;
        const long long perSpan = static_cast<long long>(envelopes.sections) + 1;
        // At 10 intervals, all of 3 spans need 33 values. An inner support counts twice, as the
        // end of one span and the start of the next.
        checkValues(values, count, perSpan * (last - first + 1));
        double* out = values;
        for (int s = first; s <= last; ++s) {
            for (const kelvo::SectionEnvelope& section :
                 envelopes.spans[static_cast<std::size_t>(s - 1)].sections) {
                *out++ = sectionValue(section, quantity, choice);
            }
        }
    });
}

int KELVO_MODEL_CALL kelvo_traffic_values(KelvoModel* model,
                                          int quantity,
                                          int extreme,
                                          int field,
                                          int location,
                                          double* values,
                                          int count) {
    return run(model, [&](KelvoModel& m) {
        const bool atSections = quantity >= KELVO_MOMENT_LEFT && quantity <= KELVO_DEFLECTION;
        if (!atSections && quantity != KELVO_REACTION && quantity != KELVO_SUPPORT_MOMENT) {
            refuseArgument("quantity", std::to_string(quantity) +
                                           " is not a quantity under traffic (" +
                                           range(KELVO_MOMENT_LEFT, KELVO_DEFLECTION) + ", " +
                                           std::to_string(KELVO_REACTION) + " or " +
                                           std::to_string(KELVO_SUPPORT_MOMENT) + ")");
        }
        if (extreme != KELVO_TRAFFIC_MIN && extreme != KELVO_TRAFFIC_MAX) {
            refuseArgument("extreme", std::to_string(extreme) + " is not " +
                                          range(KELVO_TRAFFIC_MIN, KELVO_TRAFFIC_MAX));
        }
        if (field < KELVO_TRAFFIC_VALUE || field > KELVO_TRAFFIC_DIRECTION) {
            refuseArgument("field", std::to_string(field) + " is not a field of an extreme (" +
                                        range(KELVO_TRAFFIC_VALUE, KELVO_TRAFFIC_DIRECTION) + ")");
        }
        const int n = static_cast<int>(m.file->beam.spans.size());
        const kelvo::Envelopes& envelopes = analysed(m).envelopes;
        const kelvo::TrafficEnvelopes& traffic = envelopes.traffic;
        // A beam without traffic is not an error: its places are filled with the fields of this
        // default bound.
        const kelvo::TrafficBound none;
        if (atSections) {
            const auto [first, last] = locationRange("location", "span", location, 1, n);
            const long long perSpan = static_cast<long long>(envelopes.sections) + 1;
            checkValues(values, count, perSpan * (last - first + 1));
            double* out = values;
            for (int s = first; s <= last; ++s) {
                for (long long i = 0; i < perSpan; ++i) {
                    const kelvo::TrafficBound* b = &none;
                    if (!traffic.spans.empty()) {
                        const kelvo::TrafficSection& section =
                            traffic.spans[static_cast<std::size_t>(s - 1)]
                                .sections[static_cast<std::size_t>(i)];
                        // The traffic has a single moment and a single shear per section, so the
                        // left and right codes give the same value.
                        b = quantity == KELVO_DEFLECTION ? &section.deflection
                            : quantity == KELVO_MOMENT_LEFT || quantity == KELVO_MOMENT_RIGHT
                                ? &section.moment
                                : &section.shear;
                    }
                    *out++ = trafficField(*b, extreme, field);
                }
            }
            // Leaves only the lambda; run then records success as usual.
            return;
        }
        // Supports are numbered from 0 to n, one more than the spans, and KELVO_ALL covers all n +
        // 1 of them.
        const auto [first, last] = locationRange("location", "support", location, 0, n);
        checkValues(values, count, last - first + 1);
        for (int j = first; j <= last; ++j) {
            const kelvo::TrafficBound* b = &none;
            if (!traffic.supports.empty()) {
                const kelvo::TrafficSupport& support =
                    traffic.supports[static_cast<std::size_t>(j)];
                b = quantity == KELVO_REACTION ? &support.reaction : &support.moment;
            }
            values[j - first] = trafficField(*b, extreme, field);
        }
    });
}

// The plain form of the call, with the value at the position itself in place of a limit from one
// side. Checks and errors are those of kelvo_influence_side.
int KELVO_MODEL_CALL kelvo_influence_line(KelvoModel* model,
                                          int quantity,
                                          int location,
                                          double x,
                                          const double* positions,
                                          int count,
                                          double* values) {
    return kelvo_influence_side(model, quantity, location, x, KELVO_AT_POSITION, positions, count,
                                values);
}

int KELVO_MODEL_CALL kelvo_influence_side(KelvoModel* model,
                                          int quantity,
                                          int location,
                                          double x,
                                          int side,
                                          const double* positions,
                                          int count,
                                          double* values) {
    return run(model, [&](KelvoModel& m) {
        const kelvo::ValueAt at = influenceValue(quantity, location, x);
        if (side < KELVO_LEFT_LIMIT || side > KELVO_RIGHT_LIMIT) {
            refuseArgument("side", std::to_string(side) + " is not a side (" +
                                       range(KELVO_LEFT_LIMIT, KELVO_RIGHT_LIMIT) + ")");
        }
        // The call writes as many values as there are positions, so this can refuse only a
        // negative count or a null array.
        checkValues(values, count, count);
        checkPositions(positions);
        const std::vector<double> where(positions, positions + count);
        const std::vector<double> line = onModel(m, [&](const kelvo::Model& beam) {
            // One value is asked for, so the answer holds one line.
            return beam.influenceLines({at}, where, static_cast<kelvo::InfluenceSide>(side))[0];
        });
        // Copied only after the model has answered, so a refusal on any position leaves the
        // caller's array as it was.
        std::copy(line.begin(), line.end(), values);
    });
}

int KELVO_MODEL_CALL kelvo_influence_listing(KelvoModel* model,
                                             int quantity,
                                             int location,
                                             double x,
                                             const double* positions,
                                             int count,
                                             double* listing,
                                             int capacity) {
    // Stays 0 unless the call gets through; the count is set as the very last step.
    int written = 0;
    const int status = run(model, [&](KelvoModel& m) {
        const kelvo::ValueAt at = influenceValue(quantity, location, x);
        if (count < 0) {
            refuseArgument("count", std::to_string(count) + " is negative");
        }
        checkPositions(positions);
        // The capacity counts points and not doubles, and each point takes three doubles: a
        // capacity of 5 needs an array of 15.
        if (capacity < 0) {
            refuseArgument("capacity", std::to_string(capacity) + " is negative");
        }
        if (listing == nullptr && capacity > 0) {
            refuseArgument("listing", "null, with a capacity of " + std::to_string(capacity));
        }
        const std::vector<double> where(positions, positions + count);
        const std::vector<kelvo::InfluencePoint> points =
            onModel(m, [&](const kelvo::Model& beam) { return beam.influenceListing(at, where); });
        // The number of points is known only once the model has made the listing, so the room is
        // tested here, still before the first write. The message names the number needed, which
        // the caller can use for a second attempt.
        if (points.size() > static_cast<std::size_t>(capacity)) {
            refuseArgument("capacity", std::to_string(capacity) + " points cannot hold the " +
                                           std::to_string(points.size()) + " of the listing");
        }
        for (const kelvo::InfluencePoint& point : points) {
            *listing++ = point.position;
            *listing++ = point.value;
            *listing++ = static_cast<double>(static_cast<int>(point.side));
        }
        written = static_cast<int>(points.size());
    });
    return status == KELVO_OK ? written : -1;
}

int KELVO_MODEL_CALL kelvo_support_values(KelvoModel* model,
                                          int quantity,
                                          int bound,
                                          int factorSet,
                                          int support,
                                          double* values,
                                          int count) {
    return run(model, [&](KelvoModel& m) {
        if (quantity < KELVO_POSITION || quantity > KELVO_SETTLEMENT) {
            refuseArgument("quantity", std::to_string(quantity) +
                                           " is not a quantity of the supports (" +
                                           range(KELVO_POSITION, KELVO_SETTLEMENT) + ")");
        }
        const BoundChoice choice = boundChoice(*m.file, bound, factorSet);
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("support", "support", support, 0, n);
        // Called for its refusal alone: supportValue reads the results straight from the handle
        // and relies on their being there.
        analysed(m);
        checkValues(values, count, last - first + 1);
        for (int i = first; i <= last; ++i) {
            values[i - first] = supportValue(m, static_cast<std::size_t>(i), quantity, choice);
        }
    });
}

int KELVO_MODEL_CALL kelvo_span_extremes(KelvoModel* model,
                                         int quantity,
                                         int bound,
                                         int factorSet,
                                         int span,
                                         double* values,
                                         int count) {
    return run(model, [&](KelvoModel& m) {
        // The extremes have no left and right side, so they take the codes KELVO_MOMENT and
        // KELVO_SHEAR in place of the sided ones that the sections use.
        if (quantity != KELVO_MOMENT && quantity != KELVO_SHEAR && quantity != KELVO_DEFLECTION) {
            refuseArgument("quantity", std::to_string(quantity) +
                                           " is not a quantity of the extremes (KELVO_MOMENT " +
                                           std::to_string(KELVO_MOMENT) + ", KELVO_SHEAR " +
                                           std::to_string(KELVO_SHEAR) + " or KELVO_DEFLECTION " +
                                           std::to_string(KELVO_DEFLECTION) + ")");
        }
        // These codes are valid bounds and would pass boundChoice, yet boundExtremes has no case
        // for them and would treat them as factored, with a set that was never checked.
        if (bound == KELVO_NEGATIVE_VARIABLE || bound == KELVO_POSITIVE_VARIABLE ||
            bound == KELVO_NEGATIVE_TRAFFIC || bound == KELVO_POSITIVE_TRAFFIC) {
            refuseArgument("bound", std::to_string(bound) +
                                        " is a variable part alone, which has no extremes over "
                                        "a span (permanent, lower, upper or factored bounds)");
        }
        const BoundChoice choice = boundChoice(*m.file, bound, factorSet);
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("span", "span", span, 1, n);
        const kelvo::Results& results = analysed(m);
        // Four values per span: the minimum, its abscissa, the maximum and its abscissa. All of 3
        // spans need 12.
        checkValues(values, count, 4LL * (last - first + 1));
        double* out = values;
        for (int s = first; s <= last; ++s) {
            const kelvo::SpanExtremes& extremes = results.extremes[static_cast<std::size_t>(s - 1)];
            const kelvo::ValueExtremes& value = quantity == KELVO_MOMENT  ? extremes.moment
                                                : quantity == KELVO_SHEAR ? extremes.shear
                                                                          : extremes.deflection;
            const kelvo::BoundExtremes& e = boundExtremes(value, bound, factorSet);
            *out++ = extremeValue(e.minimum, choice);
            *out++ = e.minimum.x;
            *out++ = extremeValue(e.maximum, choice);
            *out++ = e.maximum.x;
        }
    });
}

// Gives every quantity under every bound in one call, where kelvo_section_values gives one of
// each. The size test guards the writer, which trusts the array to be large enough.
int KELVO_MODEL_CALL kelvo_section_table(KelvoModel* model, int span, double* values, int count) {
    return run(model, [&](KelvoModel& m) {
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("span", "span", span, 1, n);
        const kelvo::Results& results = analysed(m);
        checkValues(values, count, sectionTableSize(*m.file, first, last));
        writeSectionTable(*m.file, results, first, last, values);
    });
}

// Takes supports 0 to n or KELVO_ALL. The size is that of the supports asked for, so a single one
// needs far less room than the whole beam.
int KELVO_MODEL_CALL kelvo_support_table(KelvoModel* model,
                                         int support,
                                         double* values,
                                         int count) {
    return run(model, [&](KelvoModel& m) {
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("support", "support", support, 0, n);
        const kelvo::Results& results = analysed(m);
        checkValues(values, count, supportTableSize(*m.file, first, last));
        writeSupportTable(m, results, first, last, values);
    });
}

// The table leaves out the parts that have no extremes, so its bounds are the permanent, lower and
// upper ones followed by the pairs of the sets.
int KELVO_MODEL_CALL kelvo_extremes_table(KelvoModel* model, int span, double* values, int count) {
    return run(model, [&](KelvoModel& m) {
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("span", "span", span, 1, n);
        const kelvo::Results& results = analysed(m);
        checkValues(values, count, extremesTableSize(*m.file, first, last));
        writeExtremesTable(*m.file, results, first, last, values);
    });
}

// Also answers for a beam without traffic, with a table of the full size and default values;
// kelvo_analyse_tables leaves the table out in that case. A single span includes the supports at
// both its ends.
int KELVO_MODEL_CALL kelvo_traffic_table(KelvoModel* model, int span, double* values, int count) {
    return run(model, [&](KelvoModel& m) {
        const int n = static_cast<int>(m.file->beam.spans.size());
        const auto [first, last] = locationRange("span", "span", span, 1, n);
        const kelvo::Results& results = analysed(m);
        checkValues(values, count, trafficTableSize(*m.file, first, last));
        writeTrafficTable(results, first, last, values);
    });
}

int KELVO_MODEL_CALL kelvo_analyse_tables(KelvoModel* model, double* values, int count) {
    if (!live(model)) {
        return KELVO_ARGUMENT_ERROR;
    }
    // Finishes a handle that is still being built. This happens outside run because
    // kelvo_builder_finish takes the lock itself and a thread cannot take it twice.
    if (beingBuilt(model)) {
        const int status = kelvo_builder_finish(model);
        if (status != KELVO_OK) {
            return status;
        }
    }
    return run(model, [&](KelvoModel& m) {
        const BeamFile& file = *m.file;
        const int n = static_cast<int>(file.beam.spans.size());
        // The sizes in the order in which the tables are written. For 2 spans at 10 intervals with
        // 1 set of factors they are 1012, 84 and 120, plus 792 if the beam has load models: 1216
        // or 2008 in all.
        const long long sizes[] = {
            sectionTableSize(file, 1, n), supportTableSize(file, 0, n),
            extremesTableSize(file, 1, n),
            file.beam.traffic.models.empty() ? 0 : trafficTableSize(file, 1, n)};
        // Tested before the old results are dropped, so a call with too little room costs no
        // analysis and keeps what the handle had. A model that was finished just above stays
        // finished.
        checkValues(values, count, sizes[0] + sizes[1] + sizes[2] + sizes[3]);
        m.results.reset();
        m.results = analyseHandle(m);
        double* out = values;
        writeSectionTable(file, *m.results, 1, n, out);
        // Moves on by the computed size, so a size function that disagreed with its writer would
        // make the tables overlap or leave gaps.
        out += sizes[0];
        writeSupportTable(m, *m.results, 0, n, out);
        out += sizes[1];
        writeExtremesTable(file, *m.results, 1, n, out);
        out += sizes[2];
        if (sizes[3] > 0) {
            writeTrafficTable(*m.results, 1, n, out);
        }
    });
}

// Returns the full length of the name even if the buffer was too small, and -1 for a refusal.
// Calling it with null and 0 measures the name.
int KELVO_MODEL_CALL kelvo_factor_set_name(KelvoModel* model,
                                           int factorSet,
                                           char* buffer,
                                           int capacity) {
    int length = -1;
    const int status = run(model, [&](KelvoModel& m) {
        checkBuffer(buffer, capacity);
        checkFactorSet(*m.file, factorSet);
        length =
            writeText(m.file->factors[static_cast<std::size_t>(factorSet)].name, buffer, capacity);
    });
    return status == KELVO_OK ? length : -1;
}

int KELVO_MODEL_CALL kelvo_action_name(KelvoModel* model, int action, char* buffer, int capacity) {
    int length = -1;
    const int status = run(model, [&](KelvoModel& m) {
        checkBuffer(buffer, capacity);
        // Uses the numbering of the results, which also covers a beam whose file names no actions.
        const std::vector<kelvo::Action> actions = kelvo::modelActions(m.file->beam);
        const int count = static_cast<int>(actions.size());
        if (action < 0 || action >= count) {
            refuseArgument("action", "the beam has no action " + std::to_string(action) +
                                         " (actions are " + range(0, count - 1) + ")");
        }
        length = writeText(actions[static_cast<std::size_t>(action)].name, buffer, capacity);
    });
    return status == KELVO_OK ? length : -1;
}

int KELVO_MODEL_CALL kelvo_beam_text(KelvoModel* model, char* buffer, int capacity) {
    int length = -1;
    const int status = run(model, [&](KelvoModel& m) {
        checkBuffer(buffer, capacity);
        // The text is made anew at each call, so measuring it first and then reading it writes it
        // twice. It describes the checked file and needs no analysis.
        length = writeText(kelvo::beamfile::beamFileText(*m.file), buffer, capacity);
    });
    return status == KELVO_OK ? length : -1;
}

// Does not go through run, which would replace the very error that is being asked for. It also
// answers for a handle that is being built or was refused.
int KELVO_MODEL_CALL kelvo_error_status(const KelvoModel* model) {
    if (!live(model)) {
        return KELVO_ARGUMENT_ERROR;
    }
    const Locked locked(model->lock);
    return model->error.status;
}

int KELVO_MODEL_CALL kelvo_error_text(const KelvoModel* model,
                                      int part,
                                      char* buffer,
                                      int capacity) {
    // Bad arguments give -1 and are not recorded, so that a mistake in reading the error does not
    // overwrite it.
    if (!live(model) || capacity < 0 || (buffer == nullptr && capacity > 0)) {
        return -1;
    }
    const Locked locked(model->lock);
    const ErrorRecord& error = model->error;
    // A part that is empty, such as the source of a refused argument, returns 0, while an unknown
    // part returns -1.
    switch (part) {
        case KELVO_ERROR_MESSAGE:
            return writeText(error.message, buffer, capacity);
        case KELVO_ERROR_SOURCE:
            return writeText(error.source, buffer, capacity);
        case KELVO_ERROR_ITEM:
            return writeText(error.item, buffer, capacity);
        case KELVO_ERROR_RULE:
            return writeText(error.rule, buffer, capacity);
        default:
            return -1;
    }
}

}  // extern "C"

// The handle for the interface's other source files (model_handle.h).
namespace kelvo::capi {

int textOnHandle(KelvoModel* model,
                 const std::string& key,
                 bool needsResults,
                 char* buffer,
                 int capacity,
                 const TextCall& text) {
    int length = -1;
    const int status = run(model, [&](KelvoModel& m) {
        checkBuffer(buffer, capacity);
        // Refuses a handle without results only when the text depends on them; otherwise the
        // callback gets null.
        const Results* results = needsResults ? &analysed(m) : nullptr;
        std::string written;
        // An empty key never matches, so such a text is made at each call. With the key of the
        // last measured or cut text, that text is taken over and the callback does not run.
        if (!key.empty() && key == m.keptKey) {
            written = std::move(m.keptText);
        } else {
            written = text({m, *m.file, *m.checked, results, m.supportPositions});
        }
        // Swapping with an empty string gives back the memory, which clear() would keep. The kept
        // text is therefore used once at most, unless it is cut again and stored anew below.
        std::string().swap(m.keptText);
        m.keptKey.clear();
        length = writeText(written, buffer, capacity);
        // True when the text did not fit with its null character. Ten characters with a capacity
        // of 10 are cut and kept; with 11 they are complete and nothing is kept. The conversion is
        // sound because checkBuffer has refused negative capacities.
        if (!key.empty() && static_cast<std::size_t>(capacity) <= written.size()) {
            m.keptKey = key;
            m.keptText = std::move(written);
        }
    });
    return status == KELVO_OK ? length : -1;
}

// Gives other source files a way to refuse, since the Refusal type is local to this one. Call it
// only from within a text callback of textOnHandle, so that run catches what it throws.
void refuseCall(int status, std::string item, std::string rule) {
    refuse(status, std::move(item), std::move(rule));
}

ValueAt influenceValueOf(int quantity, int location, double x) {
    return influenceValue(quantity, location, x);
}

// Lets other source files use the model with the same renaming of refusals as the influence calls.
// The callback returns nothing, so its results have to leave through what it captures; the 0
// returned here is not used.
void onHandleModel(const HandleView& view, const std::function<void(const Model&)>& call) {
    onModel(view.handle, [&](const Model& beam) {
        call(beam);
        return 0;
    });
}

}  // namespace kelvo::capi

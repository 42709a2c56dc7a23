// Models built from arrays (kelvo_builder_*) against models read from the text of the same beam:
// every bundled example and random beams give the same beam text and the same tables to the
// last bit; a beam that breaks a rule is refused with the same status, field, rule and message
// as its text; the builder's own arguments are refused with nothing kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"
#include "model/c_api_errors.h"

namespace {

using kelvo::beamfile::BeamFile;

// Takes one BeamFile down two routes and compares the handles that come out. fromFields feeds its
// fields to the kelvo_builder_* calls through build; fromText reads what beamFileText writes of
// it; expectSameModel compares refusals, beam text, tables and givers. The beams come from the
// examples, from randomBeam, from kActionsBeam and from beams broken on purpose. Input that a
// BeamFile does not hold, such as a null array, goes to the builder directly. A builder handle
// takes its fields, then kelvo_builder_finish, and answers as a model after that; Handle frees it
// through this deleter, refused or not.
struct Free {
    void operator()(KelvoModel* model) const {
        kelvo_model_free(model);
    }
};
using Handle = std::unique_ptr<KelvoModel, Free>;

// Marks an optional number as not given where a C call takes a plain double. A NaN compares
// unequal even to itself, so it cannot be mistaken for a real factor, step or bound.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A refused text still gives a handle, from which the tests read the status and the parts of the
// error. The source name is the one fromFields uses; with another one the messages and
// KELVO_ERROR_SOURCE of the two routes would differ.
Handle fromText(const std::string& text) {
    return Handle(kelvo_model_create(text.data(), static_cast<int>(text.size()), "beam.json"));
}

// The loads of a beam as the builder's arrays take them.
struct LoadArrays {
    // Parallel arrays: entry k of each belongs to load k, so every load must push one entry into
    // each, used by its kind or not.
    std::vector<int> kind, span, category;
    std::vector<double> value, position, endValue, length;
    // Pointers into the strings of the loads given to the constructor, not copies: those loads
    // must outlive this object and stay unchanged.
    std::vector<const char*> group;
    // True once one load has a group. While it is false, build passes a null array instead of an
    // array of nulls.
    bool grouped = false;

    explicit LoadArrays(const std::vector<kelvo::Load>& loads) {
        for (const kelvo::Load& load : loads) {
            kind.push_back(static_cast<int>(load.kind));
            // The span of a settlement is a support number, drawn from 0 to n in randomBeam, so it
            // goes through as it is even where it equals kEverySpan. For the other kinds
            // kEverySpan becomes KELVO_ALL.
            span.push_back(load.kind != kelvo::LoadKind::settlement &&
                                   load.span == kelvo::kEverySpan
                               ? KELVO_ALL
                               : load.span);
            category.push_back(static_cast<int>(load.category));
            value.push_back(load.value);
            position.push_back(load.position);
            endValue.push_back(load.endValue);
            length.push_back(load.length);
            // The C++ load writes "no group" as an empty string, the builder as a null pointer.
            // Passing "" on would have the load refused for a group without a name.
            group.push_back(load.group.empty() ? nullptr : load.group.c_str());
            grouped = grouped || !load.group.empty();
        }
    }
};

// The JSON object of each of a file's combinations (key "combinations") or envelopes
// ("envelopes"), as the beam file's writer writes it.
std::vector<std::string> writtenObjects(const BeamFile& file, const char* key) {
    // The builder takes a combination or an envelope as JSON text, so the file is written whole,
    // parsed again and cut into its objects. The ordered type keeps the keys in the order written;
    // a key that the writer left out gives an empty list.
    std::vector<std::string> objects;
    const nlohmann::ordered_json written =
        nlohmann::ordered_json::parse(kelvo::beamfile::beamFileText(file));
    if (written.contains(key)) {
        for (const nlohmann::ordered_json& object : written[key]) {
            objects.push_back(object.dump());
        }
    }
    return objects;
}

// Feeds the builder with the actions of a beam file and what names them: its actions, each
// load's, the combinations and the envelopes (the traffic's with the traffic).
int buildActions(KelvoModel* m, const BeamFile& file, int status) {
    // The status is handed from call to call: after the first refusal the remaining calls are
    // skipped and that refusal is returned. A status already refused on entry passes straight
    // through, with no builder call made.
    for (const kelvo::Action& a : file.beam.actions) {
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_action(m, a.name.c_str(), static_cast<int>(a.kind), a.psi0,
                                            a.psi1, a.psi2);
    }
    // The pointers refer to the strings of the file, which stays unchanged until the call below
    // has returned.
    std::vector<const char*> actions;
    bool named = false;
    for (const kelvo::Load& load : file.beam.loads) {
        actions.push_back(load.action.empty() ? nullptr : load.action.c_str());
        named = named || !load.action.empty();
    }
    // The call is made only when at least one load names an action. In a beam where some do and
    // others do not, the others go as null, and it is left to kelvo_builder_finish to refuse them.
    if (named) {
        status = status != KELVO_OK ? status
                                    : kelvo_builder_load_actions(
                                          m, static_cast<int>(actions.size()), actions.data());
    }
    // The objects go in the order of the file because a refusal names them by index, as in
    // combinations[0].leading; another order would give another item than the text's refusal.
    for (const std::string& object : writtenObjects(file, "combinations")) {
        status = status != KELVO_OK ? status : kelvo_builder_combination(m, object.c_str());
    }
    for (const std::string& object : writtenObjects(file, "envelopes")) {
        status = status != KELVO_OK ? status : kelvo_builder_envelope(m, object.c_str());
    }
    return status;
}

// Feeds the builder with the fields of a beam file; the status of the first call refused, or of
// kelvo_builder_finish.
int build(KelvoModel* m, const BeamFile& file) {
    const kelvo::Beam& beam = file.beam;
    // One array for each property of the spans, as kelvo_builder_spans takes them: entry s of the
    // three belongs to span s.
    std::vector<double> length, e, i;
    for (const kelvo::Span& span : beam.spans) {
        length.push_back(span.length);
        e.push_back(span.E);
        i.push_back(span.I);
    }
    // Holds pointers into beam.loads, which belongs to the file and so outlives the calls below.
    const LoadArrays loads(beam.loads);
    const int n = static_cast<int>(beam.spans.size());
    // From here on each call runs only while the status is KELVO_OK, so the handle keeps the error
    // of the first call refused and no later call can replace it.
    int status = kelvo_builder_text(m, file.title.c_str(), file.units.length.c_str(),
                                    file.units.force.c_str());
    status =
        status != KELVO_OK ? status : kelvo_builder_spans(m, n, length.data(), e.data(), i.data());
    // A beam without support values passes a count of 0 here; the call is not left out.
    status = status != KELVO_OK ? status
                                : kelvo_builder_supports(m, static_cast<int>(beam.supports.size()),
                                                         beam.supports.data());
    status = status != KELVO_OK ? status : kelvo_builder_ends(m, beam.ends.left, beam.ends.right);
    status =
        status != KELVO_OK
            ? status
            : kelvo_builder_loads(m, static_cast<int>(loads.kind.size()), loads.kind.data(),
                                  loads.span.data(), loads.value.data(), loads.position.data(),
                                  loads.endValue.data(), loads.length.data(), loads.category.data(),
                                  loads.grouped ? loads.group.data() : nullptr);
    status = status != KELVO_OK
                 ? status
                 : kelvo_builder_hinges(m, static_cast<int>(file.hinges.mode),
                                        static_cast<int>(file.hinges.coefficients.size()),
                                        file.hinges.coefficients.data());
    status = status != KELVO_OK ? status : kelvo_builder_sections(m, file.sections);
    // The sets of partial factors; the combinations and envelopes after them are the file's own.
    const std::vector<kelvo::beamfile::FactorSet> sets(
        file.factors.begin(),
        file.factors.begin() + static_cast<std::ptrdiff_t>(file.partialFactorSets()));
    // Only the leading entries of file.factors, as many as partialFactorSets() gives, go in as
    // factor sets. The sets of the combinations and envelopes must stay out, since buildActions
    // adds those from their JSON. A traffic factor that is not set goes as NaN.
    for (const kelvo::beamfile::FactorSet& set : sets) {
        const kelvo::PartialFactors& f = set.factors;
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_factor_set(m, set.name.c_str(), f.permanentUnfavourable,
                                                f.permanentFavourable, f.variable,
                                                f.traffic.value_or(kNone));
    }
    // Has to come after kelvo_builder_loads: the builder checks the number of load actions against
    // the loads it has already taken, and refuses two actions for one load.
    status = buildActions(m, file, status);
    const kelvo::Traffic& traffic = beam.traffic;
    // A step or a stretch is passed on even when the traffic is otherwise empty, so that whatever
    // the text says of them the builder hears too. A missing stretch gives NaN for both of its
    // ends; one end alone is refused as an argument error.
    if (!traffic.empty() || traffic.step || traffic.stretch) {
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_traffic(m, traffic.step.value_or(kNone),
                                             traffic.stretch ? traffic.stretch->from : kNone,
                                             traffic.stretch ? traffic.stretch->to : kNone);
    }
    // Tested apart from the condition above, so an action named without any load model still
    // reaches the builder.
    if (!traffic.action.empty()) {
        status =
            status != KELVO_OK ? status : kelvo_builder_traffic_action(m, traffic.action.c_str());
    }
    for (const kelvo::LoadModel& model : traffic.models) {
        std::vector<double> low, high, step;
        // Points into the optional of the model, or is null for a model with a lane load alone.
        // The call below then passes 0 for the vehicle, null for its name and axles, and empty
        // spacings.
        const kelvo::Vehicle* vehicle = model.vehicle ? &*model.vehicle : nullptr;
        if (vehicle != nullptr) {
            for (const kelvo::AxleSpacing& s : vehicle->spacings) {
                low.push_back(s.min);
                high.push_back(s.max);
                // A spacing without a step of its own goes as NaN, which keeps the three arrays
                // equally long.
                step.push_back(s.step.value_or(kNone));
            }
        }
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_load_model(
                           m, model.name.c_str(), model.lane, vehicle != nullptr ? 1 : 0,
                           vehicle != nullptr ? vehicle->name.c_str() : nullptr,
                           vehicle != nullptr ? static_cast<int>(vehicle->axles.size()) : 0,
                           vehicle != nullptr ? vehicle->axles.data() : nullptr,
                           static_cast<int>(low.size()), low.data(), high.data(), step.data());
    }
    // Finishing is tried only when every call was taken; otherwise the handle stays unfinished and
    // carries the error of the refused call.
    return status != KELVO_OK ? status : kelvo_builder_finish(m);
}

Handle fromFields(const BeamFile& file) {
    // The result of build is dropped here because the handle keeps the status as well, and the
    // tests read it from there. That way both routes give a Handle and are examined alike.
    Handle handle(kelvo_builder_create("beam.json"));
    build(handle.get(), file);
    return handle;
}

// One part of the last error of the handle, such as its item or message, through the helper of the
// C interface's tests.
std::string part(const KelvoModel* model, int which) {
    return kelvo::testsupport::errorPart(model, which);
}

// Asks twice: a null buffer of size 0 gives the length without the terminator, then a buffer one
// longer takes the text. For a text of 10 characters the buffer has 11, and the resize cuts the
// terminator off again, so that two texts compare by their characters alone. Needs a model that
// was taken, which expectSameModel checks first.
std::string beamText(KelvoModel* model) {
    const int length = kelvo_beam_text(model, nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    kelvo_beam_text(model, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Every table of an analysed model, one after the other.
std::vector<double> tables(KelvoModel* model) {
    const int n = kelvo_count(model, KELVO_SPANS);
    const int sections = kelvo_count(model, KELVO_SECTIONS);
    const int sets = kelvo_count(model, KELVO_FACTOR_SETS);
    // Each factor set adds a lower and an upper bound to the fixed parts of a table, hence twice
    // the number of sets.
    const int bounds = KELVO_TABLE_PARTS + 2 * sets;
    // The sizes in the order of the readers below. With 2 spans, 6 sections and 5 sets there are 2
    // * 7 = 14 section rows and 3 support rows, 12 * 2 * (3 + 10) = 312 values for the extremes
    // and 30 * 2 * 7 + 20 * 3 + 36 * 2 = 552 for the traffic. A change to the layout of a table
    // has to be followed here.
    const std::size_t sizes[] = {
        static_cast<std::size_t>(n * (sections + 1) * (1 + 5 * bounds)),
        static_cast<std::size_t>((n + 1) * (1 + 3 * bounds)),
        static_cast<std::size_t>(12 * n * (3 + 2 * sets)),
        static_cast<std::size_t>(30 * n * (sections + 1) + 20 * (n + 1) + 36 * n)};
    // Entry k is read into a buffer of sizes[k], so the two lists must keep the same order.
    int (*const read[])(KelvoModel*, int, double*, int) = {
        kelvo_section_table, kelvo_support_table, kelvo_extremes_table, kelvo_traffic_table};
    std::vector<double> all;
    for (int k = 0; k < 4; ++k) {
        // The values start at zero, so the bits compared later are defined even for an entry that
        // a table call would leave alone.
        std::vector<double> values(sizes[k]);
        EXPECT_EQ(read[k](model, KELVO_ALL, values.data(), static_cast<int>(values.size())),
                  KELVO_OK);
        all.insert(all.end(), values.begin(), values.end());
    }
    return all;
}

// What gives every factored bound of an analysed model, which the tables do not hold: the leading
// action and the governing combination of each set at every section and support and at the
// extremes of every span.
std::vector<double> givers(KelvoModel* model) {
    const int n = kelvo_count(model, KELVO_SPANS);
    const int sections = kelvo_count(model, KELVO_SECTIONS);
    std::vector<double> all;
    for (int set = 0; set < kelvo_count(model, KELVO_FACTOR_SETS); ++set) {
        // Counts through the constants as consecutive integers: the lower and upper leading
        // action, then the lower and upper governing combination. The loops over the quantities
        // below rely on their numbering in the same way.
        for (int bound = KELVO_LEADING_LOWER; bound <= KELVO_GOVERNING_UPPER; ++bound) {
            std::vector<double> values(static_cast<std::size_t>(n * (sections + 1)));
            for (int q = KELVO_MOMENT_LEFT; q <= KELVO_DEFLECTION; ++q) {
                EXPECT_EQ(kelvo_section_values(model, q, bound, set, KELVO_ALL, values.data(),
                                               static_cast<int>(values.size())),
                          KELVO_OK);
                all.insert(all.end(), values.begin(), values.end());
            }
            // The same buffer serves the three kinds of query, resized to the exact count before
            // each. With 2 spans and 6 sections it holds 14, then 3, then 8 values.
            values.resize(static_cast<std::size_t>(n + 1));
            for (int q = KELVO_REACTION; q <= KELVO_SETTLEMENT; ++q) {
                EXPECT_EQ(
                    kelvo_support_values(model, q, bound, set, KELVO_ALL, values.data(), n + 1),
                    KELVO_OK);
                all.insert(all.end(), values.begin(), values.end());
            }
            // The extremes take four values per span and are asked for three quantities, not for
            // the moment left and right of a section separately.
            values.resize(static_cast<std::size_t>(4 * n));
            for (int q : {KELVO_MOMENT, KELVO_SHEAR, KELVO_DEFLECTION}) {
                EXPECT_EQ(
                    kelvo_span_extremes(model, q, bound, set, KELVO_ALL, values.data(), 4 * n),
                    KELVO_OK);
                all.insert(all.end(), values.begin(), values.end());
            }
        }
    }
    return all;
}

// Compares bytes and not numbers: 0.0 and -0.0 count as different, and a NaN equals a NaN of the
// same bits, the reverse of what == says. Sizes are compared first, and empty vectors skip memcmp
// because their data() may be null.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The two routes agree: the same refusal, or the same beam and the same results to the bit.
void expectSameModel(const std::string& text, const BeamFile& file) {
    // Both handles are made before anything is compared, and the status comes first: when one
    // route refuses and the other does not, the ASSERT leaves this function with both messages
    // printed. It leaves only this function, so a calling test goes on.
    const Handle read = fromText(text);
    const Handle built = fromFields(file);
    ASSERT_EQ(kelvo_error_status(built.get()), kelvo_error_status(read.get()))
        << part(read.get(), KELVO_ERROR_MESSAGE) << " / " << part(built.get(), KELVO_ERROR_MESSAGE);
    // The parts are compared for accepted beams too, where both handles must report the same.
    for (const int which :
         {KELVO_ERROR_MESSAGE, KELVO_ERROR_SOURCE, KELVO_ERROR_ITEM, KELVO_ERROR_RULE}) {
        EXPECT_EQ(part(built.get(), which), part(read.get(), which));
    }
    // A refused beam has no text or results to compare; agreeing on the error is the whole check.
    if (kelvo_error_status(read.get()) != KELVO_OK) {
        return;
    }
    // Compared before the analysis, so a field lost on the way through the builder shows up as a
    // difference of text and not just as different numbers.
    EXPECT_EQ(beamText(built.get()), beamText(read.get()));
    // The analysis may itself fail. Then both routes must give the same status, and the tables are
    // left unread.
    const int analysedRead = kelvo_analyse(read.get());
    ASSERT_EQ(kelvo_analyse(built.get()), analysedRead);
    if (analysedRead == KELVO_OK) {
        EXPECT_TRUE(sameBits(tables(built.get()), tables(read.get())));
        EXPECT_TRUE(sameBits(givers(built.get()), givers(read.get())));
    }
}

// The parameter is the path of one example file.
class BundledExample : public ::testing::TestWithParam<std::string> {};

TEST_P(BundledExample, BuiltFromItsFieldsEqualsReadFromItsText) {
    // Both routes start from the BeamFile read here, and the text is written from it again. The
    // layout of the example on disk therefore plays no part in the comparison.
    const BeamFile file = kelvo::beamfile::readBeamFile(GetParam());
    expectSameModel(kelvo::beamfile::beamFileText(file), file);
}

// Every beam file under examples/ (the vehicles there are load models, not beams).
std::vector<std::string> exampleBeams() {
    // The directory is walked with its subdirectories, in an order that the standard library
    // leaves open. Only the folder directly holding a file is compared with "vehicles", and a
    // missing examples directory throws.
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(KELVO_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() == ".json" &&
            entry.path().parent_path().filename() != "vehicles") {
            paths.push_back(entry.path().string());
        }
    }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Examples,
                         BundledExample,
                         ::testing::ValuesIn(exampleBeams()),
                         [](const ::testing::TestParamInfo<std::string>& example) {
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // "two-span.json" becomes "two_span". The names must also differ from
                             // each other: two files whose stems come out the same would clash,
                             // even in different folders.
                             std::string name =
                                 std::filesystem::path(example.param).stem().string();
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char, which a byte outside ASCII can be.
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(BundledExample, EveryOneIsFound) {
    // Keeps a search that finds next to nothing from passing unnoticed. The limit is a lower one,
    // so new examples need no change here. The parameterised tests run as Examples/BundledExample,
    // which leaves the plain suite name free for this test.
    EXPECT_GE(exampleBeams().size(), 5u);
}

// A random beam, valid or not: values mostly within the rules, sometimes outside them.
BeamFile randomBeam(std::mt19937& random) {
    // Every draw advances the one generator, so a draw added or moved changes all the beams after
    // it. The distributions are not fixed by the standard either: the same seed may give other
    // beams with another library.
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // True for one draw in 25 on average, as pick includes both ends of its range.
    auto rare = [&] { return pick(0, 24) == 0; };
    BeamFile file;
    const int n = pick(1, 6);
    for (int s = 0; s < n; ++s) {
        file.beam.spans.push_back({rare() ? -uniform(1, 9) : uniform(1, 9), uniform(1e6, 4e7),
                                   rare() ? 0.0 : uniform(1e-3, 1e-2)});
    }
    // One beam in three gets support values, and then n + 1 of them, since n spans have a support
    // at either end and between neighbours.
    if (pick(0, 2) == 0) {
        for (int s = 0; s <= n; ++s) {
            file.beam.supports.push_back(pick(0, 1) == 0 ? 0.0 : uniform(0, 1e-4));
        }
    }
    file.beam.ends = {pick(0, 1) == 0 ? kelvo::kPinnedEnd : uniform(0, 1e-3),
                      pick(0, 1) == 0 ? kelvo::kFixedEnd : kelvo::kPinnedEnd};
    const int loads = pick(0, 12);
    for (int k = 0; k < loads; ++k) {
        // The cast relies on the kinds of load being numbered from 1 to 5.
        const auto kind = static_cast<kelvo::LoadKind>(pick(1, 5));
        kelvo::Load load;
        load.kind = kind;
        // Drawn for every load, even one that will not use it, because the positions below are
        // scaled by the length of this span.
        const int span = pick(1, n);
        const double length = file.beam.spans[static_cast<std::size_t>(span - 1)].length;
        // With 3 spans a settlement gets a support from 0 to 3, one uniform load in four acts on
        // every span, a rare load names the missing span 4, and the others keep the span drawn
        // above.
        load.span = kind == kelvo::LoadKind::settlement                   ? pick(0, n)
                    : kind == kelvo::LoadKind::uniform && pick(0, 3) == 0 ? kelvo::kEverySpan
                    : rare()                                              ? n + 1
                                                                          : span;
        load.value = uniform(-50, 50);
        if (kind == kelvo::LoadKind::point || kind == kelvo::LoadKind::couple ||
            kind == kelvo::LoadKind::linear) {
            // The length may be negative from a rare draw, and a uniform distribution needs its
            // low end not above its high end, hence the absolute value. A rare position lies 1
            // beyond the length of the span.
            load.position = rare() ? length + 1 : uniform(0, std::abs(length) / 2);
        }
        if (kind == kelvo::LoadKind::linear) {
            load.endValue = uniform(-50, 50);
            // Start and length are each at most half the span, so the load stays inside it: on a
            // span of 8 it starts by 4 and ends by 8.
            load.length = uniform(0, std::abs(length) / 2);
        }
        load.category = pick(0, 1) == 0 ? kelvo::Category::permanent : kelvo::Category::variable;
        if (pick(0, 3) == 0) {
            // Three short names among up to 12 loads make shared groups common; the rare one has
            // 101 characters, the length that the group_too_long case expects to be refused.
            load.group = rare() ? std::string(101, 'g') : "g" + std::to_string(pick(0, 2));
        }
        file.beam.loads.push_back(load);
    }
    if (pick(0, 3) == 0) {
        file.hinges.mode =
            pick(0, 1) == 0 ? kelvo::HingeMode::redistribution : kelvo::HingeMode::capacity;
        // The full count is one coefficient per support, n + 1; the rare n leaves one out.
        const int count = rare() ? n : n + 1;
        for (int s = 0; s < count; ++s) {
            // The range follows the mode: capacities are drawn from -100 to 0, redistribution
            // coefficients from 0 to 1.
            file.hinges.coefficients.push_back(
                file.hinges.mode == kelvo::HingeMode::capacity ? -uniform(0, 100) : uniform(0, 1));
        }
    }
    file.sections = rare() ? 0 : pick(1, 16);
    const int sets = pick(0, 3);
    for (int k = 0; k < sets; ++k) {
        kelvo::PartialFactors f{uniform(1, 1.5), rare() ? -1.0 : uniform(0.8, 1), uniform(1, 1.5),
                                pick(0, 1) == 0 ? std::nullopt : std::optional(uniform(1, 2))};
        // A rare draw names the set "set0" whatever its index, which makes a duplicate of the
        // first set for the second or third and changes nothing for the first.
        file.factors.push_back({"set" + std::to_string(rare() ? 0 : k), f});
    }
    if (pick(0, 3) == 0) {
        kelvo::LoadModel model;
        model.name = "model";
        model.lane = uniform(0, 10);
        if (pick(0, 1) == 0) {
            // Two axles need one spacing, added below: either fixed or a range 2 wide, with a step
            // of 0.5 or none.
            kelvo::Vehicle vehicle{"truck", {uniform(10, 50), uniform(10, 150)}, {}};
            const double spacing = uniform(1, 5);
            vehicle.spacings.push_back(
                pick(0, 1) == 0 ? kelvo::AxleSpacing::fixed(spacing)
                                : kelvo::AxleSpacing::range(
                                      spacing, spacing + 2,
                                      pick(0, 1) == 0 ? std::nullopt : std::optional(0.5)));
            model.vehicle = vehicle;
        }
        file.beam.traffic.models.push_back(model);
        // The step is drawn only for beams with a load model, and rarely as a negative one.
        if (pick(0, 1) == 0) {
            file.beam.traffic.step = rare() ? -1.0 : 0.25;
        }
    }
    return file;
}

TEST(RandomBeam, BuiltFromItsFieldsEqualsReadFromItsText) {
    // The seed is fixed and the generator runs on from trial to trial. Trial 40 can thus be met
    // again only by drawing the 40 beams before it.
    std::mt19937 random(20261231);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const BeamFile file = randomBeam(random);
        const std::string text = kelvo::beamfile::beamFileText(file);
        expectSameModel(text, file);
        // Reads the text once more to count the refusals, since expectSameModel does not tell
        // which way a beam went.
        refused += kelvo_error_status(fromText(text).get()) != KELVO_OK ? 1 : 0;
    }
    // Both kinds of beams were met.
    EXPECT_GT(refused, 10);
    // Together the limits ask for 11 to 289 refusals in 300 trials. Without them a change to
    // randomBeam could make nearly all beams valid, or nearly all invalid, and one half of
    // expectSameModel would go almost unused.
    EXPECT_LT(refused, 290);
}

// The rules that the reader applies beyond the model's, each broken once: the builder refuses
// the same field with the same rule.
struct ReaderRule {
    // Becomes the end of the test's name, so it keeps to letters, digits and underscores.
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing.
    void (*breakIt)(BeamFile&);
    const char* item;  // null: as the text's refusal names it
};

// GoogleTest finds this by the type's namespace and prints the name of the case instead of the
// bytes of the struct. It has to stay in the same namespace as ReaderRule.
void PrintTo(const ReaderRule& c, std::ostream* os) {
    *os << c.name;
}

class ReaderOnlyRule : public ::testing::TestWithParam<ReaderRule> {};

TEST_P(ReaderOnlyRule, BuilderRefusesTheSameField) {
    BeamFile file;
    // A beam with no broken rule of its own: two spans, a uniform load on both, a point load at
    // 3.0 in the second and one set of factors. The refusal can then come only from what breakIt
    // changes.
    file.beam.spans = {{6.0, 3e7, 4e-3}, {8.0, 3e7, 4e-3}};
    file.beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 10.0),
                       kelvo::Load::point(2, 20.0, 3.0, kelvo::Category::variable)};
    file.factors = {{"ultimate", {1.35, 1.0, 1.5, std::nullopt}}};
    GetParam().breakIt(file);
    const Handle built = fromFields(file);
    EXPECT_EQ(kelvo_error_status(built.get()), KELVO_INPUT_ERROR);
    // With no item given, the comparison with the text below is what checks the name of the field.
    if (GetParam().item != nullptr) {
        EXPECT_EQ(part(built.get(), KELVO_ERROR_ITEM), GetParam().item);
    }
    expectSameModel(kelvo::beamfile::beamFileText(file), file);
}

// In the names with control characters, the character after the hex escape matters: an escape
// takes in every hex digit that follows, so it ends here because N and [ are not hex digits.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    ReaderOnlyRule,
    ::testing::Values(
        ReaderRule{"title_too_long", [](BeamFile& f) { f.title = std::string(201, 't'); }, "title"},
        ReaderRule{"unit_not_text", [](BeamFile& f) { f.units.force = "k\x01N"; }, "units.force"},
        ReaderRule{"group_too_long",
                   [](BeamFile& f) { f.beam.loads[1].group = std::string(101, 'g'); },
                   "loads[1].group"},
        ReaderRule{"group_not_text", [](BeamFile& f) { f.beam.loads[0].group = "a\x7f"; },
                   "loads[0].group"},
        ReaderRule{"vehicle_name_not_text",
                   [](BeamFile& f) {
                       // The first model is valid and has no vehicle; the second holds the broken
                       // name, so the expected index 1 also shows that the models are counted from
                       // 0.
                       f.beam.traffic.models = {
                           {"lane", std::nullopt, 9.0},
                           {"truck", kelvo::Vehicle{"\x1b[2J", {10.0}, {}}, 0}};
                   },
                   "traffic.models[1].vehicle.name"},
        ReaderRule{"factor_set_twice", [](BeamFile& f) { f.factors.push_back(f.factors[0]); },
                   "factors.ultimate"},
        ReaderRule{"factor_set_name_too_long",
                   [](BeamFile& f) { f.factors[0].name = std::string(101, 'f'); }, nullptr},
        ReaderRule{"too_many_factor_sets",
                   [](BeamFile& f) {
                       // Together with "ultimate" this makes 101 sets. The names run from "0s" to
                       // "99s", all different, so the rule against a set given twice is not the
                       // one broken.
                       for (int k = 0; k < 100; ++k) {
                           std::string name = std::to_string(k);
                           name.push_back('s');
                           f.factors.push_back({name, {}});
                       }
                   },
                   "factors"},
        ReaderRule{"negative_factor", [](BeamFile& f) { f.factors[0].factors.variable = -1.5; },
                   "factors.ultimate.variable"},
        ReaderRule{"negative_traffic_factor",
                   [](BeamFile& f) { f.factors[0].factors.traffic = -1.0; },
                   "factors.ultimate.traffic"},
        ReaderRule{"no_sections", [](BeamFile& f) { f.sections = 0; }, "sections"},
        ReaderRule{"too_many_sections", [](BeamFile& f) { f.sections = 1000000; }, "sections"},
        // The first broken rule in the order of the text: the reader's group before the model's
        // span.
        ReaderRule{"reader_rule_before_model_rule",
                   [](BeamFile& f) {
                       f.beam.spans[0].length = -6.0;
                       f.beam.loads[1].group = std::string(101, 'g');
                   },
                   "loads[1].group"}),
    [](const ::testing::TestParamInfo<ReaderRule>& rule) { return std::string(rule.param.name); });

// A span number that a beam file writes and the C++ types cannot hold as such: 0 and "all".
TEST(BuilderLoads, SpanZeroAndAllAreRefusedAsTheReaderRefusesThem) {
    // The text is put together by hand in this test, because a BeamFile cannot carry either span
    // and beamFileText has nothing to write it from.
    const double length[] = {6.0, 8.0};
    const double e[] = {3e7, 3e7};
    const double i[] = {4e-3, 4e-3};
    // One row gives the same span twice: as the number for the builder and as the characters for
    // the JSON text, where "all" needs its quotes.
    const struct {
        int kind;
        int span;
        const char* text;
        const char* rule;
    } cases[] = {
        {KELVO_LOAD_UNIFORM, 0, "0", "spans are numbered from 1 (write \"all\" for every span)"},
        {KELVO_LOAD_POINT, KELVO_ALL, "\"all\"", "only a uniform load may act on \"all\" spans"}};
    for (const auto& c : cases) {
        // Named like the source in fromText, since the whole messages are compared below.
        const Handle built(kelvo_builder_create("beam.json"));
        const double value = 1.0;
        const double position = 1.0;
        const double zero = 0.0;
        const int category = KELVO_LOAD_PERMANENT;
        ASSERT_EQ(kelvo_builder_spans(built.get(), 2, length, e, i), KELVO_OK);
        // The arrays are taken as they are: a span out of place is a rule of the beam, not of the
        // arguments, so it is refused at the finish and not here.
        ASSERT_EQ(kelvo_builder_loads(built.get(), 1, &c.kind, &c.span, &value, &position, &zero,
                                      &zero, &category, nullptr),
                  KELVO_OK);
        EXPECT_EQ(kelvo_builder_finish(built.get()), KELVO_INPUT_ERROR);
        std::string text =
            R"({"spans": [{"length": 6, "E": 3e7, "I": 4e-3}, {"length": 8, "E": 3e7, "I": 4e-3}],
                "loads": [{"kind": ")";
        text.append(c.kind == KELVO_LOAD_UNIFORM ? "uniform" : "point");
        text.append(R"(", "span": )");
        text.append(c.text);
        // The uniform load is written without a position although the builder was given one. The
        // refusals still agree, as both are about the span.
        text.append(c.kind == KELVO_LOAD_UNIFORM ? R"(, "value": 1}]})"
                                                 : R"(, "value": 1, "position": 1}]})");
        const Handle read = fromText(text);
        EXPECT_EQ(part(built.get(), KELVO_ERROR_MESSAGE), part(read.get(), KELVO_ERROR_MESSAGE));
        EXPECT_EQ(part(built.get(), KELVO_ERROR_ITEM), "loads[0].span");
        EXPECT_EQ(part(built.get(), KELVO_ERROR_RULE), c.rule);
    }
}

// An empty group is refused as the reader refuses "group": ""; a null one is no group.
TEST(BuilderLoads, AnEmptyGroupNeedsAName) {
    // Single values passed by address act as arrays of one entry.
    const double length = 6.0, e = 3e7, i = 4e-3, value = 1.0, zero = 0.0;
    const int kind = KELVO_LOAD_UNIFORM, span = 1, category = KELVO_LOAD_VARIABLE;
    for (const char* group : {static_cast<const char*>(nullptr), ""}) {
        // Without a source name the messages start with "beam", as the expected text below shows.
        const Handle built(kelvo_builder_create(nullptr));
        ASSERT_EQ(kelvo_builder_spans(built.get(), 1, &length, &e, &i), KELVO_OK);
        // The array of groups is there in both rounds; it is its one entry that is null or empty.
        ASSERT_EQ(kelvo_builder_loads(built.get(), 1, &kind, &span, &value, &zero, &zero, &zero,
                                      &category, &group),
                  KELVO_OK);
        const int status = kelvo_builder_finish(built.get());
        if (group == nullptr) {
            EXPECT_EQ(status, KELVO_OK);
        } else {
            EXPECT_EQ(status, KELVO_INPUT_ERROR);
            EXPECT_EQ(part(built.get(), KELVO_ERROR_MESSAGE),
                      "beam: loads[0].group: a group needs a name");
        }
    }
}

// The builder's arguments: refused with the argument named, the field kept as it was; the
// handle answers nothing else until it is finished, and no builder call afterwards.
TEST(BuilderArguments, RefusedCallsKeepNothingAndTheStatesAreKeptApart) {
    const Handle m(kelvo_builder_create("deck"));
    const double length[] = {6.0, 8.0};
    const double e[] = {3e7, 3e7};
    const double i[] = {4e-3, 4e-3};
    ASSERT_EQ(kelvo_builder_spans(m.get(), 2, length, e, i), KELVO_OK);
    // Asks for 3 spans after 2 were taken, so the count of 2 read after the finish shows that this
    // call left nothing behind.
    EXPECT_EQ(kelvo_builder_spans(m.get(), 3, length, nullptr, i), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "E");
    EXPECT_EQ(kelvo_builder_spans(m.get(), -1, length, e, i), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "count");
    // The second kind is not one of the kinds of load. The first call passes a count of 1 and does
    // not reach it; the second passes 2 and is refused at kind[1].
    const int kinds[] = {KELVO_LOAD_UNIFORM, 9};
    const int spans[] = {1, 1};
    const double values[] = {10.0, 10.0};
    const int categories[] = {KELVO_LOAD_PERMANENT, KELVO_LOAD_PERMANENT};
    // One array serves for the value, position, end value and length, as the test looks at which
    // calls are taken and not at results.
    ASSERT_EQ(kelvo_builder_loads(m.get(), 1, kinds, spans, values, values, values, values,
                                  categories, nullptr),
              KELVO_OK);
    EXPECT_EQ(kelvo_builder_loads(m.get(), 2, kinds, spans, values, values, values, values,
                                  categories, nullptr),
              KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "kind[1]");
    EXPECT_EQ(kelvo_builder_hinges(m.get(), 3, 0, nullptr), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "mode");
    // A stretch with a start and no end is refused at once.
    EXPECT_EQ(kelvo_builder_traffic(m.get(), kNone, 1.0, kNone), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_factor_set(m.get(), nullptr, 1, 1, 1, kNone), KELVO_ARGUMENT_ERROR);
    // Not a model yet.
    EXPECT_EQ(kelvo_analyse(m.get()), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "model");
    // This call returns a count and has no room for a status, so it answers -1 for a handle that
    // is not yet a model.
    EXPECT_EQ(kelvo_count(m.get(), KELVO_SPANS), -1);

    ASSERT_EQ(kelvo_builder_finish(m.get()), KELVO_OK);
    // The two spans and the one load of the calls that were taken.
    EXPECT_EQ(kelvo_count(m.get(), KELVO_SPANS), 2);
    EXPECT_EQ(kelvo_count(m.get(), KELVO_LOADS), 1);
    // Once finished, the handle takes no more fields and cannot be finished again. The analysis
    // after these two refusals still succeeds, so they do not spoil the model.
    EXPECT_EQ(kelvo_builder_sections(m.get(), 4), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_finish(m.get()), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_analyse(m.get()), KELVO_OK);

    // A refused beam answers every call with its error, the builder's too.
    const Handle refused(kelvo_builder_create("deck"));
    // Nothing was given to this builder, so it is the missing spans that the finish refuses.
    ASSERT_EQ(kelvo_builder_finish(refused.get()), KELVO_INPUT_ERROR);
    const std::string message = part(refused.get(), KELVO_ERROR_MESSAGE);
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // with the source name and the field.
    EXPECT_EQ(message.rfind("deck: spans", 0), 0u) << message;
    // Unlike the finished model above, which answers KELVO_ARGUMENT_ERROR, a refused one gives its
    // own KELVO_INPUT_ERROR again and keeps the first message.
    EXPECT_EQ(kelvo_builder_sections(refused.get(), 4), KELVO_INPUT_ERROR);
    EXPECT_EQ(part(refused.get(), KELVO_ERROR_MESSAGE), message);
    EXPECT_EQ(kelvo_builder_text(nullptr, nullptr, nullptr, nullptr), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_finish(nullptr), KELVO_ARGUMENT_ERROR);
}

// A beam of actions: two permanent actions (one with its own factors in a combination), two
// variable ones and the traffic's own, a combination of fixed factors, two with a leading rule
// and an envelope of them.
constexpr const char* kActionsBeam = R"({
  "spans": [{"length": 6, "E": 3e7, "I": 4e-3}, {"length": 8, "E": 3e7, "I": 4e-3}],
  "actions": [{"name": "self-weight", "kind": "permanent"},
              {"name": "finishes", "kind": "permanent"},
              {"name": "imposed", "kind": "variable", "psi0": 0.7, "psi1": 0.5, "psi2": 0.3},
              {"name": "snow", "kind": "variable", "psi0": 0.5, "psi1": 0.2, "psi2": 0},
              {"name": "lm1", "kind": "variable", "psi0": 0.75, "psi1": 0.75, "psi2": 0}],
  "loads": [{"kind": "uniform", "span": "all", "value": 12, "action": "self-weight"},
            {"kind": "uniform", "span": 2, "value": 3, "action": "finishes"},
            {"kind": "point", "span": 1, "value": 40, "position": 2.5, "category": "variable",
             "action": "imposed"},
            {"kind": "uniform", "span": 2, "value": 6, "category": "variable",
             "action": "snow"}],
  "traffic": {"action": "lm1", "models": [{"name": "lane", "lane": 9}]},
  "sections": 6,
  "factors": {"ultimate": {"permanentUnfavourable": 1.35, "permanentFavourable": 1,
                           "variable": 1.5}},
  "combinations": [
    {"name": "fixed", "permanent": {"unfavourable": 1.2, "favourable": 1},
     "factors": {"imposed": 1.6, "snow": 0.5}},
    {"name": "6.10a", "permanent": {"unfavourable": 1.35, "favourable": 1,
                                    "actions": {"finishes": {"unfavourable": 1.5, "favourable": 0}}},
     "leading": {"factor": 1.5, "psi": "psi0"}, "accompanying": {"factor": 1.5, "psi": "psi0"}},
    {"name": "6.10b", "permanent": {"unfavourable": 1.15, "favourable": 1},
     "leading": {"factor": 1.5}, "accompanying": {"factor": 1.5, "psi": "psi0"}}],
  "envelopes": [{"name": "STR", "combinations": ["6.10a", "6.10b"]}]
})";

TEST(BuilderActions, BuiltFromItsFieldsEqualsReadFromItsText) {
    const BeamFile file = kelvo::beamfile::parseBeamFile(kActionsBeam, "beam.json");
    // Makes sure that the beam really brings combinations and an envelope to the comparison;
    // without them buildActions would skip those calls and the test would still pass.
    ASSERT_EQ(file.combinations.size(), 3u);
    ASSERT_EQ(file.envelopes.size(), 1u);
    expectSameModel(kelvo::beamfile::beamFileText(file), file);
}

// The leading actions by name and the governing combinations by their sets: the indices point
// at the sets and actions that kelvo_action_name and kelvo_factor_set_name name, every leading
// action a variable one, and the envelope's bound the worse of its combinations' where its
// governing combination says.
TEST(BuilderActions, LeadingActionsAndGoverningCombinationsNameTheirSets) {
    const Handle model = fromText(kActionsBeam);
    ASSERT_EQ(kelvo_analyse(model.get()), KELVO_OK);
    ASSERT_EQ(kelvo_count(model.get(), KELVO_ACTIONS), 5);
    // In order: 0 is "ultimate", 1 "fixed", 2 "6.10a", 3 "6.10b" and 4 the envelope "STR". The set
    // numbers below rest on this order.
    ASSERT_EQ(kelvo_count(model.get(), KELVO_FACTOR_SETS), 5);
    std::vector<std::string> actions;
    for (int k = 0; k < 5; ++k) {
        char name[32];
        ASSERT_GT(kelvo_action_name(model.get(), k, name, sizeof name), 0);
        actions.emplace_back(name);
    }
    EXPECT_EQ(actions,
              (std::vector<std::string>{"self-weight", "finishes", "imposed", "snow", "lm1"}));
    char name[32];
    // Index 5 is one past the last action and gives -1 in place of a length.
    EXPECT_EQ(kelvo_action_name(model.get(), 5, name, sizeof name), -1);
    EXPECT_EQ(part(model.get(), KELVO_ERROR_ITEM), "action");
    EXPECT_EQ(kelvo_factor_set_name(model.get(), 4, name, sizeof name), 3);
    EXPECT_STREQ(name, "STR");

    const int n = 2;
    const int sections = kelvo_count(model.get(), KELVO_SECTIONS);
    // The left moments at every section of both spans for one bound and set: 6 sections give 7
    // points a span, 14 values in all.
    const auto read = [&](int bound, int set) {
        std::vector<double> values(static_cast<std::size_t>(n * (sections + 1)));
        EXPECT_EQ(kelvo_section_values(model.get(), KELVO_MOMENT_LEFT, bound, set, KELVO_ALL,
                                       values.data(), static_cast<int>(values.size())),
                  KELVO_OK);
        return values;
    };
    // The fixed factors and the set of partial factors have no leading action.
    for (const int set : {0, 1}) {
        for (const double leading : read(KELVO_LEADING_LOWER, set)) {
            EXPECT_EQ(leading, -1.0);
        }
    }
    bool led = false;
    for (const int bound : {KELVO_LEADING_LOWER, KELVO_LEADING_UPPER}) {
        for (const int set : {2, 3, 4}) {
            for (const double leading : read(bound, set)) {
                // The indices come back as doubles: 2 is "imposed", 3 "snow" and 4 "lm1", the
                // variable actions. The permanent ones, 0 and 1, must not lead, and -1 says that
                // no action does.
                EXPECT_TRUE(leading == -1.0 || leading == 2.0 || leading == 3.0 || leading == 4.0)
                    << leading;
                led = led || leading >= 0.0;
            }
        }
        // Only the envelope has governing combinations: 6.10a (set 2) or 6.10b (set 3).
        for (const int set : {0, 1, 2, 3}) {
            // Adding 2 turns the lower or upper leading bound into the governing bound of the same
            // side, which relies on the order of the constants.
            for (const double governing : read(bound + 2, set)) {
                EXPECT_EQ(governing, -1.0);
            }
        }
    }
    // Without this the loop above would also pass if every entry were -1.
    EXPECT_TRUE(led);
    for (const bool lower : {true, false}) {
        const std::vector<double> envelope =
            read(lower ? KELVO_FACTORED_LOWER : KELVO_FACTORED_UPPER, 4);
        const std::vector<double> governing =
            read(lower ? KELVO_GOVERNING_LOWER : KELVO_GOVERNING_UPPER, 4);
        const std::vector<double> leading =
            read(lower ? KELVO_LEADING_LOWER : KELVO_LEADING_UPPER, 4);
        const int side = lower ? KELVO_FACTORED_LOWER : KELVO_FACTORED_UPPER;
        const std::vector<double> a = read(side, 2), b = read(side, 3);
        // At each point the governing index picks the member, and the envelope must hold exactly
        // its value, which must also be the smaller or larger of the two, and its leading action.
        // With governing 3, the value is b[i] and the leading action that of set 3. Where both
        // members give the same value, either index passes.
        for (std::size_t i = 0; i < envelope.size(); ++i) {
            ASSERT_TRUE(governing[i] == 2.0 || governing[i] == 3.0) << i;
            const std::size_t member = static_cast<std::size_t>(governing[i]);
            EXPECT_EQ(envelope[i], member == 2 ? a[i] : b[i]) << i;
            EXPECT_EQ(envelope[i], lower ? std::min(a[i], b[i]) : std::max(a[i], b[i])) << i;
            EXPECT_EQ(leading[i], read(lower ? KELVO_LEADING_LOWER : KELVO_LEADING_UPPER,
                                       static_cast<int>(member))[i])
                << i;
        }
    }
}

// What the builder refuses of a combination or an envelope: its JSON text at once, naming the
// field, the handle still being built and nothing appended; the rest at the finish, as the
// reader refuses the same file's text.
TEST(BuilderActions, RefusalsNameTheField) {
    // A null pointer is an argument error naming the parameter; text that is there but broken is
    // an input error naming the field. JSON that stops halfway has no field to name, so its item
    // is the combination itself.
    const struct {
        const char* json;
        bool envelope;
        int status;
        const char* item;
    } calls[] = {
        {nullptr, false, KELVO_ARGUMENT_ERROR, "json"},
        {nullptr, true, KELVO_ARGUMENT_ERROR, "json"},
        {R"({"name": "x", "permanent": {"unfavourable": 1, "favourable": 1}, "leading": 1.5})",
         false, KELVO_INPUT_ERROR, "combinations[0].leading"},
        {R"({"name": "x", "permanent": {"unfavourable": 1, "favourable": 1},
             "factors": {"snow": "1"}})",
         false, KELVO_INPUT_ERROR, "combinations[0].factors.snow"},
        {R"({"name": "x")", false, KELVO_INPUT_ERROR, "combinations[0]"},
        {R"({"name": "x", "combinations": "6.10a"})", true, KELVO_INPUT_ERROR,
         "envelopes[0].combinations"},
    };
    for (const auto& c : calls) {
        // A new handle for each call, so the index in the item is 0 throughout and no earlier
        // error can be read by mistake.
        const Handle m(kelvo_builder_create("beam.json"));
        const double length = 6.0, e = 3e7, i = 4e-3;
        ASSERT_EQ(kelvo_builder_spans(m.get(), 1, &length, &e, &i), KELVO_OK);
        EXPECT_EQ(c.envelope ? kelvo_builder_envelope(m.get(), c.json)
                             : kelvo_builder_combination(m.get(), c.json),
                  c.status)
            << (c.json != nullptr ? c.json : "null");
        EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), c.item);
        // Nothing kept: the beam is taken with no sets of factors.
        ASSERT_EQ(kelvo_builder_finish(m.get()), KELVO_OK) << part(m.get(), KELVO_ERROR_MESSAGE);
        // Had the refused object been kept, it would be counted here as a set.
        EXPECT_EQ(kelvo_count(m.get(), KELVO_FACTOR_SETS), 0);
    }

    // The rules of the beam, at the finish, as the reader refuses the same file's text.
    const struct {
        const char* name;
        void (*breakIt)(BeamFile&);
        const char* item;  // null: as the text's refusal names it
    } rules[] = {
        {"unknown_action_in_factors",
         [](BeamFile& f) { f.combinations[0].factors.emplace_back("wind", 1.5); },
         "combinations[0].factors.wind"},
        {"load_without_action", [](BeamFile& f) { f.beam.loads[3].action.clear(); },
         "loads[3].action"},
        {"unknown_load_action", [](BeamFile& f) { f.beam.loads[0].action = "wind"; },
         "loads[0].action"},
        {"psi_above_one", [](BeamFile& f) { f.beam.actions[3].psi0 = 1.5; }, "actions[3].psi0"},
        {"unknown_traffic_action", [](BeamFile& f) { f.beam.traffic.action = "wind"; },
         "traffic.action"},
        {"envelope_of_an_unknown_combination",
         [](BeamFile& f) { f.envelopes[0].combinations[1] = "6.10c"; },
         "envelopes[0].combinations[1]"},
        {"combination_named_as_a_set", [](BeamFile& f) { f.combinations[1].name = "ultimate"; },
         nullptr},
        {"duplicate_action", [](BeamFile& f) { f.beam.actions[4].name = "snow"; }, nullptr},
    };
    // The beam is parsed anew for each rule, so the changes do not add up. In load_without_action
    // the other loads keep their actions; that is why buildActions still makes its call and passes
    // null for the fourth.
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        BeamFile file = kelvo::beamfile::parseBeamFile(kActionsBeam, "beam.json");
        rule.breakIt(file);
        const Handle built = fromFields(file);
        // Checked before the comparison, since expectSameModel would also be content with two
        // accepted beams.
        ASSERT_EQ(kelvo_error_status(built.get()), KELVO_INPUT_ERROR);
        if (rule.item != nullptr) {
            EXPECT_EQ(part(built.get(), KELVO_ERROR_ITEM), rule.item);
        }
        expectSameModel(kelvo::beamfile::beamFileText(file), file);
    }
}

// The arguments of the builder's calls of actions: refused naming them, nothing kept.
TEST(BuilderActions, ArgumentsAreRefusedByName) {
    const Handle m(kelvo_builder_create("beam.json"));
    const double length = 6.0, e = 3e7, i = 4e-3, value = 1.0, zero = 0.0;
    const int kind = KELVO_LOAD_UNIFORM, span = 1, category = KELVO_LOAD_VARIABLE;
    ASSERT_EQ(kelvo_builder_spans(m.get(), 1, &length, &e, &i), KELVO_OK);
    ASSERT_EQ(kelvo_builder_loads(m.get(), 1, &kind, &span, &value, &zero, &zero, &zero, &category,
                                  nullptr),
              KELVO_OK);
    EXPECT_EQ(kelvo_builder_action(m.get(), nullptr, KELVO_LOAD_VARIABLE, 1, 1, 1),
              KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "name");
    // The kind 3 is refused, so "snow" is not added as an action; the last check of this test
    // depends on that.
    EXPECT_EQ(kelvo_builder_action(m.get(), "snow", 3, 1, 1, 1), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "kind");
    // Two names for a beam of one load: the count of 2 is refused, while the later call with a
    // count of 1 uses just the first.
    const char* const names[] = {"snow", "snow"};
    EXPECT_EQ(kelvo_builder_load_actions(m.get(), 2, names), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_MESSAGE),
              "count: 2 actions for the 1 loads of kelvo_builder_loads");
    // The count fits here and the array itself is null, which is an error of the argument and not
    // a load without an action.
    EXPECT_EQ(kelvo_builder_load_actions(m.get(), 1, nullptr), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "action");
    // The load names an action that the refused calls did not add.
    ASSERT_EQ(kelvo_builder_load_actions(m.get(), 1, names), KELVO_OK);
    EXPECT_EQ(kelvo_builder_finish(m.get()), KELVO_INPUT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "loads[0].action");
}

}  // namespace

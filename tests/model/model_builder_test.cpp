// Models built from arrays (kelvo_builder_*) against models read from the text of the same beam:
// every bundled example and random beams give the same beam text and the same tables to the
// last bit; a beam that breaks a rule is refused with the same status, field, rule and message
// as its text; the builder's own arguments are refused with nothing kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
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

struct Free {
    void operator()(KelvoModel* model) const {
        kelvo_model_free(model);
    }
};
using Handle = std::unique_ptr<KelvoModel, Free>;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

Handle fromText(const std::string& text) {
    return Handle(kelvo_model_create(text.data(), static_cast<int>(text.size()), "beam.json"));
}

// The loads of a beam as the builder's arrays take them.
struct LoadArrays {
    std::vector<int> kind, span, category;
    std::vector<double> value, position, endValue, length;
    std::vector<const char*> group;
    bool grouped = false;

    explicit LoadArrays(const std::vector<kelvo::Load>& loads) {
        for (const kelvo::Load& load : loads) {
            kind.push_back(static_cast<int>(load.kind));
            span.push_back(load.kind != kelvo::LoadKind::settlement &&
                                   load.span == kelvo::kEverySpan
                               ? KELVO_ALL
                               : load.span);
            category.push_back(static_cast<int>(load.category));
            value.push_back(load.value);
            position.push_back(load.position);
            endValue.push_back(load.endValue);
            length.push_back(load.length);
            group.push_back(load.group.empty() ? nullptr : load.group.c_str());
            grouped = grouped || !load.group.empty();
        }
    }
};

// Feeds the builder with the fields of a beam file; the status of the first call refused, or of
// kelvo_builder_finish.
int build(KelvoModel* m, const BeamFile& file) {
    const kelvo::Beam& beam = file.beam;
    std::vector<double> length, e, i;
    for (const kelvo::Span& span : beam.spans) {
        length.push_back(span.length);
        e.push_back(span.E);
        i.push_back(span.I);
    }
    const LoadArrays loads(beam.loads);
    const int n = static_cast<int>(beam.spans.size());
    int status = kelvo_builder_text(m, file.title.c_str(), file.units.length.c_str(),
                                    file.units.force.c_str());
    status =
        status != KELVO_OK ? status : kelvo_builder_spans(m, n, length.data(), e.data(), i.data());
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
    for (const kelvo::beamfile::FactorSet& set : file.factors) {
        const kelvo::PartialFactors& f = set.factors;
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_factor_set(m, set.name.c_str(), f.permanentUnfavourable,
                                                f.permanentFavourable, f.variable,
                                                f.traffic.value_or(kNone));
    }
    const kelvo::Traffic& traffic = beam.traffic;
    if (!traffic.empty() || traffic.step || traffic.stretch) {
        status = status != KELVO_OK
                     ? status
                     : kelvo_builder_traffic(m, traffic.step.value_or(kNone),
                                             traffic.stretch ? traffic.stretch->from : kNone,
                                             traffic.stretch ? traffic.stretch->to : kNone);
    }
    for (const kelvo::LoadModel& model : traffic.models) {
        std::vector<double> low, high, step;
        const kelvo::Vehicle* vehicle = model.vehicle ? &*model.vehicle : nullptr;
        if (vehicle != nullptr) {
            for (const kelvo::AxleSpacing& s : vehicle->spacings) {
                low.push_back(s.min);
                high.push_back(s.max);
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
    return status != KELVO_OK ? status : kelvo_builder_finish(m);
}

Handle fromFields(const BeamFile& file) {
    Handle handle(kelvo_builder_create("beam.json"));
    build(handle.get(), file);
    return handle;
}

std::string part(const KelvoModel* model, int which) {
    return kelvo::testsupport::errorPart(model, which);
}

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
    const int bounds = KELVO_TABLE_PARTS + 2 * sets;
    const std::size_t sizes[] = {
        static_cast<std::size_t>(n * (sections + 1) * (1 + 5 * bounds)),
        static_cast<std::size_t>((n + 1) * (1 + 3 * bounds)),
        static_cast<std::size_t>(12 * n * (3 + 2 * sets)),
        static_cast<std::size_t>(30 * n * (sections + 1) + 20 * (n + 1) + 36 * n)};
    int (*const read[])(KelvoModel*, int, double*, int) = {
        kelvo_section_table, kelvo_support_table, kelvo_extremes_table, kelvo_traffic_table};
    std::vector<double> all;
    for (int k = 0; k < 4; ++k) {
        std::vector<double> values(sizes[k]);
        EXPECT_EQ(read[k](model, KELVO_ALL, values.data(), static_cast<int>(values.size())),
                  KELVO_OK);
        all.insert(all.end(), values.begin(), values.end());
    }
    return all;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The two routes agree: the same refusal, or the same beam and the same results to the bit.
void expectSameModel(const std::string& text, const BeamFile& file) {
    const Handle read = fromText(text);
    const Handle built = fromFields(file);
    ASSERT_EQ(kelvo_error_status(built.get()), kelvo_error_status(read.get()))
        << part(read.get(), KELVO_ERROR_MESSAGE) << " / " << part(built.get(), KELVO_ERROR_MESSAGE);
    for (const int which :
         {KELVO_ERROR_MESSAGE, KELVO_ERROR_SOURCE, KELVO_ERROR_ITEM, KELVO_ERROR_RULE}) {
        EXPECT_EQ(part(built.get(), which), part(read.get(), which));
    }
    if (kelvo_error_status(read.get()) != KELVO_OK) {
        return;
    }
    EXPECT_EQ(beamText(built.get()), beamText(read.get()));
    const int analysedRead = kelvo_analyse(read.get());
    ASSERT_EQ(kelvo_analyse(built.get()), analysedRead);
    if (analysedRead == KELVO_OK) {
        EXPECT_TRUE(sameBits(tables(built.get()), tables(read.get())));
    }
}

class BundledExample : public ::testing::TestWithParam<std::string> {};

TEST_P(BundledExample, BuiltFromItsFieldsEqualsReadFromItsText) {
    const BeamFile file = kelvo::beamfile::readBeamFile(GetParam());
    expectSameModel(kelvo::beamfile::beamFileText(file), file);
}

// Every beam file under examples/ (the vehicles there are load models, not beams), but those of
// examples/combinations until the builder's calls give actions and combinations.
std::vector<std::string> exampleBeams() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(KELVO_SOURCE_DIR) / "examples")) {
        const std::string folder = entry.path().parent_path().filename().string();
        if (entry.path().extension() == ".json" && folder != "vehicles" &&
            folder != "combinations") {
            paths.push_back(entry.path().string());
        }
    }
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Examples,
                         BundledExample,
                         ::testing::ValuesIn(exampleBeams()),
                         [](const ::testing::TestParamInfo<std::string>& example) {
                             std::string name =
                                 std::filesystem::path(example.param).stem().string();
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(BundledExample, EveryOneIsFound) {
    EXPECT_GE(exampleBeams().size(), 5u);
}

// A random beam, valid or not: values mostly within the rules, sometimes outside them.
BeamFile randomBeam(std::mt19937& random) {
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    auto rare = [&] { return pick(0, 24) == 0; };
    BeamFile file;
    const int n = pick(1, 6);
    for (int s = 0; s < n; ++s) {
        file.beam.spans.push_back({rare() ? -uniform(1, 9) : uniform(1, 9), uniform(1e6, 4e7),
                                   rare() ? 0.0 : uniform(1e-3, 1e-2)});
    }
    if (pick(0, 2) == 0) {
        for (int s = 0; s <= n; ++s) {
            file.beam.supports.push_back(pick(0, 1) == 0 ? 0.0 : uniform(0, 1e-4));
        }
    }
    file.beam.ends = {pick(0, 1) == 0 ? kelvo::kPinnedEnd : uniform(0, 1e-3),
                      pick(0, 1) == 0 ? kelvo::kFixedEnd : kelvo::kPinnedEnd};
    const int loads = pick(0, 12);
    for (int k = 0; k < loads; ++k) {
        const auto kind = static_cast<kelvo::LoadKind>(pick(1, 5));
        kelvo::Load load;
        load.kind = kind;
        const int span = pick(1, n);
        const double length = file.beam.spans[static_cast<std::size_t>(span - 1)].length;
        load.span = kind == kelvo::LoadKind::settlement                   ? pick(0, n)
                    : kind == kelvo::LoadKind::uniform && pick(0, 3) == 0 ? kelvo::kEverySpan
                    : rare()                                              ? n + 1
                                                                          : span;
        load.value = uniform(-50, 50);
        if (kind == kelvo::LoadKind::point || kind == kelvo::LoadKind::couple ||
            kind == kelvo::LoadKind::linear) {
            load.position = rare() ? length + 1 : uniform(0, std::abs(length) / 2);
        }
        if (kind == kelvo::LoadKind::linear) {
            load.endValue = uniform(-50, 50);
            load.length = uniform(0, std::abs(length) / 2);
        }
        load.category = pick(0, 1) == 0 ? kelvo::Category::permanent : kelvo::Category::variable;
        if (pick(0, 3) == 0) {
            load.group = rare() ? std::string(101, 'g') : "g" + std::to_string(pick(0, 2));
        }
        file.beam.loads.push_back(load);
    }
    if (pick(0, 3) == 0) {
        file.hinges.mode =
            pick(0, 1) == 0 ? kelvo::HingeMode::redistribution : kelvo::HingeMode::capacity;
        const int count = rare() ? n : n + 1;
        for (int s = 0; s < count; ++s) {
            file.hinges.coefficients.push_back(
                file.hinges.mode == kelvo::HingeMode::capacity ? -uniform(0, 100) : uniform(0, 1));
        }
    }
    file.sections = rare() ? 0 : pick(1, 16);
    const int sets = pick(0, 3);
    for (int k = 0; k < sets; ++k) {
        kelvo::PartialFactors f{uniform(1, 1.5), rare() ? -1.0 : uniform(0.8, 1), uniform(1, 1.5),
                                pick(0, 1) == 0 ? std::nullopt : std::optional(uniform(1, 2))};
        file.factors.push_back({"set" + std::to_string(rare() ? 0 : k), f});
    }
    if (pick(0, 3) == 0) {
        kelvo::LoadModel model;
        model.name = "model";
        model.lane = uniform(0, 10);
        if (pick(0, 1) == 0) {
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
        if (pick(0, 1) == 0) {
            file.beam.traffic.step = rare() ? -1.0 : 0.25;
        }
    }
    return file;
}

TEST(RandomBeam, BuiltFromItsFieldsEqualsReadFromItsText) {
    std::mt19937 random(20261231);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const BeamFile file = randomBeam(random);
        const std::string text = kelvo::beamfile::beamFileText(file);
        expectSameModel(text, file);
        refused += kelvo_error_status(fromText(text).get()) != KELVO_OK ? 1 : 0;
    }
    // Both kinds of beams were met.
    EXPECT_GT(refused, 10);
    EXPECT_LT(refused, 290);
}

// The rules that the reader applies beyond the model's, each broken once: the builder refuses
// the same field with the same rule.
struct ReaderRule {
    const char* name;
    void (*breakIt)(BeamFile&);
    const char* item;  // null: as the text's refusal names it
};

void PrintTo(const ReaderRule& c, std::ostream* os) {
    *os << c.name;
}

class ReaderOnlyRule : public ::testing::TestWithParam<ReaderRule> {};

TEST_P(ReaderOnlyRule, BuilderRefusesTheSameField) {
    BeamFile file;
    file.beam.spans = {{6.0, 3e7, 4e-3}, {8.0, 3e7, 4e-3}};
    file.beam.loads = {kelvo::Load::uniform(kelvo::kEverySpan, 10.0),
                       kelvo::Load::point(2, 20.0, 3.0, kelvo::Category::variable)};
    file.factors = {{"ultimate", {1.35, 1.0, 1.5, std::nullopt}}};
    GetParam().breakIt(file);
    const Handle built = fromFields(file);
    EXPECT_EQ(kelvo_error_status(built.get()), KELVO_INPUT_ERROR);
    if (GetParam().item != nullptr) {
        EXPECT_EQ(part(built.get(), KELVO_ERROR_ITEM), GetParam().item);
    }
    expectSameModel(kelvo::beamfile::beamFileText(file), file);
}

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
    const double length[] = {6.0, 8.0};
    const double e[] = {3e7, 3e7};
    const double i[] = {4e-3, 4e-3};
    const struct {
        int kind;
        int span;
        const char* text;
        const char* rule;
    } cases[] = {
        {KELVO_LOAD_UNIFORM, 0, "0", "spans are numbered from 1 (write \"all\" for every span)"},
        {KELVO_LOAD_POINT, KELVO_ALL, "\"all\"", "only a uniform load may act on \"all\" spans"}};
    for (const auto& c : cases) {
        const Handle built(kelvo_builder_create("beam.json"));
        const double value = 1.0;
        const double position = 1.0;
        const double zero = 0.0;
        const int category = KELVO_LOAD_PERMANENT;
        ASSERT_EQ(kelvo_builder_spans(built.get(), 2, length, e, i), KELVO_OK);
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
    const double length = 6.0, e = 3e7, i = 4e-3, value = 1.0, zero = 0.0;
    const int kind = KELVO_LOAD_UNIFORM, span = 1, category = KELVO_LOAD_VARIABLE;
    for (const char* group : {static_cast<const char*>(nullptr), ""}) {
        const Handle built(kelvo_builder_create(nullptr));
        ASSERT_EQ(kelvo_builder_spans(built.get(), 1, &length, &e, &i), KELVO_OK);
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
    EXPECT_EQ(kelvo_builder_spans(m.get(), 3, length, nullptr, i), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "E");
    EXPECT_EQ(kelvo_builder_spans(m.get(), -1, length, e, i), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "count");
    const int kinds[] = {KELVO_LOAD_UNIFORM, 9};
    const int spans[] = {1, 1};
    const double values[] = {10.0, 10.0};
    const int categories[] = {KELVO_LOAD_PERMANENT, KELVO_LOAD_PERMANENT};
    ASSERT_EQ(kelvo_builder_loads(m.get(), 1, kinds, spans, values, values, values, values,
                                  categories, nullptr),
              KELVO_OK);
    EXPECT_EQ(kelvo_builder_loads(m.get(), 2, kinds, spans, values, values, values, values,
                                  categories, nullptr),
              KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "kind[1]");
    EXPECT_EQ(kelvo_builder_hinges(m.get(), 3, 0, nullptr), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "mode");
    EXPECT_EQ(kelvo_builder_traffic(m.get(), kNone, 1.0, kNone), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_factor_set(m.get(), nullptr, 1, 1, 1, kNone), KELVO_ARGUMENT_ERROR);
    // Not a model yet.
    EXPECT_EQ(kelvo_analyse(m.get()), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(part(m.get(), KELVO_ERROR_ITEM), "model");
    EXPECT_EQ(kelvo_count(m.get(), KELVO_SPANS), -1);

    ASSERT_EQ(kelvo_builder_finish(m.get()), KELVO_OK);
    // The two spans and the one load of the calls that were taken.
    EXPECT_EQ(kelvo_count(m.get(), KELVO_SPANS), 2);
    EXPECT_EQ(kelvo_count(m.get(), KELVO_LOADS), 1);
    EXPECT_EQ(kelvo_builder_sections(m.get(), 4), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_finish(m.get()), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_analyse(m.get()), KELVO_OK);

    // A refused beam answers every call with its error, the builder's too.
    const Handle refused(kelvo_builder_create("deck"));
    ASSERT_EQ(kelvo_builder_finish(refused.get()), KELVO_INPUT_ERROR);
    const std::string message = part(refused.get(), KELVO_ERROR_MESSAGE);
    EXPECT_EQ(message.rfind("deck: spans", 0), 0u) << message;
    EXPECT_EQ(kelvo_builder_sections(refused.get(), 4), KELVO_INPUT_ERROR);
    EXPECT_EQ(part(refused.get(), KELVO_ERROR_MESSAGE), message);
    EXPECT_EQ(kelvo_builder_text(nullptr, nullptr, nullptr, nullptr), KELVO_ARGUMENT_ERROR);
    EXPECT_EQ(kelvo_builder_finish(nullptr), KELVO_ARGUMENT_ERROR);
}

}  // namespace

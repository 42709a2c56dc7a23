// The library's reports read as their readers read them: every CSV report and influence listing
// of every bundled example (and of beams whose names hold quotes, commas, semicolons and letters
// beyond ASCII) through a strict RFC 4180 reader written here, every JSON one through a JSON
// parser; the load models named alike in every format; and the same bytes from the library, its
// C interface (kelvo_report, kelvo_influence_report) and the kelvo command.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo_model.h"
#include "programs/combination_beams.h"
#include "programs/command_run.h"
#include "programs/example_beams.h"
#include "reports/csv_field.h"
#include "reports/influence_report.h"
#include "reports/report.h"
#include "reports/traffic_report.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using kelvo::reports::Analysis;
using kelvo::reports::ReportFormat;
using kelvo::testcommand::readText;
using kelvo::testcommand::runCommand;
using kelvo::testcommand::scratch;
using kelvo::testcommand::writeText;

const fs::path kExamples = fs::path(KELVO_SOURCE_DIR) / "examples";

// --- A strict CSV reader ------------------------------------------------------------------------

// RFC 4180, records ended by LF (the reports' own line end) or CRLF: a field is either quoted
// as a whole ("...", a quote inside doubled) or holds no quote, CR or LF at all; after a closing
// quote comes a comma or the end of the record; the last record is ended too. Anything else
// throws std::runtime_error naming the record and the byte.
using Records = std::vector<std::vector<std::string>>;

Records readCsv(const std::string& text) {
    Records records;
    std::vector<std::string> record;
    std::size_t i = 0;
    auto fault = [&](const std::string& what) {
        return std::runtime_error(what + " in record " + std::to_string(records.size() + 1) +
                                  " at byte " + std::to_string(i));
    };
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    throw fault("an unclosed quote");
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                if (text[i] == '"') {
                    throw fault("a stray quote");
                }
                field += text[i++];
            }
        }
        record.push_back(field);
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
            ++i;
        }
        if (i >= text.size() || text[i] != '\n') {
            throw fault(i >= text.size() ? "an unended last record" : "text after a field");
        }
        ++i;
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

// Every record has the header's fields; the records.
Records readTable(const std::string& text) {
    const Records records = readCsv(text);
    EXPECT_FALSE(records.empty());
    for (std::size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(records[r].size(), records[0].size()) << "record " << r + 1;
    }
    return records;
}

struct CsvCase {
    std::string name;
    std::string text;
    bool taken;
    Records records;  // when taken
};

void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << c.name;
}

class StrictReader : public testing::TestWithParam<CsvCase> {};

// The reader itself refuses what a strict reader refuses, so that its verdicts on the reports
// mean something.
TEST_P(StrictReader, TakesOnlyRfc4180) {
    const CsvCase& c = GetParam();
    if (!c.taken) {
        EXPECT_THROW(readCsv(c.text), std::runtime_error);
        return;
    }
    EXPECT_EQ(readCsv(c.text), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    StrictReader,
    testing::Values(
        CsvCase{"plain", "a,b\n1,2\n", true, {{"a", "b"}, {"1", "2"}}},
        CsvCase{"quotedWhole", "\"a \"\"b\"\" c lower\",x\n", true, {{"a \"b\" c lower", "x"}}},
        CsvCase{"quotedLineBreak", "\"a\nb\",\"c,d\"\r\n", true, {{"a\nb", "c,d"}}},
        CsvCase{"emptyFields", ",,\n", true, {{"", "", ""}}},
        CsvCase{"quoteWrapsOnlyTheName", "\"a \"\"b\"\" c\" lower\n", false, {}},
        CsvCase{"strayQuote", "a\"b\n", false, {}},
        CsvCase{"unclosedQuote", "\"ab\n", false, {}},
        CsvCase{"bareCarriageReturn", "a\rb\n", false, {}},
        CsvCase{"unendedRecord", "a,b", false, {}}),
    [](const testing::TestParamInfo<CsvCase>& param) { return param.param.name; });

// --- The fields of the CSV reports ----------------------------------------------------------

struct FieldCase {
    std::string name;
    std::string text;
    std::string field;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvFields : public testing::TestWithParam<FieldCase> {};

// A field is quoted as a whole exactly where RFC 4180 needs it, and reads back as the text.
TEST_P(CsvFields, AreQuotedAsAWholeWhereTheyMustBe) {
    const FieldCase& c = GetParam();
    const std::string field = kelvo::reports::csvField(c.text);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(readCsv(field + "," + field + "\n"), (Records{{c.text, c.text}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    CsvFields,
    testing::Values(FieldCase{"plain", "ultimate lower", "ultimate lower"},
                    FieldCase{"quotes", "a \"b\" c lower", "\"a \"\"b\"\" c lower\""},
                    FieldCase{"comma", "x, y", "\"x, y\""},
                    FieldCase{"semicolon", "x; y", "x; y"},
                    FieldCase{"lineFeed", "a\nb", "\"a\nb\""},
                    FieldCase{"carriageReturn", "a\rb", "\"a\rb\""},
                    FieldCase{"nonAscii", "Übergröße ÉLU", "Übergröße ÉLU"},
                    FieldCase{"onlyAQuote", "\"", "\"\"\"\""},
                    FieldCase{"empty", "", ""}),
    [](const testing::TestParamInfo<FieldCase>& param) { return param.param.name; });

// --- Every example and hostile names -------------------------------------------------------

using kelvo::testbeams::BeamCase;
using kelvo::testbeams::caseName;

// Names that a CSV or JSON writer must take care of (a newline is not among them: the beam-file
// reader refuses control characters in every name).
const char* const kHostileNames[] = {"a \"b\" c", "x, y; z", "Übergröße, ÉLU", "\"", "q\",\""};

// Every beam file under examples/ (subfolders included); the load models of examples/vehicles
// each on the bridge of examples/traffic as its only traffic; and beams whose set names, load
// model names, title and units are hostile to CSV and JSON.
std::vector<BeamCase> beams() {
    std::vector<BeamCase> cases = kelvo::testbeams::exampleBeams(kExamples);
    const Json bridge = Json::parse(readText(kExamples / "traffic/bridge_deck_traffic.json"));
    Json hostile = bridge;
    hostile["title"] = "Deck \"A\", spans 1; 2 – Brücke";
    hostile["units"] = {{"length", "m\"x,"}, {"force", "k;N, ü"}};
    hostile["factors"] = Json::object();
    for (const char* name : kHostileNames) {
        hostile["factors"][name] = {
            {"permanentUnfavourable", 1.35}, {"permanentFavourable", 1.0}, {"variable", 1.5}};
    }
    Json models = Json::array();
    for (std::size_t i = 0; i < hostile["traffic"]["models"].size(); ++i) {
        Json model = hostile["traffic"]["models"][i];
        model["name"] = kHostileNames[i];
        models.push_back(model);
    }
    // A model without a name, which the reports call "model 3".
    Json unnamed = models[1];
    unnamed.erase("name");
    models.push_back(unnamed);
    hostile["traffic"]["models"] = models;
    hostile["sections"] = 4;
    cases.push_back({"hostileNames", hostile.dump()});
    return cases;
}

kelvo::beamfile::BeamFile fileOf(const BeamCase& c) {
    return kelvo::beamfile::parseBeamFile(c.text, c.name);
}

// The values whose influence listings are read: the reaction at the first support and the
// moment at the middle of the last span.
std::vector<kelvo::ValueAt> influenceValues(const kelvo::Beam& beam) {
    const auto n = static_cast<int>(beam.spans.size());
    return {kelvo::ValueAt::support(kelvo::Quantity::reaction, 0),
            kelvo::ValueAt::section(kelvo::Quantity::momentLeft, n, beam.spans.back().length / 2)};
}

// Positions every tenth of the shortest span, as a caller of the listing would give them.
std::vector<double> positionsOf(const kelvo::Beam& beam) {
    double length = 0.0;
    double shortest = beam.spans.front().length;
    for (const kelvo::Span& s : beam.spans) {
        length += s.length;
        shortest = std::min(shortest, s.length);
    }
    std::vector<double> p;
    for (double x = 0.0; x < length; x += shortest / 10) {
        p.push_back(x);
    }
    p.push_back(length);
    return p;
}

kelvo::reports::InfluenceLine influenceOf(const kelvo::beamfile::BeamFile& file,
                                          const kelvo::ValueAt& value) {
    const kelvo::Model model(file.beam);
    return {file,
            kelvo::reports::describeValue(value),
            value,
            model.influenceListing(value, positionsOf(file.beam)),
            !file.beam.traffic.empty(),
            model.trafficExtremes(value)};
}

// The names that the reports may give a placement's load model.
std::set<std::string> modelNames(const kelvo::Traffic& traffic) {
    std::set<std::string> names;
    for (std::size_t m = 0; m < traffic.models.size(); ++m) {
        names.insert(kelvo::reports::loadModelName(traffic, static_cast<int>(m)));
    }
    return names;
}

// Every "model" of the JSON's traffic placements: a name of the file's (with its index beside
// it), or null with a null index; the number of them seen.
std::size_t checkModels(const Json& j,
                        const kelvo::Traffic& traffic,
                        const std::set<std::string>& names) {
    std::size_t seen = 0;
    if (j.is_object()) {
        if (j.contains("model") && j.contains("value")) {
            ++seen;
            const Json& model = j["model"];
            const Json& index = j["modelIndex"];
            if (model.is_null()) {
                EXPECT_TRUE(index.is_null());
            } else {
                EXPECT_TRUE(model.is_string()) << model;
                EXPECT_EQ(names.count(model.get<std::string>()), 1U) << model;
                EXPECT_EQ(model.get<std::string>(),
                          kelvo::reports::loadModelName(traffic, index.get<int>()));
            }
        }
        for (const auto& item : j.items()) {
            seen += checkModels(item.value(), traffic, names);
        }
    } else if (j.is_array()) {
        for (const Json& v : j) {
            seen += checkModels(v, traffic, names);
        }
    }
    return seen;
}

void checkAttribution(const kelvo::beamfile::BeamFile& file,
                      const Analysis& analysis,
                      const Json& json,
                      const Records& csv);

class EveryBeam : public testing::TestWithParam<BeamCase> {};

// JSON parses; CSV reads strictly, a set's header cells are its name and " lower" / " upper"
// whole, and a placement's model is a name of the file's; the leading actions and governing
// combinations are the model's (checkAttribution); the influence listings likewise.
TEST_P(EveryBeam, ReportsReadAsTheirFormatsAreRead) {
    const kelvo::beamfile::BeamFile file = fileOf(GetParam());
    const Analysis analysis = kelvo::reports::analyse(file);
    const kelvo::Traffic& traffic = file.beam.traffic;
    const std::set<std::string> names = modelNames(traffic);

    const Json json = Json::parse(kelvo::reports::jsonReport(analysis));
    EXPECT_EQ(json["beam"]["title"], file.title);
    const std::size_t placements = checkModels(json, traffic, names);
    EXPECT_EQ(placements > 0, !traffic.empty());

    const Records csv = readTable(kelvo::reports::csvReport(analysis));
    checkAttribution(file, analysis, json, csv);
    const std::vector<std::string>& header = csv[0];
    ASSERT_GE(header.size(), 8 + 2 * file.factors.size());
    for (std::size_t k = 0; k < file.factors.size(); ++k) {
        EXPECT_EQ(header[8 + 2 * k], file.factors[k].name + " lower");
        EXPECT_EQ(header[9 + 2 * k], file.factors[k].name + " upper");
    }
    if (!traffic.empty()) {
        const auto model = static_cast<std::size_t>(
            std::find(header.begin(), header.end(), "model") - header.begin());
        ASSERT_LT(model, header.size());
        std::size_t named = 0;
        for (const std::vector<std::string>& record : csv) {
            if (record[0] == "traffic_extreme" && !record[model].empty()) {
                EXPECT_EQ(names.count(record[model]), 1U) << record[model];
                ++named;
            }
        }
        EXPECT_GT(named, 0U);
    }

    for (const kelvo::ValueAt& value : influenceValues(file.beam)) {
        const kelvo::reports::InfluenceLine line = influenceOf(file, value);
        const Json listing = Json::parse(kelvo::reports::influenceJson(line));
        EXPECT_EQ(listing["values"].size(), line.points.size());
        EXPECT_EQ(checkModels(listing, traffic, names), traffic.empty() ? 0U : 2U);
        const Records points = readTable(kelvo::reports::influenceCsv(line));
        EXPECT_EQ(points.size(), line.points.size() + 1);
        EXPECT_EQ(points[0], (std::vector<std::string>{"position", "value", "side"}));
    }
}

// The report of a handle and of an influence line, in a buffer as the C interface fills it.
template <class Call>
std::string textOf(KelvoModel* model, Call&& call) {
    const int length = call(nullptr, 0);
    EXPECT_GE(length, 0) << kelvo_error_status(model);
    if (length < 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    EXPECT_EQ(call(text.data(), length + 1), length);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const std::pair<int, ReportFormat> kFormats[] = {{KELVO_REPORT_TEXT, ReportFormat::text},
                                                 {KELVO_REPORT_JSON, ReportFormat::json},
                                                 {KELVO_REPORT_CSV, ReportFormat::csv}};
const char* const kFormatNames[] = {"text", "json", "csv"};

int influenceCode(kelvo::Quantity q) {
    return q == kelvo::Quantity::reaction ? KELVO_REACTION : KELVO_MOMENT_LEFT;
}

// The library, its C interface and the command give the same bytes, report and listings alike.
TEST_P(EveryBeam, CInterfaceAndCommandGiveTheLibrarysBytes) {
    const BeamCase& c = GetParam();
    const kelvo::beamfile::BeamFile file = fileOf(c);
    const Analysis analysis = kelvo::reports::analyse(file);
    KelvoModel* model =
        kelvo_model_create(c.text.data(), static_cast<int>(c.text.size()), c.name.c_str());
    ASSERT_EQ(kelvo_error_status(model), KELVO_OK);
    ASSERT_EQ(kelvo_analyse(model), KELVO_OK);
    const fs::path dir = scratch();
    const fs::path beam = dir / "beam.json";
    writeText(beam, c.text);
    for (const auto& [code, format] : kFormats) {
        const std::string library = kelvo::reports::report(analysis, format);
        EXPECT_EQ(textOf(model,
                         [&, code = code](char* buffer, int capacity) {
                             return kelvo_report(model, code, buffer, capacity);
                         }),
                  library)
            << kFormatNames[code];
        const kelvo::testcommand::CommandRun run =
            runCommand({"analyse", beam.string(), "--format", kFormatNames[code]}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, library) << kFormatNames[code];
    }
    const std::vector<double> positions = positionsOf(file.beam);
    for (const kelvo::ValueAt& value : influenceValues(file.beam)) {
        const kelvo::reports::InfluenceLine line = influenceOf(file, value);
        for (const auto& [code, format] : kFormats) {
            EXPECT_EQ(textOf(model,
                             [&, code = code](char* buffer, int capacity) {
                                 return kelvo_influence_report(
                                     model, influenceCode(value.quantity), value.index, value.x,
                                     positions.data(), static_cast<int>(positions.size()), code,
                                     buffer, capacity);
                             }),
                      kelvo::reports::influenceReport(line, format))
                << kFormatNames[code] << " " << line.name;
        }
    }
    // The command's listings at its own positions: the C interface gives their bytes from them.
    const std::string middle =
        fmt::format("moment-left:{}@{}", file.beam.spans.size(), file.beam.spans.back().length / 2);
    for (const auto& [name, value] :
         {std::pair{std::string("reaction:0"), influenceValues(file.beam)[0]},
          std::pair{middle, influenceValues(file.beam)[1]}}) {
        const kelvo::testcommand::CommandRun json =
            runCommand({"influence", beam.string(), name, "--format", "json"}, dir);
        ASSERT_EQ(json.status, 0) << json.err;
        const std::vector<double> at =
            Json::parse(json.out)["positions"].get<std::vector<double>>();
        for (const auto& [code, format] : kFormats) {
            const kelvo::testcommand::CommandRun run =
                runCommand({"influence", beam.string(), name, "--format", kFormatNames[code]}, dir);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(textOf(model,
                             [&, code = code, value = value](char* buffer, int capacity) {
                                 return kelvo_influence_report(model, influenceCode(value.quantity),
                                                               value.index, value.x, at.data(),
                                                               static_cast<int>(at.size()), code,
                                                               buffer, capacity);
                             }),
                      run.out)
                << kFormatNames[code] << " " << name;
        }
    }
    kelvo_model_free(model);
}

// The C call's refusals: before the analysis, an unknown format, and a buffer it cuts.
TEST(ReportCall, RefusesWhatItCannotWriteAndCutsItsText) {
    const std::string text = readText(kExamples / "bridge_deck.json");
    KelvoModel* model = kelvo_model_create(text.data(), static_cast<int>(text.size()), "deck");
    ASSERT_EQ(kelvo_error_status(model), KELVO_OK);
    char probe[4] = "xyz";
    EXPECT_EQ(kelvo_report(model, KELVO_REPORT_TEXT, probe, 4), -1);
    EXPECT_EQ(kelvo_error_status(model), KELVO_NOT_ANALYSED);
    EXPECT_STREQ(probe, "xyz");
    ASSERT_EQ(kelvo_analyse(model), KELVO_OK);
    for (const int format : {-1, 3}) {
        EXPECT_EQ(kelvo_report(model, format, probe, 4), -1);
        EXPECT_EQ(kelvo_error_status(model), KELVO_ARGUMENT_ERROR);
        char item[16] = "";
        kelvo_error_text(model, KELVO_ERROR_ITEM, item, sizeof item);
        EXPECT_STREQ(item, "format");
        EXPECT_STREQ(probe, "xyz");
    }
    EXPECT_EQ(kelvo_report(model, KELVO_REPORT_CSV, nullptr, 5), -1);
    EXPECT_EQ(kelvo_error_status(model), KELVO_ARGUMENT_ERROR);
    const int length = kelvo_report(model, KELVO_REPORT_CSV, probe, 4);
    EXPECT_GT(length, 4);
    EXPECT_STREQ(probe, "rec");
    EXPECT_EQ(kelvo_error_status(model), KELVO_OK);
    // The report that a cut call keeps serves only the same format: another format measured in
    // between, the CSV read whole is the CSV.
    EXPECT_GT(kelvo_report(model, KELVO_REPORT_JSON, nullptr, 0), length);
    std::string whole(static_cast<std::size_t>(length) + 1, '\0');
    ASSERT_EQ(kelvo_report(model, KELVO_REPORT_CSV, whole.data(), length + 1), length);
    whole.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(whole, kelvo::reports::csvReport(
                         kelvo::reports::analyse(kelvo::beamfile::parseBeamFile(text, "deck"))));
    const double positions[] = {0.0, 3.0};
    EXPECT_EQ(kelvo_influence_report(model, KELVO_REACTION, 9, 0.0, positions, 2, KELVO_REPORT_JSON,
                                     probe, 4),
              -1);
    EXPECT_EQ(kelvo_error_status(model), KELVO_INPUT_ERROR);
    EXPECT_STREQ(probe, "rec");
    kelvo_model_free(model);
}

// --- Combinations of actions ---------------------------------------------------------------

// A name from the JSON report: "" for null.
std::string nameOf(const Json& j) {
    return j.is_null() ? std::string() : j.get<std::string>();
}

// Every bound of the results beside its JSON object, with a label for the messages.
std::vector<std::tuple<std::string, const kelvo::Bound*, const Json*>> boundsOf(
    const Analysis& analysis, const Json& json) {
    std::vector<std::tuple<std::string, const kelvo::Bound*, const Json*>> bounds;
    for (std::size_t i = 0; i < analysis.envelopes.supports.size(); ++i) {
        const kelvo::SupportEnvelope& s = analysis.envelopes.supports[i];
        const Json& j = json["supports"][i];
        const std::string at = "support " + std::to_string(i);
        bounds.emplace_back(at + " reaction", &s.reaction, &j["reaction"]);
        bounds.emplace_back(at + " moment", &s.moment, &j["moment"]);
        bounds.emplace_back(at + " settlement", &s.settlement, &j["settlement"]);
    }
    for (std::size_t k = 0; k < analysis.envelopes.spans.size(); ++k) {
        const kelvo::SpanEnvelope& span = analysis.envelopes.spans[k];
        for (std::size_t i = 0; i < span.sections.size(); ++i) {
            const kelvo::SectionEnvelope& s = span.sections[i];
            const Json& j = json["spans"][k]["sections"][i];
            const std::string at = fmt::format("span {} section {}", k + 1, i);
            bounds.emplace_back(at + " momentLeft", &s.momentLeft, &j["momentLeft"]);
            bounds.emplace_back(at + " momentRight", &s.momentRight, &j["momentRight"]);
            bounds.emplace_back(at + " shearLeft", &s.shearLeft, &j["shearLeft"]);
            bounds.emplace_back(at + " shearRight", &s.shearRight, &j["shearRight"]);
            bounds.emplace_back(at + " deflection", &s.deflection, &j["deflection"]);
        }
    }
    return bounds;
}

// Over any beam file: each factored bound and span extreme of the JSON carries the names of its
// set's kind (a leading action for a combination or an envelope, a governing combination for an
// envelope, nothing for a set of partial factors) and they are those of factored() and of the
// model's extremes; the CSV's attribution columns are attributionColumns() and each row of a
// bound holds factored()'s names there.
void checkAttribution(const kelvo::beamfile::BeamFile& file,
                      const Analysis& analysis,
                      const Json& json,
                      const Records& csv) {
    const kelvo::reports::SetNames names(file);
    auto nameOr = [](const std::string& name) { return name.empty() ? Json() : Json(name); };
    auto expectNames = [&](const Json& f, std::size_t k, int leadingLower, int leadingUpper,
                           int governingLower, int governingUpper, const std::string& label) {
        const kelvo::reports::SetKind kind = names.kind(k);
        ASSERT_EQ(f.contains("leading"), kind != kelvo::reports::SetKind::partialFactors) << label;
        ASSERT_EQ(f.contains("governing"), kind == kelvo::reports::SetKind::envelope) << label;
        if (f.contains("leading")) {
            EXPECT_EQ(f["leading"]["lower"], nameOr(names.action(leadingLower))) << label;
            EXPECT_EQ(f["leading"]["upper"], nameOr(names.action(leadingUpper))) << label;
        }
        if (f.contains("governing")) {
            EXPECT_EQ(f["governing"]["lower"], nameOr(names.combination(k, governingLower)))
                << label;
            EXPECT_EQ(f["governing"]["upper"], nameOr(names.combination(k, governingUpper)))
                << label;
        }
    };
    const auto bounds = boundsOf(analysis, json);
    for (const auto& [label, bound, j] : bounds) {
        for (std::size_t k = 0; k < file.factors.size(); ++k) {
            const kelvo::FactoredBound f = kelvo::factored(*bound, file.factors[k].factors);
            expectNames((*j)["factored"][file.factors[k].name], k, f.leadingLower, f.leadingUpper,
                        f.governingLower, f.governingUpper, label + " " + file.factors[k].name);
        }
    }
    for (std::size_t s = 0; s < analysis.extremes.size(); ++s) {
        for (const auto& [quantity, name] :
             {std::pair{kelvo::reports::Quantity::moment, "moment"},
              std::pair{kelvo::reports::Quantity::shear, "shear"},
              std::pair{kelvo::reports::Quantity::deflection, "deflection"}}) {
            for (std::size_t k = 0; k < file.factors.size(); ++k) {
                const kelvo::reports::Extremes e =
                    kelvo::reports::extremesOf(analysis.extremes[s], quantity, k);
                expectNames(json["spans"][s]["extremes"][name]["factored"][file.factors[k].name], k,
                            e.minimumLeading, e.maximumLeading, e.minimumGoverning,
                            e.maximumGoverning, fmt::format("span {} {}", s + 1, name));
            }
        }
    }
    const std::vector<kelvo::reports::AttributionColumn> columns =
        kelvo::reports::attributionColumns(file);
    const std::size_t first = 8 + 2 * file.factors.size();
    ASSERT_GE(csv[0].size(), first + columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(csv[0][first + c], columns[c].title);
        EXPECT_TRUE(names.attributed(columns[c].set));
    }
    std::size_t b = 0;
    for (const std::vector<std::string>& record : csv) {
        if (record[0] != "support" && record[0] != "section") {
            continue;
        }
        ASSERT_LT(b, bounds.size());
        const kelvo::Bound& bound = *std::get<1>(bounds[b]);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const kelvo::reports::AttributionColumn& column = columns[c];
            const kelvo::FactoredBound f = kelvo::factored(bound, file.factors[column.set].factors);
            const std::string expected =
                column.governing ? names.combination(column.set, column.upper ? f.governingUpper
                                                                              : f.governingLower)
                                 : names.action(column.upper ? f.leadingUpper : f.leadingLower);
            EXPECT_EQ(record[first + c], expected) << std::get<0>(bounds[b]) << " " << column.title;
        }
        ++b;
    }
    EXPECT_EQ(b, bounds.size());
}

class CombinationReports : public testing::TestWithParam<bool> {};

// Each factored bound of the JSON is factored() at that bound, a combination's leading action
// the action that factored() names (null where none), an envelope's governing combination the
// member whose own factored bound it gives; sets of partial factors carry neither. Both variable
// actions lead somewhere, and both members govern somewhere.
TEST_P(CombinationReports, JsonNamesTheLeadingActionAndGoverningCombination) {
    const kelvo::beamfile::BeamFile file = kelvo::testbeams::combinationsFile(GetParam());
    const Analysis analysis = kelvo::reports::analyse(file);
    const Json json = Json::parse(kelvo::reports::jsonReport(analysis));
    checkAttribution(file, analysis, json, readTable(kelvo::reports::csvReport(analysis)));
    const std::vector<kelvo::Action> actions = kelvo::modelActions(file.beam);
    auto actionName = [&](int a) {
        return a < 0 ? std::string() : actions.at(static_cast<std::size_t>(a)).name;
    };
    const kelvo::CombinationEnvelope& envelope = file.envelopes[0];
    auto memberName = [&](int m) {
        return m < 0 ? std::string() : envelope.combinations.at(static_cast<std::size_t>(m));
    };
    std::set<std::string> leadingSeen;
    std::set<std::string> governingSeen;
    for (const auto& [label, bound, j] : boundsOf(analysis, json)) {
        for (std::size_t k = 0; k < file.factors.size(); ++k) {
            const kelvo::beamfile::FactorSet& set = file.factors[k];
            const Json& f = (*j)["factored"][set.name];
            const kelvo::FactoredBound expected = kelvo::factored(*bound, set.factors);
            EXPECT_EQ(f["lower"].get<double>(), expected.lower) << label << " " << set.name;
            EXPECT_EQ(f["upper"].get<double>(), expected.upper) << label << " " << set.name;
            if (k == 0) {
                EXPECT_FALSE(f.contains("leading")) << label;
                EXPECT_FALSE(f.contains("governing")) << label;
                continue;
            }
            ASSERT_TRUE(f.contains("leading")) << label << " " << set.name;
            EXPECT_EQ(nameOf(f["leading"]["lower"]), actionName(expected.leadingLower)) << label;
            EXPECT_EQ(nameOf(f["leading"]["upper"]), actionName(expected.leadingUpper)) << label;
            if (set.name == "quasi-permanent") {
                EXPECT_TRUE(f["leading"]["lower"].is_null() && f["leading"]["upper"].is_null());
            }
            if (set.name == "6.10b") {
                leadingSeen.insert(nameOf(f["leading"]["upper"]));
            }
            EXPECT_EQ(f.contains("governing"), k == 3) << label << " " << set.name;
            if (k != 3) {
                continue;
            }
            // The governing member's own bound is the envelope's.
            for (const bool upper : {false, true}) {
                const std::string member = nameOf(f["governing"][upper ? "upper" : "lower"]);
                EXPECT_EQ(member,
                          memberName(upper ? expected.governingUpper : expected.governingLower));
                governingSeen.insert(member);
                const Json& own = (*j)["factored"][member];
                EXPECT_EQ(f[upper ? "upper" : "lower"], own[upper ? "upper" : "lower"]) << label;
                EXPECT_EQ(f["leading"][upper ? "upper" : "lower"],
                          own["leading"][upper ? "upper" : "lower"])
                    << label;
            }
        }
    }
    EXPECT_EQ(leadingSeen.count("imposed"), 1U);
    EXPECT_EQ(leadingSeen.count("snow"), 1U);
    EXPECT_EQ(governingSeen, (std::set<std::string>{"6.10b", "quasi-permanent"}));

    // The span extremes likewise, from the model's extremes.
    const std::pair<kelvo::reports::Quantity, const char*> quantities[] = {
        {kelvo::reports::Quantity::moment, "moment"},
        {kelvo::reports::Quantity::shear, "shear"},
        {kelvo::reports::Quantity::deflection, "deflection"}};
    for (std::size_t s = 0; s < analysis.extremes.size(); ++s) {
        for (const auto& [quantity, name] : quantities) {
            const kelvo::ValueExtremes& v =
                kelvo::reports::valueExtremes(analysis.extremes[s], quantity);
            for (std::size_t k = 0; k < file.factors.size(); ++k) {
                const Json& f =
                    json["spans"][s]["extremes"][name]["factored"][file.factors[k].name];
                const kelvo::Extreme& max = v.factored[k].upper.maximum;
                const kelvo::Extreme& min = v.factored[k].lower.minimum;
                EXPECT_EQ(f["upper"]["value"].get<double>(), max.value);
                EXPECT_EQ(f["lower"]["value"].get<double>(), min.value);
                EXPECT_EQ(f.contains("leading"), k > 0);
                EXPECT_EQ(f.contains("governing"), k == 3);
                if (k == 0) {
                    continue;
                }
                EXPECT_EQ(nameOf(f["leading"]["upper"]), actionName(max.leading)) << name;
                EXPECT_EQ(nameOf(f["leading"]["lower"]), actionName(min.leading)) << name;
                if (k == 3) {
                    EXPECT_EQ(nameOf(f["governing"]["upper"]), memberName(max.governing));
                    EXPECT_EQ(nameOf(f["governing"]["lower"]), memberName(min.governing));
                }
            }
            // Span 1's sagging moment is led by its imposed load, span 2's by its snow.
            if (quantity == kelvo::reports::Quantity::moment) {
                EXPECT_EQ(actionName(v.factored[1].upper.maximum.leading),
                          s == 0 ? "imposed" : "snow");
            }
        }
    }
}

// The CSV reads strictly; the attribution columns are those of the sets that name a leading
// action (the combination with a leading rule and the envelope, not the fixed factors nor the
// set of partial factors), whole cells for a name with a comma and quotes; on every row of a
// bound they give factored()'s names, on an extreme's row the model's for its own column only;
// the traffic's rows factor the traffic as the combinations do (leading at 1.5, no factor in
// the fixed one) and leave them empty.
TEST_P(CombinationReports, CsvNamesTheLeadingActionInColumnsOfItsOwn) {
    const kelvo::beamfile::BeamFile file = kelvo::testbeams::combinationsFile(GetParam());
    const Analysis analysis = kelvo::reports::analyse(file);
    const Records csv = readTable(kelvo::reports::csvReport(analysis));
    const std::vector<std::string>& header = csv[0];
    const std::string env = file.envelopes[0].name;
    const std::vector<std::string> attribution = {
        "6.10b leading lower",  "6.10b leading upper",    env + " leading lower",
        env + " leading upper", env + " governing lower", env + " governing upper"};
    const std::size_t first = 8 + 2 * file.factors.size();
    ASSERT_GE(header.size(), first + attribution.size());
    EXPECT_EQ(std::vector<std::string>(
                  header.begin() + static_cast<std::ptrdiff_t>(first),
                  header.begin() + static_cast<std::ptrdiff_t>(first + attribution.size())),
              attribution);
    EXPECT_EQ(header.size() == first + attribution.size(), !GetParam());

    const std::vector<kelvo::Action> actions = kelvo::modelActions(file.beam);
    auto actionName = [&](int a) {
        return a < 0 ? std::string() : actions.at(static_cast<std::size_t>(a)).name;
    };
    auto memberName = [&](int m) {
        return m < 0 ? std::string()
                     : file.envelopes[0].combinations.at(static_cast<std::size_t>(m));
    };
    auto attributionOf = [&](const kelvo::Bound& b) {
        const kelvo::FactoredBound c = kelvo::factored(b, file.factors[1].factors);
        const kelvo::FactoredBound e = kelvo::factored(b, file.factors[3].factors);
        return std::vector<std::string>{actionName(c.leadingLower),   actionName(c.leadingUpper),
                                        actionName(e.leadingLower),   actionName(e.leadingUpper),
                                        memberName(e.governingLower), memberName(e.governingUpper)};
    };
    auto fieldsOf = [&](const std::vector<std::string>& record) {
        return std::vector<std::string>(
            record.begin() + static_cast<std::ptrdiff_t>(first),
            record.begin() + static_cast<std::ptrdiff_t>(first + attribution.size()));
    };
    std::size_t r = 1;
    for (const kelvo::SupportEnvelope& s : analysis.envelopes.supports) {
        for (const kelvo::Bound* b : {&s.reaction, &s.moment, &s.settlement}) {
            ASSERT_EQ(csv[r][0], "support");
            EXPECT_EQ(fieldsOf(csv[r]), attributionOf(*b)) << "record " << r + 1;
            ++r;
        }
    }
    std::size_t named = 0;
    for (const kelvo::SpanEnvelope& span : analysis.envelopes.spans) {
        for (const kelvo::SectionEnvelope& s : span.sections) {
            for (const kelvo::Bound* b :
                 {&s.momentLeft, &s.momentRight, &s.shearLeft, &s.shearRight, &s.deflection}) {
                ASSERT_EQ(csv[r][0], "section");
                const std::vector<std::string> expected = attributionOf(*b);
                EXPECT_EQ(fieldsOf(csv[r]), expected) << "record " << r + 1;
                named += static_cast<std::size_t>(
                    std::count_if(expected.begin(), expected.end(),
                                  [](const std::string& n) { return !n.empty(); }));
                ++r;
            }
        }
        // Each extreme of a set: the names of its own bound's column, the others empty.
        const kelvo::SpanExtremes& extremes =
            analysis.extremes[static_cast<std::size_t>(span.span - 1)];
        for (const kelvo::reports::Quantity q :
             {kelvo::reports::Quantity::moment, kelvo::reports::Quantity::shear,
              kelvo::reports::Quantity::deflection}) {
            const kelvo::ValueExtremes& v = kelvo::reports::valueExtremes(extremes, q);
            r += 2;  // the unfactored extremes
            for (std::size_t k = 0; k < file.factors.size(); ++k) {
                for (const bool upper : {false, true}) {
                    ASSERT_EQ(csv[r][0], "extreme");
                    const kelvo::Extreme& e =
                        upper ? v.factored[k].upper.maximum : v.factored[k].lower.minimum;
                    std::vector<std::string> expected(attribution.size());
                    const std::size_t column = upper ? 1 : 0;
                    if (k == 1) {
                        expected[column] = actionName(e.leading);
                    } else if (k == 3) {
                        expected[2 + column] = actionName(e.leading);
                        expected[4 + column] = memberName(e.governing);
                    }
                    EXPECT_EQ(fieldsOf(csv[r]), expected) << "record " << r + 1;
                    ++r;
                }
            }
        }
    }
    EXPECT_GT(named, 0U);
    if (!GetParam()) {
        EXPECT_EQ(r, csv.size());
        return;
    }
    // The traffic alone: 1.5 times it where the leading rule factors it (the envelope keeps
    // the worse of that and none), nothing in the fixed factors that leave it out.
    std::size_t traffic = 0;
    for (; r < csv.size(); ++r) {
        const std::vector<std::string>& record = csv[r];
        ASSERT_EQ(record[0].rfind("traffic_", 0), 0U) << record[0];
        EXPECT_EQ(fieldsOf(record), std::vector<std::string>(attribution.size()));
        if (record[0] != "traffic_section") {
            continue;
        }
        ++traffic;
        const double min = std::stod(record[6]);
        const double max = std::stod(record[7]);
        EXPECT_EQ(std::stod(record[10]), 1.5 * min);
        EXPECT_EQ(std::stod(record[11]), 1.5 * max);
        EXPECT_EQ(std::stod(record[12]), 0.0);
        EXPECT_EQ(std::stod(record[13]), 0.0);
        EXPECT_EQ(std::stod(record[14]), std::min(1.5 * min, 0.0));
        EXPECT_EQ(std::stod(record[15]), std::max(1.5 * max, 0.0));
    }
    EXPECT_GT(traffic, 0U);
}

// The text lists the actions (psi for the variable ones) and loads with their actions, only
// the file's sets of partial factors among the partial factors, the combinations as given, and
// beside each factored extreme of a set that has one its leading action (with the governing
// combination of an envelope), as the model gives them.
TEST_P(CombinationReports, TextListsActionsCombinationsAndLeadingActions) {
    const kelvo::beamfile::BeamFile file = kelvo::testbeams::combinationsFile(GetParam());
    const Analysis analysis = kelvo::reports::analyse(file);
    const std::string text = kelvo::reports::textReport(analysis);
    auto lineAfter = [&](const std::string& heading, const std::string& start) {
        const std::size_t from = text.find(heading);
        EXPECT_NE(from, std::string::npos) << heading;
        const std::size_t at = text.find("\n  " + start, from);
        EXPECT_NE(at, std::string::npos) << start;
        if (from == std::string::npos || at == std::string::npos) {
            return std::string();
        }
        return text.substr(at + 3, text.find('\n', at + 1) - at - 3);
    };
    auto words = [](const std::string& s) {
        std::vector<std::string> w;
        std::string word;
        for (const char c : s + " ") {
            if (c == ' ') {
                if (!word.empty()) {
                    w.push_back(word);
                }
                word.clear();
            } else {
                word += c;
            }
        }
        return w;
    };
    EXPECT_EQ(words(lineAfter("Actions\n", "snow")),
              (std::vector<std::string>{"snow", "variable", "0.5", "0.2", "0"}));
    EXPECT_EQ(words(lineAfter("Actions\n", "finishes")),
              (std::vector<std::string>{"finishes", "permanent", "-", "-", "-"}));
    if (GetParam()) {
        EXPECT_EQ(words(lineAfter("Actions\n", "traffic")),
                  (std::vector<std::string>{"traffic", "variable", "1", "1", "1"}));
    }
    EXPECT_EQ(words(lineAfter("Loads\n", " 4")),
              (std::vector<std::string>{"4", "uniform", "variable", "snow", "-", "span", "2", "6",
                                        "kN/m"}));
    const std::string partial = lineAfter("Partial factors", "");
    EXPECT_EQ(words(partial), (std::vector<std::string>{"ultimate", "1.35", "/", "1", "/", "1.5"}));
    EXPECT_EQ(text.find("Partial factors"), text.rfind("Partial factors"));
    EXPECT_EQ(lineAfter("Combinations", "6.10b"),
              "6.10b            leading action  permanent 1.35 / 1; leading 1.5, accompanying "
              "1.5 × psi0");
    EXPECT_EQ(lineAfter("Combinations", "quasi"),
              "quasi-permanent  fixed factors   permanent 1 / 1, finishes 1.2 / 0.8; imposed 0.3, "
              "snow 0.5");
    EXPECT_EQ(lineAfter("Combinations", "STR"),
              "STR, \"worst\"     envelope        worst of quasi-permanent, 6.10b");

    // The moment's extremes: a row per span and set, the leading column after each abscissa.
    const std::size_t table = text.find("  Bending moment", text.find("Extremes of each span"));
    ASSERT_NE(table, std::string::npos);
    std::size_t at = text.find('\n', text.find('\n', table) + 1) + 1;
    for (const kelvo::SpanExtremes& span : analysis.extremes) {
        const kelvo::ValueExtremes& v = span.moment;
        for (std::size_t k = 0; k <= file.factors.size(); ++k) {
            const std::size_t end = text.find('\n', at);
            const std::string row = text.substr(at, end - at);
            at = end + 1;
            const std::vector<std::string> w = words(row);
            if (k == 0 || k == 1 || k == 3) {
                EXPECT_EQ(w.back(), "-") << row;  // no leading name on these rows
                continue;
            }
            const kelvo::Extreme& max = v.factored[k - 1].upper.maximum;
            const kelvo::Extreme& min = v.factored[k - 1].lower.minimum;
            const std::string maxName =
                kelvo::modelActions(file.beam).at(static_cast<std::size_t>(max.leading)).name;
            const std::string minName =
                min.leading < 0
                    ? "-"
                    : kelvo::modelActions(file.beam).at(static_cast<std::size_t>(min.leading)).name;
            if (k == 2) {
                EXPECT_NE(row.find(" " + maxName + "  "), std::string::npos) << row;
                EXPECT_EQ(w.back(), minName) << row;
            } else {
                const auto& members = file.envelopes[0].combinations;
                const std::string maxText =
                    maxName + " (" + members.at(static_cast<std::size_t>(max.governing)) + ")";
                const std::string minText =
                    minName + " (" + members.at(static_cast<std::size_t>(min.governing)) + ")";
                EXPECT_NE(row.find(" " + maxText + "  "), std::string::npos) << row;
                EXPECT_EQ(row.substr(row.size() - minText.size()), minText) << row;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Beams, CombinationReports, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
        return param.param ? std::string("withTraffic") : std::string("withoutTraffic");
    });

INSTANTIATE_TEST_SUITE_P(Examples,
                         EveryBeam,
                         testing::ValuesIn(beams()),
                         [](const testing::TestParamInfo<BeamCase>& param) {
                             return param.param.name;
                         });

}  // namespace

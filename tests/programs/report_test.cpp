// The reports' summaries of an analysed beam: the extremes of each span (traffic included) never
// less severe than the sections they summarise, in every report and on the diagrams; the
// traffic's absolute extremes over each span, with their placements, in every format; and the
// rule by which the readable outputs print rounding noise as 0.
#include "programs/report.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "programs/diagram.h"
#include "programs/noise.h"

namespace {

namespace fs = std::filesystem;
using kelvo::cli::Analysis;
using kelvo::cli::BeamFile;
using Json = nlohmann::json;

const fs::path kExamples = fs::path(KELVO_SOURCE_DIR) / "examples";

// Every beam file bundled with the sources, those with traffic included.
std::vector<std::string> bundledBeams() {
    std::vector<std::string> names;
    for (const fs::path& dir : {kExamples, kExamples / "traffic"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".json") {
                names.push_back(fs::relative(entry.path(), kExamples).string());
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).replace_extension().string();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

Analysis analysed(const std::string& name) {
    return kelvo::cli::analyse(kelvo::cli::readBeamFile((kExamples / name).string()));
}

// The values of the report's sections for one quantity and one bound ("lower", "upper", or a
// set's factored ones), both sides of each section.
std::vector<double> sectionValues(const Json& span,
                                  const std::string& quantity,
                                  const std::string& set,
                                  const std::string& bound) {
    std::vector<std::string> keys;
    if (quantity == "deflection") {
        keys = {"deflection"};
    } else {
        keys = {quantity + "Left", quantity + "Right"};
    }
    std::vector<double> values;
    for (const Json& section : span["sections"]) {
        for (const std::string& key : keys) {
            const Json& b = section[key];
            values.push_back(set.empty() ? b[bound].get<double>()
                                         : b["factored"][set][bound].get<double>());
        }
    }
    return values;
}

class Bundled : public testing::TestWithParam<std::string> {};

// A summary is never less severe than the values it summarises: for every bound of every
// bundled beam (the traffic's part included, the factored bounds of each set too), the JSON
// report's largest upper value of a span is at least every section's, and its smallest lower
// value at most every section's; the text report's table of extremes prints those very values.
TEST_P(Bundled, ExtremesAreNeverLessSevereThanTheSections) {
    const Analysis analysis = analysed(GetParam());
    const Json report = Json::parse(kelvo::cli::jsonReport(analysis));
    const std::string text = kelvo::cli::textReport(analysis);
    std::vector<std::string> sets{""};
    for (const auto& set : analysis.file.factors) {
        sets.push_back(set.name);
    }
    for (const Json& span : report["spans"]) {
        for (const std::string quantity : {"moment", "shear", "deflection"}) {
            for (const std::string& set : sets) {
                const Json& e = set.empty() ? span["extremes"][quantity]
                                            : span["extremes"][quantity]["factored"][set];
                const double upper = e["upper"]["value"].get<double>();
                const double lower = e["lower"]["value"].get<double>();
                for (const double v : sectionValues(span, quantity, set, "upper")) {
                    EXPECT_LE(v, upper) << "span " << span["span"] << " " << quantity << " " << set;
                }
                for (const double v : sectionValues(span, quantity, set, "lower")) {
                    EXPECT_GE(v, lower) << "span " << span["span"] << " " << quantity << " " << set;
                }
                EXPECT_GE(e["upper"]["x"].get<double>(), 0.0);
                EXPECT_LE(e["upper"]["x"].get<double>(), span["length"].get<double>());
            }
        }
    }
    // The text table: a row per span and set of factors, in the order of the model's extremes.
    const std::size_t table = text.find("Extremes of each span");
    ASSERT_NE(table, std::string::npos);
    std::istringstream in(text.substr(table));
    std::string line;
    std::getline(in, line);
    for (const auto quantity : {kelvo::cli::Quantity::moment, kelvo::cli::Quantity::shear,
                                kelvo::cli::Quantity::deflection}) {
        std::getline(in, line);  // the quantity
        std::getline(in, line);  // the titles
        const double scale = kelvo::cli::quantityScale(analysis, quantity);
        for (std::size_t k = 0; k < analysis.extremes.size(); ++k) {
            for (std::size_t set = 0; set < sets.size(); ++set) {
                ASSERT_TRUE(std::getline(in, line));
                const kelvo::cli::Extremes e =
                    set == 0 ? kelvo::cli::extremesOf(analysis.extremes[k], quantity)
                             : kelvo::cli::extremesOf(analysis.extremes[k], quantity, set - 1);
                std::istringstream fields(line);
                std::string span, name, upperAt, lowerAt;
                double upper = 0.0, lower = 0.0;
                fields >> span;
                if (sets.size() > 1) {
                    fields >> name;
                }
                fields >> upper >> upperAt >> lower >> lowerAt;
                ASSERT_FALSE(fields.fail()) << line;
                EXPECT_EQ(span, std::to_string(k + 1)) << line;
                EXPECT_NEAR(upper, kelvo::cli::shownValue(e.maximum, scale),
                            5e-5 * std::fabs(e.maximum))
                    << line;
                EXPECT_NEAR(lower, kelvo::cli::shownValue(e.minimum, scale),
                            5e-5 * std::fabs(e.minimum))
                    << line;
                // An extreme shown as 0 has no abscissa ("-").
                if (upper == 0.0) {
                    EXPECT_EQ(upperAt, "-") << line;
                } else {
                    EXPECT_NEAR(std::stod(upperAt), e.maximumAt, 5e-6 * std::max(1.0, e.maximumAt))
                        << line;
                }
                if (lower == 0.0) {
                    EXPECT_EQ(lowerAt, "-") << line;
                } else {
                    EXPECT_NEAR(std::stod(lowerAt), e.minimumAt, 5e-6 * std::max(1.0, e.minimumAt))
                        << line;
                }
            }
        }
    }
}

// The diagrams label the model's extremes on the bounds that hold the traffic: each label is
// the value of the model's extreme at its abscissa, and at least as severe as the drawn bound
// at every section of its span.
TEST_P(Bundled, DiagramLabelsAreTheModelsExtremesOnTheDrawnBounds) {
    const Analysis analysis = analysed(GetParam());
    for (const auto quantity : {kelvo::cli::Quantity::moment, kelvo::cli::Quantity::shear,
                                kelvo::cli::Quantity::deflection}) {
        const std::vector<kelvo::cli::ExtremeLabel> labels =
            kelvo::cli::extremeLabels(analysis, quantity);
        EXPECT_FALSE(labels.empty());
        for (const kelvo::cli::ExtremeLabel& label : labels) {
            const auto k = static_cast<std::size_t>(label.span - 1);
            const kelvo::cli::Extremes e = kelvo::cli::extremesOf(analysis.extremes[k], quantity);
            EXPECT_EQ(label.value, label.upper ? e.maximum : e.minimum);
            EXPECT_DOUBLE_EQ(label.position, analysis.supportPositions[k] +
                                                 (label.upper ? e.maximumAt : e.minimumAt));
            for (const kelvo::SectionEnvelope& s : analysis.envelopes.spans[k].sections) {
                std::vector<kelvo::Bound> drawn{s.deflection};
                if (quantity == kelvo::cli::Quantity::moment) {
                    drawn = {s.momentLeft, s.momentRight};
                } else if (quantity == kelvo::cli::Quantity::shear) {
                    drawn = {s.shearLeft, s.shearRight};
                }
                for (const kelvo::Bound& b : drawn) {
                    if (label.upper) {
                        EXPECT_GE(label.value, b.upper) << label.text << " at x = " << s.x;
                    } else {
                        EXPECT_LE(label.value, b.lower) << label.text << " at x = " << s.x;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Bundled, testing::ValuesIn(bundledBeams()), caseName);

// --- The traffic's extremes over each span -----------------------------------------------------

const std::string kBridge = "traffic/bridge_deck_traffic.json";

// Each span's absolute extremes under the traffic alone are the model's (TrafficSpan::extremes),
// field by field, in JSON and CSV; no section of the span is more severe, and the traffic's
// extremes of the section at their abscissa, found on their own, are the same values.
TEST(TrafficSpanExtremes, AreTheModelsInEveryFormat) {
    const Analysis analysis = analysed(kBridge);
    const kelvo::Model model(analysis.file.beam);
    const Json report = Json::parse(kelvo::cli::jsonReport(analysis));
    const std::string csv = kelvo::cli::csvReport(analysis);
    const char* names[] = {"moment", "shear", "deflection"};
    for (std::size_t k = 0; k < analysis.envelopes.traffic.spans.size(); ++k) {
        const kelvo::TrafficSpan& span = analysis.envelopes.traffic.spans[k];
        const Json& json = report["traffic"]["spans"][k]["extremes"];
        const kelvo::TrafficSpanBound bounds[] = {span.extremes.moment, span.extremes.shear,
                                                  span.extremes.deflection};
        for (int q = 0; q < 3; ++q) {
            double scale = 0.0;
            for (const kelvo::TrafficSection& s : span.sections) {
                const kelvo::TrafficBound& b = q == 0 ? s.moment : q == 1 ? s.shear : s.deflection;
                EXPECT_GE(bounds[q].max.extreme.value, b.max.value) << names[q] << " x " << s.x;
                EXPECT_LE(bounds[q].min.extreme.value, b.min.value) << names[q] << " x " << s.x;
                scale = std::max({scale, std::fabs(b.min.value), std::fabs(b.max.value)});
            }
            for (const auto& [which, e] :
                 {std::pair<std::string, kelvo::TrafficSpanExtreme>{"min", bounds[q].min},
                  std::pair<std::string, kelvo::TrafficSpanExtreme>{"max", bounds[q].max}}) {
                const Json& j = json[names[q]][which];
                const kelvo::TrafficExtreme& x = e.extreme;
                EXPECT_EQ(j["x"].get<double>(), e.x);
                EXPECT_EQ(j["value"].get<double>(), x.value);
                EXPECT_EQ(j["coexisting"].get<double>(), x.coexisting);
                ASSERT_GE(x.model, 0) << "the bridge's traffic reaches every extreme";
                const std::string name =
                    analysis.file.beam.traffic.models[static_cast<std::size_t>(x.model)].name;
                EXPECT_EQ(j["model"].get<std::string>(), name);
                EXPECT_EQ(j["modelIndex"].get<int>(), x.model);
                EXPECT_EQ(j["position"].get<double>(), x.position);
                EXPECT_EQ(j["direction"].get<int>(), x.direction);
                EXPECT_EQ(j["spacings"].get<std::vector<double>>(), x.spacings);
                // The same extreme at that one section, from the traffic's search of it alone.
                const kelvo::Quantity quantity = q == 0   ? kelvo::Quantity::momentRight
                                                 : q == 2 ? kelvo::Quantity::deflection
                                                 : e.x < span.length / 2
                                                     ? kelvo::Quantity::shearRight
                                                     : kelvo::Quantity::shearLeft;
                const kelvo::TrafficBound at =
                    model.trafficExtremes(kelvo::ValueAt::section(quantity, span.span, e.x));
                EXPECT_NEAR((which == "max" ? at.max : at.min).value, x.value, 1e-9 * scale)
                    << names[q] << " " << which << " of span " << span.span;
                // The CSV row: the value in its bound's column, the placement after the sets.
                const std::string row =
                    fmt::format("\ntraffic_extreme,{},{},{},{},,{}{}{}", span.span,
                                analysis.supportPositions[k] + e.x + 0.0, e.x + 0.0, names[q],
                                which == "max" ? "," : "", x.value, which == "max" ? "" : ",");
                EXPECT_NE(csv.find(row), std::string::npos) << row;
                const std::string placement =
                    fmt::format(",{},{},{},{},{}\n", x.coexisting + 0.0, name, x.position + 0.0,
                                x.direction, fmt::join(x.spacings, " "));
                EXPECT_NE(csv.find(placement), std::string::npos) << placement;
            }
        }
    }
}

// The text names each span extreme's abscissa, placement and the value beside it.
TEST(TrafficSpanExtremes, TextGivesAbscissaPlacementAndCoexistingValue) {
    const Analysis analysis = analysed(kBridge);
    const std::string text = kelvo::cli::textReport(analysis);
    const kelvo::TrafficSpanExtreme& m = analysis.envelopes.traffic.spans[1].extremes.moment.max;
    const std::string expected = fmt::format(
        "  largest moment {:.6g} kN·m at x = {:.6g} m: {}, first axle at {:.6g} m, heading toward "
        "{} x, spacings {:.6g}; shear beside it {:.6g} kN\n",
        m.extreme.value, m.x,
        analysis.file.beam.traffic.models[static_cast<std::size_t>(m.extreme.model)].name,
        m.extreme.position, m.extreme.direction > 0 ? "increasing" : "decreasing",
        fmt::join(m.extreme.spacings, ", "), m.extreme.coexisting);
    const std::size_t span2 = text.find("Span 2 under traffic alone");
    ASSERT_NE(span2, std::string::npos);
    EXPECT_NE(text.find(expected, span2), std::string::npos) << expected;
    // Not a section's value: the largest moment of the bridge's middle span under a tandem
    // stands under an axle, off the sections 10/3 m apart.
    const kelvo::TrafficSpan& span = analysis.envelopes.traffic.spans[1];
    for (const kelvo::TrafficSection& s : span.sections) {
        EXPECT_GT(m.extreme.value, s.moment.max.value) << s.x;
    }
}

// Two equal axles P at spacing a on a simple span L: the largest moment stands under an axle
// where mid-span halves the distance from it to their resultant, x = L/2 - a/4 (or its mirror),
// and is 2P (L/2 - a/4)^2 / L; the text, JSON and CSV give that extreme, not the sections'.
TEST(TrafficSpanExtremes, TheTandemsLargestMomentIsTheClosedForm) {
    const BeamFile file = kelvo::cli::parseBeamFile(R"({
      "units": {"length": "m", "force": "kN"},
      "spans": [{"length": 30, "E": 3.5e7, "I": 3.2}],
      "traffic": {"models": [{"name": "tandem",
                              "vehicle": {"axles": [300, 300], "spacings": [1.2]}}]}})",
                                                    "tandem.json");
    const Analysis analysis = kelvo::cli::analyse(file);
    const double L = 30.0, P = 300.0, a = 1.2;
    const double x = L / 2 - a / 4;
    const double largest = 2 * P * x * x / L;
    const Json report = Json::parse(kelvo::cli::jsonReport(analysis));
    const Json& max = report["traffic"]["spans"][0]["extremes"]["moment"]["max"];
    EXPECT_NEAR(max["value"].get<double>(), largest, 1e-9 * largest);
    const double at = max["x"].get<double>();
    EXPECT_NEAR(std::min(std::fabs(at - x), std::fabs(at - (L - x))), 0.0, 1e-6) << at;
    // The bounds' extreme is the same: the beam carries nothing but the traffic.
    const Json& upper = report["spans"][0]["extremes"]["moment"]["upper"];
    EXPECT_NEAR(upper["value"].get<double>(), largest, 1e-9 * largest);
    const std::string text = kelvo::cli::textReport(analysis);
    EXPECT_NE(
        text.find(fmt::format("  largest moment {:.6g} kN·m at x = {:.6g} m: tandem, first axle ",
                              largest, at)),
        std::string::npos)
        << text;
    const std::string csv = kelvo::cli::csvReport(analysis);
    EXPECT_NE(csv.find(fmt::format("\ntraffic_extreme,1,{0},{0},moment,,,{1},", at,
                                   max["value"].get<double>())),
              std::string::npos)
        << csv;
}

// --- Noise is not a result ---------------------------------------------------------------------

// A single simply supported span of 30 m crossed by a tandem: its moments under the traffic are
// never negative, so its smallest moments come out of the arithmetic at the level of rounding.
BeamFile crossedSpan() {
    return kelvo::cli::parseBeamFile(R"({
      "units": {"length": "m", "force": "kN"},
      "spans": [{"length": 30, "E": 3.5e7, "I": 3.2}],
      "loads": [{"kind": "uniform", "span": 1, "value": 150}],
      "traffic": {"models": [{"name": "tandem",
                              "vehicle": {"axles": [300, 300], "spacings": [1.2]}}]},
      "sections": 12})",
                                     "span.json");
}

// Numbers at the level of rounding (exponents of -10 and below) in a text.
std::vector<std::string> tinyNumbers(const std::string& text) {
    std::vector<std::string> found;
    // Each "e-" with digits on both sides: the number around it, kept when its exponent is 10
    // or more.
    for (std::size_t at = text.find("e-"); at != std::string::npos; at = text.find("e-", at + 2)) {
        if (at == 0 || std::isdigit(static_cast<unsigned char>(text[at - 1])) == 0) {
            continue;
        }
        std::size_t end = at + 2;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
            ++end;
        }
        if (end == at + 2 || std::stoi(text.substr(at + 2, end - at - 2)) < 10) {
            continue;
        }
        std::size_t begin = at;
        while (begin > 0 && (std::isdigit(static_cast<unsigned char>(text[begin - 1])) != 0 ||
                             text[begin - 1] == '.')) {
            --begin;
        }
        if (begin > 0 && (text[begin - 1] == '-' || text[begin - 1] == '+')) {
            --begin;
        }
        found.push_back(text.substr(begin, end - begin));
    }
    return found;
}

TEST(Noise, TheRuleAgainstItsScale) {
    EXPECT_TRUE(kelvo::cli::isNoise(-9.09495e-13, 6848.0));
    EXPECT_TRUE(kelvo::cli::isNoise(0.0, 0.0));
    EXPECT_FALSE(kelvo::cli::isNoise(1e-5, 1e3));
    EXPECT_FALSE(kelvo::cli::isNoise(1e-13, 1e-12));  // a small beam's values are results
    EXPECT_EQ(kelvo::cli::shownValue(-5.8916e-17, 0.0117), 0.0);
    EXPECT_FALSE(std::signbit(kelvo::cli::shownValue(-5.8916e-17, 0.0117)));
    EXPECT_EQ(kelvo::cli::shownValue(-4.5675e-08, 6e-4), -4.5675e-08);
    // The finder of printed noise itself.
    EXPECT_EQ(tinyNumbers("a -9.09495e-13 b 1.5e-05 c 3e-100 d e-12"),
              (std::vector<std::string>{"-9.09495e-13", "3e-100"}));
    kelvo::cli::NoiseScale scale;
    for (const double v : {1.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 2.0}) {
        scale.add(v);
    }
    EXPECT_EQ(scale.value(), 3.0);
}

// The readable report of every bundled beam, and of the crossed span, prints no value at the
// level of rounding: such values print as 0.
TEST(Noise, NoReadableReportPrintsRoundingNoise) {
    std::vector<Analysis> analyses{kelvo::cli::analyse(crossedSpan())};
    for (const std::string& name : bundledBeams()) {
        analyses.push_back(analysed(name));
    }
    for (const Analysis& analysis : analyses) {
        const std::vector<std::string> tiny = tinyNumbers(kelvo::cli::textReport(analysis));
        EXPECT_TRUE(tiny.empty()) << analysis.file.title << ": " << tiny.front();
    }
}

// Whatever the model gives, the text report reads values at the level of rounding as 0, and a
// traffic extreme that prints as 0 names no vehicle; JSON keeps every number as computed.
TEST(Noise, PrintsAsZeroWithoutAPlacementWhateverTheModelGives) {
    Analysis analysis = kelvo::cli::analyse(crossedSpan());
    // The values of a vehicle that has left the beam and of a deflection over a support, as an
    // analysis may leave them, with the placements that would name the vehicle.
    const kelvo::TrafficExtreme gone{-9.09495e-13, 3e-14, 0, 34.0, 1, {1.2}};
    kelvo::TrafficSpan& span = analysis.envelopes.traffic.spans[0];
    span.extremes.moment.min = {20.0, gone};
    span.sections[8].moment.min = gone;
    analysis.extremes[0].deflection.lower.minimum = {-5.8916e-17, 30.0};
    analysis.envelopes.traffic.supports[1].moment.min = gone;

    const std::string text = kelvo::cli::textReport(analysis);
    EXPECT_NE(text.find("\n  smallest moment 0: none\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("first axle at 34"), std::string::npos);
    const std::vector<std::string> tiny = tinyNumbers(text);
    EXPECT_TRUE(tiny.empty()) << tiny.front();
    // The rows that held them print 0 in their place (x = 20, and the deflection's lower).
    EXPECT_NE(text.find("\n            20             0 "), std::string::npos) << text;
    const std::size_t table = text.find("  Deflection (m)\n");
    ASSERT_NE(table, std::string::npos);
    const std::size_t start = text.find("\n", table + 18) + 1;
    const std::string row = text.substr(start, text.find("\n", start) - start);
    std::istringstream fields(row);
    std::string spanNumber, upperAt, lowerAt;
    double upper = 0.0, lower = 1.0;
    fields >> spanNumber >> upper >> upperAt >> lower >> lowerAt;
    EXPECT_EQ(lower, 0.0) << row;
    EXPECT_EQ(lowerAt, "-") << row;

    const Json json = Json::parse(kelvo::cli::jsonReport(analysis));
    const Json& min = json["traffic"]["spans"][0]["extremes"]["moment"]["min"];
    EXPECT_EQ(min["value"].get<double>(), -9.09495e-13);
    EXPECT_EQ(min["position"].get<double>(), 34.0);
    EXPECT_EQ(json["spans"][0]["extremes"]["deflection"]["lower"]["value"].get<double>(),
              -5.8916e-17);
    // Nor is noise labelled on the diagrams.
    for (const kelvo::cli::ExtremeLabel& label :
         kelvo::cli::extremeLabels(analysis, kelvo::cli::Quantity::deflection)) {
        EXPECT_TRUE(label.upper) << label.text;
    }
}

}  // namespace

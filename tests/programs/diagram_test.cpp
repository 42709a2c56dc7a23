// The drawings: numbers without exponent notation at the tables' five significant digits; on
// every bundled beam and on hostile ones, labels that never overlap nor leave the picture, in
// the diagrams (with a traffic placement too) and the influence lines; the influence line drawn
// with the diagrams' signs; every drawing valid SVG and PNG.
#include "programs/diagram.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "combination_beams.h"
#include "command_run.h"
#include "example_beams.h"
#include "programs/influence_drawing.h"
#include "reports/readable_number.h"

namespace {

namespace fs = std::filesystem;
using kelvo::cli::Drawing;
using kelvo::cli::DrawingFormat;
using kelvo::reports::readableNumber;
using Json = nlohmann::ordered_json;

const fs::path kExamples = fs::path(KELVO_SOURCE_DIR) / "examples";
const std::string kThin = kelvo::reports::kDigitGroupSeparator;

// --- Numbers ------------------------------------------------------------------------------------

struct NumberCase {
    const char* name;
    double value;
    std::string text;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadableNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadableNumbers, AreWrittenAsEngineersReadThem) {
    EXPECT_EQ(readableNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    All,
    ReadableNumbers,
    testing::Values(NumberCase{"momentOfTheIssue", 11055.3, "11" + kThin + "055"},
                    NumberCase{"fiveDigitsKept", 1.105e4, "11" + kThin + "050"},
                    NumberCase{"sixDigitsRounded", 110547.0, "110" + kThin + "550"},
                    NumberCase{"negativeGrouped", -28199.4, "-28" + kThin + "199"},
                    NumberCase{"fourDigitsWhole", 1055.0, "1055"},
                    NumberCase{"roundsUpAcrossAPower", 99999.7, "100" + kThin + "000"},
                    NumberCase{"fractionAtFiveDigits", 0.000308871, "0.00030887"},
                    NumberCase{"trailingZerosDropped", 0.30000000000000004, "0.3"},
                    NumberCase{"tiny", 1.25e-12, "0.00000000000125"},
                    NumberCase{"huge", 1e15,
                               "1" + kThin + "000" + kThin + "000" + kThin + "000" + kThin + "000" +
                                   kThin + "000"},
                    NumberCase{"negativeZero", -0.0, "0"},
                    NumberCase{"zero", 0.0, "0"}),
    [](const testing::TestParamInfo<NumberCase>& c) { return std::string(c.param.name); });

// Read back (group separators dropped), every number is within half a unit of its fifth
// significant digit, and no exponent appears, over thirty decades.
TEST(ReadableNumbers, ReadBackWithinTheirFifthDigitOverThirtyDecades) {
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> decade(-15.0, 15.0);
    for (int i = 0; i < 20000; ++i) {
        const double v = (i % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, decade(random));
        std::string text = readableNumber(v);
        ASSERT_EQ(text.find('e'), std::string::npos) << text;
        for (auto at = text.find(kThin); at != std::string::npos; at = text.find(kThin)) {
            text.erase(at, kThin.size());
        }
        const double back = std::strtod(text.c_str(), nullptr);
        const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
        ASSERT_LE(std::fabs(back - v), 0.5 * unit * (1 + 1e-9)) << v << " reads " << text;
    }
}

// --- Axes ---------------------------------------------------------------------------------------

struct TickCase {
    const char* name;
    double vmin, vmax;
    double step;
    std::vector<double> values;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class AxisTicks : public testing::TestWithParam<TickCase> {};

TEST_P(AxisTicks, AreWholeMultiplesOfARoundStep) {
    const kelvo::cli::AxisTicks ticks = kelvo::cli::axisTicks(GetParam().vmin, GetParam().vmax);
    EXPECT_EQ(ticks.step, GetParam().step);
    ASSERT_EQ(ticks.values.size(), GetParam().values.size());
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
        EXPECT_NEAR(ticks.values[k], GetParam().values[k], 1e-12 * ticks.step) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All,
    AxisTicks,
    testing::Values(TickCase{"moments", -168.0, 165.0, 100.0, {-100.0, 0.0, 100.0}},
                    TickCase{"twoSteps", -0.0011, 0.0062, 0.002, {0.0, 0.002, 0.004, 0.006}},
                    // 0.1 + 0.2 summed would miss 0.3; whole multiples do not drift.
                    TickCase{"tenths", -0.05, 0.55, 0.2, {0.0, 0.2, 0.4}},
                    TickCase{"fives", -12.0, 11.0, 5.0, {-10.0, -5.0, 0.0, 5.0, 10.0}},
                    TickCase{"empty", 1.0, 1.0, 0.0, {}},
                    TickCase{"notFinite", -1e308, 1e308, 0.0, {}}),
    [](const testing::TestParamInfo<TickCase>& c) { return std::string(c.param.name); });

// --- Beams to draw ------------------------------------------------------------------------------

using kelvo::testbeams::BeamCase;
using kelvo::testbeams::caseName;

// Every beam file under examples/ (subfolders included); the load models of examples/vehicles
// each on the bridge of examples/traffic as its only traffic; and hostile beams.
std::vector<BeamCase> beamsToDraw() {
    std::vector<BeamCase> cases = kelvo::testbeams::exampleBeams(kExamples);
    const std::string steel = R"("E": 2.1e8, "I": 0.0008)";
    // One very short span among long ones, with traffic on it.
    cases.push_back(
        {"shortSpanAmongLongOnes",
         R"({"title": "A very short span between two long ones, and a title long enough to be )"
         R"(shortened before it reaches the legend at the right of the drawing",
             "units": {"length": "m", "force": "kN"},
             "spans": [{"length": 40, )" +
             steel + R"(}, {"length": 0.05, )" + steel + R"(}, {"length": 40, )" + steel +
             R"(}],
             "loads": [{"kind": "uniform", "span": "all", "value": 30},
                       {"kind": "point", "span": 2, "value": 500, "position": 0.02},
                       {"kind": "couple", "span": 2, "value": 80, "position": 0.03,
                        "category": "variable"},
                       {"kind": "uniform", "span": 1, "value": 12, "category": "variable"}],
             "traffic": {"models": [{"name": "tandem", "lane": 9,
                                     "vehicle": {"axles": [300, 300, 300],
                                                 "spacings": [1.2, 1.2]}}]}})"});
    // Values of twenty orders of magnitude: a soft beam under huge loads, and a stiff one under
    // tiny loads.
    cases.push_back({"hugeValues",
                     R"({"units": {"length": "m", "force": "kN"},
                         "spans": [{"length": 50, "E": 1, "I": 0.001},
                                   {"length": 70, "E": 1, "I": 0.001}],
                         "loads": [{"kind": "uniform", "span": "all", "value": 3e9},
                                   {"kind": "point", "span": 2, "value": 7e11, "position": 30,
                                    "category": "variable"}]})"});
    cases.push_back({"tinyValues",
                     R"({"units": {"length": "m", "force": "kN"},
                         "spans": [{"length": 0.3, "E": 2e12, "I": 5},
                                   {"length": 0.2, "E": 2e12, "I": 5}],
                         "loads": [{"kind": "uniform", "span": "all", "value": 3e-9},
                                   {"kind": "point", "span": 1, "value": 7e-9, "position": 0.1,
                                    "category": "variable"}]})"});
    // Forty spans of uneven lengths under every kind of load, without units.
    std::string spans;
    std::string loads;
    for (int s = 1; s <= 40; ++s) {
        spans += std::string(s > 1 ? ", " : "") + R"({"length": )" +
                 std::to_string(3 + (s * 7) % 11) + ", " + steel + "}";
        loads += R"(, {"kind": "point", "span": )" + std::to_string(s) + R"(, "value": )" +
                 std::to_string(10 * s) + R"(, "position": 1.5})";
    }
    cases.push_back({"fortySpans", R"({"spans": [)" + spans +
                                       R"(], "loads": [{"kind": "uniform", "span": "all",
                                       "value": 8, "category": "variable"})" +
                                       loads + "]}"});
    return cases;
}

kelvo::cli::Analysis analysed(const BeamCase& c) {
    return kelvo::cli::analyse(kelvo::beamfile::parseBeamFile(c.text, c.name));
}

// --- What every drawing must hold ---------------------------------------------------------------

// A number in exponent notation: a digit, then e or E, then a sign or a digit ("1.1e+04").
bool hasExponent(const std::string& s) {
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const bool digitBefore = std::isdigit(static_cast<unsigned char>(s[i - 1])) != 0;
        const char after = s[i + 1];
        if (digitBefore && (s[i] == 'e' || s[i] == 'E') &&
            (after == '+' || after == '-' || std::isdigit(static_cast<unsigned char>(after)))) {
            return true;
        }
    }
    return false;
}

TEST(Labels, TheExponentFinderSeesExponentsAndNotWords) {
    EXPECT_TRUE(hasExponent("1.105e+04 kN·m"));
    EXPECT_TRUE(hasExponent("x = 2e-05"));
    EXPECT_FALSE(hasExponent("Three-span bridge deck, 11 055 kN·m"));
}

bool intersect(const kelvo::cli::Box& a, const kelvo::cli::Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// No two labels' boxes meet, none covers a mark (a vehicle's arrow, a lane load's strip), none
// leaves the picture, none writes a number with an exponent.
testing::AssertionResult labelsClear(const Drawing& d) {
    const kelvo::cli::Box page{0.0, 0.0, static_cast<double>(d.width),
                               static_cast<double>(d.height)};
    for (std::size_t i = 0; i < d.labels.size(); ++i) {
        const auto& a = d.labels[i];
        if (!a.box.inside(page)) {
            return testing::AssertionFailure() << "\"" << a.text << "\" leaves the picture";
        }
        if (hasExponent(a.text)) {
            return testing::AssertionFailure() << "\"" << a.text << "\" has an exponent";
        }
        for (const kelvo::cli::Box& mark : d.marks) {
            if (intersect(a.box, mark)) {
                return testing::AssertionFailure() << "\"" << a.text << "\" covers a mark";
            }
        }
        for (std::size_t j = i + 1; j < d.labels.size(); ++j) {
            if (intersect(a.box, d.labels[j].box)) {
                return testing::AssertionFailure()
                       << "\"" << a.text << "\" overlaps \"" << d.labels[j].text << "\"";
            }
        }
    }
    return testing::AssertionSuccess();
}

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* in = static_cast<std::istringstream*>(closure);
    return in->read(reinterpret_cast<char*>(data), length) ? CAIRO_STATUS_SUCCESS
                                                           : CAIRO_STATUS_READ_ERROR;
}

// An SVG document of the drawing's size, or a PNG that cairo reads back at its size.
testing::AssertionResult validOutput(const Drawing& d, DrawingFormat format) {
    if (format == DrawingFormat::svg) {
        const std::string size = "width=\"" + std::to_string(d.width) + "\"";
        const auto end = d.bytes.rfind("</svg>");
        if (d.bytes.rfind("<?xml", 0) != 0 || d.bytes.find(size) == std::string::npos ||
            end == std::string::npos ||
            d.bytes.find_first_not_of(" \n", end + 6) != std::string::npos) {
            return testing::AssertionFailure() << "not an SVG document of width " << d.width;
        }
        return testing::AssertionSuccess();
    }
    std::istringstream in(d.bytes);
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readBytes, &in);
    const bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
                    cairo_image_surface_get_width(image) == d.width &&
                    cairo_image_surface_get_height(image) == d.height;
    cairo_surface_destroy(image);
    return ok ? testing::AssertionSuccess()
              : testing::AssertionFailure() << "not a PNG of " << d.width << " x " << d.height;
}

// --- The diagrams and the influence lines of every beam -----------------------------------------

class Drawings : public testing::TestWithParam<BeamCase> {};

// The traffic placements asked of a beam with traffic: the largest moment and the smallest
// shear of each span, the smallest moment of each support.
std::vector<std::string> placementsOf(const kelvo::cli::Analysis& analysis) {
    std::vector<std::string> names;
    if (analysis.file.beam.traffic.empty()) {
        return names;
    }
    const auto spans = analysis.file.beam.spans.size();
    for (std::size_t s = 1; s <= spans; ++s) {
        names.push_back("max-moment:" + std::to_string(s));
        names.push_back("min-shear:" + std::to_string(s));
    }
    names.push_back("min-support-moment:1");
    names.push_back("max-reaction:0");
    return names;
}

TEST_P(Drawings, DiagramsKeepTheirLabelsApartAndInside) {
    const kelvo::cli::Analysis analysis = analysed(GetParam());
    for (const DrawingFormat format : {DrawingFormat::svg, DrawingFormat::png}) {
        const Drawing d = kelvo::cli::diagram(analysis, format);
        EXPECT_TRUE(labelsClear(d));
        EXPECT_TRUE(validOutput(d, format));
        EXPECT_FALSE(d.labels.empty());
    }
    for (const std::string& name : placementsOf(analysis)) {
        kelvo::cli::DiagramOptions options;
        options.placement = kelvo::cli::parsePlacement(name);
        for (const DrawingFormat format : {DrawingFormat::svg, DrawingFormat::png}) {
            const Drawing d = kelvo::cli::diagram(analysis, format, options);
            EXPECT_TRUE(labelsClear(d)) << name;
            EXPECT_TRUE(validOutput(d, format)) << name;
        }
    }
}

// The values of a beam whose lines are drawn: a reaction and a support moment inside, and the
// moment, shear and deflection a third along the first and the last span.
std::vector<std::string> valuesOf(const kelvo::beamfile::BeamFile& file) {
    const auto n = file.beam.spans.size();
    const double first = file.beam.spans.front().length / 3;
    const double last = file.beam.spans.back().length / 3;
    std::vector<std::string> values{"reaction:0", "reaction:" + std::to_string(n / 2),
                                    "support-moment:" + std::to_string(n / 2)};
    for (const auto& [span, x] : {std::pair{std::size_t{1}, first}, std::pair{n, last}}) {
        const std::string at = std::to_string(span) + "@" + fmt::format("{}", x);
        values.push_back("moment-right:" + at);
        values.push_back("shear-left:" + at);
        values.push_back("deflection:" + at);
    }
    return values;
}

TEST_P(Drawings, InfluenceLinesKeepTheirLabelsApartAndInside) {
    const kelvo::beamfile::BeamFile file =
        kelvo::beamfile::parseBeamFile(GetParam().text, GetParam().name);
    // Positions every 1/2000 of the beam: the default step (a 200th of the shortest span) lists
    // hundreds of thousands on the beam with a very short span, and the drawing's placing of
    // labels does not depend on it.
    double total = 0.0;
    for (const kelvo::Span& span : file.beam.spans) {
        total += span.length;
    }
    for (const std::string& value : valuesOf(file)) {
        const kelvo::cli::InfluenceLine line = kelvo::cli::influenceLine(file, value, total / 2000);
        for (const DrawingFormat format : {DrawingFormat::svg, DrawingFormat::png}) {
            const Drawing d = kelvo::cli::influenceDrawing(line, format);
            EXPECT_TRUE(labelsClear(d)) << value;
            EXPECT_TRUE(validOutput(d, format)) << value;
            ASSERT_EQ(d.plots.size(), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All,
                         Drawings,
                         testing::ValuesIn(beamsToDraw()),
                         [](const testing::TestParamInfo<BeamCase>& c) { return c.param.name; });

// --- Signs --------------------------------------------------------------------------------------

// The rows of the points of the first path stroked in `stroke` (an SVG style such as
// "stroke:rgb(20%,40%,80%)"), read from its "M x y L x y ..." commands.
std::vector<double> strokeRows(const std::string& svg, const std::string& stroke) {
    std::vector<double> rows;
    const auto style = svg.find(stroke);
    if (style == std::string::npos) {
        return rows;
    }
    const auto from = svg.find("d=\"", style) + 3;
    std::istringstream in(svg.substr(from, svg.find('"', from) - from));
    std::string command;
    double x = 0.0;
    double y = 0.0;
    while (in >> command >> x >> y) {
        rows.push_back(y);
    }
    return rows;
}

// A simple span of 10 m under one downward force at mid-span.
const char* const kSimpleSpan = R"({"units": {"length": "m", "force": "kN"},
    "spans": [{"length": 10, "E": 3e7, "I": 0.004}],
    "loads": [{"kind": "point", "span": 1, "value": 100, "position": 5}]})";

// Under a downward force a simple span sags everywhere and deflects downward; the moment and
// deflection of a mid-span section under a downward unit force anywhere do the same. So each
// influence line must be drawn on the side where the diagram draws the same quantity, and both
// on the side their conventions name: sagging up, deflection down.
TEST(Signs, TheInfluenceLineIsDrawnWithTheDiagramsSigns) {
    const kelvo::beamfile::BeamFile file = kelvo::beamfile::parseBeamFile(kSimpleSpan, "simple");
    const Drawing diagram = kelvo::cli::diagram(kelvo::cli::analyse(file), DrawingFormat::svg);
    auto diagramScale = [&](const std::string& name) {
        const auto it = std::find_if(diagram.plots.begin(), diagram.plots.end(),
                                     [&](const kelvo::cli::PlotAxis& p) { return p.name == name; });
        return it == diagram.plots.end() ? 0.0 : it->scale;
    };
    EXPECT_GT(diagramScale("moment"), 0.0);
    EXPECT_GT(diagramScale("shear"), 0.0);
    EXPECT_LT(diagramScale("deflection"), 0.0);
    // The moment panel's upper bound (its first red stroke) sags: above the panel's zero row.
    const std::vector<double> upper = strokeRows(diagram.bytes, "stroke:rgb(80%,20%,15%)");
    ASSERT_FALSE(upper.empty());
    EXPECT_LT(*std::min_element(upper.begin(), upper.end()), diagram.plots[0].zero - 50.0);
    const struct {
        const char* value;
        const char* panel;
        double sign;  // of the line everywhere on a simple span
    } lines[] = {{"moment-right:1@5", "moment", 1.0},
                 {"moment-left:1@3", "moment", 1.0},
                 {"deflection:1@5", "deflection", 1.0},
                 {"reaction:0", "shear", 1.0},
                 {"shear-right:1@0", "shear", 1.0}};
    for (const auto& l : lines) {
        const kelvo::cli::InfluenceLine line = kelvo::cli::influenceLine(file, l.value, 0.0);
        const Drawing d = kelvo::cli::influenceDrawing(line, DrawingFormat::svg);
        ASSERT_EQ(d.plots.size(), 1u);
        EXPECT_GT(d.plots[0].scale * diagramScale(l.panel), 0.0) << l.value;
        // Drawn where its sign puts it: rows above the zero row for a positive line drawn up.
        const std::vector<double> rows = strokeRows(d.bytes, "stroke:rgb(20%,40%,80%)");
        ASSERT_FALSE(rows.empty()) << l.value;
        const double side = l.sign * (d.plots[0].scale > 0.0 ? -1.0 : 1.0);
        const double farthest = side < 0 ? *std::min_element(rows.begin(), rows.end())
                                         : *std::max_element(rows.begin(), rows.end());
        EXPECT_GT(side * (farthest - d.plots[0].zero), 50.0) << l.value;
        for (const double row : rows) {
            EXPECT_GE(side * (row - d.plots[0].zero), -0.5) << l.value;
        }
    }
}

// --- Traffic placements -------------------------------------------------------------------------

TEST(Placements, TheCaptionGivesTheExtremeAndItsPlacement) {
    const kelvo::cli::Analysis analysis = kelvo::cli::analyse(
        kelvo::beamfile::readBeamFile((kExamples / "traffic/bridge_deck_traffic.json").string()));
    kelvo::cli::DiagramOptions options;
    options.placement = kelvo::cli::parsePlacement("max-moment:2");
    const Drawing d = kelvo::cli::diagram(analysis, DrawingFormat::svg, options);
    const kelvo::TrafficSpanExtreme& e = analysis.envelopes.traffic.spans[1].extremes.moment.max;
    const std::string model =
        analysis.file.beam.traffic.models[static_cast<std::size_t>(e.extreme.model)].name;
    const auto caption = std::find_if(d.labels.begin(), d.labels.end(), [](const auto& label) {
        return label.text.rfind("Traffic for the largest moment of span 2", 0) == 0;
    });
    ASSERT_NE(caption, d.labels.end());
    EXPECT_NE(caption->text.find(readableNumber(e.extreme.value) + " kN·m under " + model),
              std::string::npos)
        << caption->text;
    EXPECT_NE(caption->text.find("first axle at " + readableNumber(e.extreme.position) + " m"),
              std::string::npos)
        << caption->text;
    EXPECT_EQ(d.height, kelvo::cli::kDiagramHeight + kelvo::cli::kPlacementBand);
}

// Three equal spans on rigid supports: the moment at the middle of span 2 is sagging under a
// downward force on span 2 and hogging under one on spans 1 and 3; the moment over support 1 is
// hogging under a force on span 1 or 2 and sagging under one on span 3. The zero of the line
// over support 1 joins the two spans it separates into one loaded part.
TEST(LaneParts, FollowTheSignsOfTheInfluenceLine) {
    kelvo::Beam beam;
    beam.spans = {{10.0, 3e7, 0.004}, {10.0, 3e7, 0.004}, {10.0, 3e7, 0.004}};
    const kelvo::Model model(beam);
    std::vector<double> positions;
    for (int i = 0; i <= 3000; ++i) {
        positions.push_back(30.0 * i / 3000);
    }
    using Parts = std::vector<std::pair<double, double>>;
    const auto midspan = model.influenceListing(
        kelvo::ValueAt::section(kelvo::Quantity::momentRight, 2, 5.0), positions);
    EXPECT_EQ(kelvo::cli::loadedParts(midspan, true, 0.0, 30.0), (Parts{{10.0, 20.0}}));
    EXPECT_EQ(kelvo::cli::loadedParts(midspan, false, 0.0, 30.0),
              (Parts{{0.0, 10.0}, {20.0, 30.0}}));
    const auto support = model.influenceListing(
        kelvo::ValueAt::support(kelvo::Quantity::supportMoment, 1), positions);
    EXPECT_EQ(kelvo::cli::loadedParts(support, false, 0.0, 30.0), (Parts{{0.0, 20.0}}));
    EXPECT_EQ(kelvo::cli::loadedParts(support, true, 0.0, 30.0), (Parts{{20.0, 30.0}}));
    // A stretch of the beam that traffic can reach cuts the parts to it.
    EXPECT_EQ(kelvo::cli::loadedParts(support, false, 5.0, 25.0), (Parts{{5.0, 20.0}}));
}

// Points at 0 (or within noise of the line's largest value): one between two of a sign joins
// their parts, a stretch of them after the last point of a sign ends its part where it begins,
// one before a point of a sign starts the part there.
TEST(LaneParts, JoinAcrossAZeroAndStopWhereTheLineStaysAtZero) {
    using Parts = std::vector<std::pair<double, double>>;
    auto line = [](std::initializer_list<double> values) {
        std::vector<kelvo::InfluencePoint> points;
        double x = 0.0;
        for (const double v : values) {
            points.push_back({x, v, kelvo::InfluenceSide::at});
            x += 1.0;
        }
        return points;
    };
    const auto decaying = line({0.0, 1.0, 2.0, 0.0, 1e-12, -1e-13, 0.0});
    EXPECT_EQ(kelvo::cli::loadedParts(decaying, true, 0.0, 6.0), (Parts{{0.0, 3.0}}));
    EXPECT_EQ(kelvo::cli::loadedParts(decaying, false, 0.0, 6.0), Parts{});
    const auto overASupport = line({-1.0, 0.0, -2.0, 0.0, 1e-15, 3.0});
    EXPECT_EQ(kelvo::cli::loadedParts(overASupport, false, 0.0, 5.0), (Parts{{0.0, 3.0}}));
    EXPECT_EQ(kelvo::cli::loadedParts(overASupport, true, 0.0, 5.0), (Parts{{4.0, 5.0}}));
    // A sign change between two points is placed where the straight line between them crosses 0.
    EXPECT_EQ(kelvo::cli::loadedParts(line({-1.0, 3.0}), true, 0.0, 1.0), (Parts{{0.25, 1.0}}));
}

struct PlacementRefusal {
    const char* name;
    const char* text;
    bool syntax;  // refused as it is written, before the beam is read
    const char* message;
};

void PrintTo(const PlacementRefusal& c, std::ostream* os) {
    *os << c.name;
}

class PlacementRefusals : public testing::TestWithParam<PlacementRefusal> {};

TEST_P(PlacementRefusals, NameTheOptionAndWhatBreaks) {
    const PlacementRefusal& c = GetParam();
    const kelvo::beamfile::BeamFile file =
        kelvo::beamfile::readBeamFile((kExamples / (c.syntax || std::string(c.name) != "noTraffic"
                                                        ? "traffic/bridge_deck_traffic.json"
                                                        : "bridge_deck.json"))
                                          .string());
    try {
        kelvo::cli::checkPlacement(file, kelvo::cli::parsePlacement(c.text));
        FAIL() << "accepted " << c.text;
    } catch (const kelvo::cli::PlacementSyntaxError& error) {
        EXPECT_TRUE(c.syntax);
        EXPECT_EQ(std::string(error.what()).find(c.message), 0u) << error.what();
    } catch (const kelvo::cli::PlacementError& error) {
        EXPECT_FALSE(c.syntax);
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All,
    PlacementRefusals,
    testing::Values(
        PlacementRefusal{"noIndex", "max-moment", true,
                         "--traffic-placement \"max-moment\" is not max- or min-"},
        PlacementRefusal{"unknownValue", "largest-moment:2", true,
                         "--traffic-placement \"largest-moment:2\" is not"},
        PlacementRefusal{"notANumber", "min-shear:two", true,
                         "--traffic-placement \"min-shear:two\" is not"},
        PlacementRefusal{"signedIndex", "min-shear:-1", true,
                         "--traffic-placement \"min-shear:-1\" is not"},
        PlacementRefusal{"noTraffic", "max-moment:1", false,
                         "--traffic-placement max-moment:1: the beam file has no traffic"},
        PlacementRefusal{"spanZero", "max-moment:0", false,
                         "--traffic-placement max-moment:0: span 0 does not exist; the spans "
                         "are 1 to 3"},
        PlacementRefusal{"spanBeyond", "min-deflection:4", false,
                         "--traffic-placement min-deflection:4: span 4 does not exist; the "
                         "spans are 1 to 3"},
        PlacementRefusal{"supportBeyond", "max-reaction:4", false,
                         "--traffic-placement max-reaction:4: support 4 does not exist; the "
                         "supports are 0 to 3"}),
    [](const testing::TestParamInfo<PlacementRefusal>& c) { return std::string(c.param.name); });

// The command draws the band when asked with a diagram, and refuses before any output: a name
// that does not parse or an option without a diagram as usage errors, a beam without traffic
// with status 1.
TEST(Placements, TheCommandDrawsOneOrRefusesBeforeAnyOutput) {
    namespace run = kelvo::testcommand;
    const fs::path dir = run::scratch();
    const std::string traffic = (kExamples / "traffic/bridge_deck_traffic.json").string();
    const std::string plain = (kExamples / "bridge_deck.json").string();
    const std::string svg = (dir / "placement.svg").string();
    const run::CommandRun drawn = run::runCommand(
        {"analyse", traffic, "--traffic-placement", "max-moment:2", "--svg", svg, "-o", "-"}, dir);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_NE(run::readText(svg).find("height=\"" + std::to_string(kelvo::cli::kDiagramHeight +
                                                                   kelvo::cli::kPlacementBand)),
              std::string::npos);
    fs::remove(svg);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refusals[] = {
        {{"analyse", traffic, "--traffic-placement", "max-moment:2"},
         2,
         "kelvo: --traffic-placement draws on the diagrams: give --svg or --png too (see kelvo "
         "analyse --help)\n"},
        {{"analyse", traffic, "--traffic-placement", "max-moment", "--svg", svg},
         2,
         "kelvo: --traffic-placement \"max-moment\" is not max- or min-"},
        {{"analyse", plain, "--traffic-placement", "max-moment:1", "--svg", svg},
         1,
         "kelvo: " + plain + ": --traffic-placement max-moment:1: the beam file has no traffic\n"}};
    for (const auto& r : refusals) {
        const run::CommandRun refused = run::runCommand(r.args, dir);
        EXPECT_EQ(refused.status, r.status) << r.args[3];
        EXPECT_EQ(refused.err.rfind(r.err, 0), 0u) << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(fs::exists(svg)) << r.args[3];
    }
}

// --- The factored bounds of a set ----------------------------------------------------------

// The labels of a set's diagrams are the model's extremes of its factored bounds; those of a
// combination with a leading rule name the action the model gives there, an envelope's that and
// its governing member; the set of partial factors and the fixed factors name none. Drawn, the
// labels stay apart and inside, and some name their leading action in parentheses.
TEST(FactoredDiagrams, LabelEachSetsExtremesWithItsLeadingAction) {
    for (const bool traffic : {false, true}) {
        const kelvo::beamfile::BeamFile file = kelvo::testbeams::combinationsFile(traffic);
        const kelvo::cli::Analysis analysis = kelvo::cli::analyse(file);
        const std::vector<kelvo::Action> actions = kelvo::modelActions(file.beam);
        const std::vector<std::string>& members = file.envelopes[0].combinations;
        for (std::size_t set = 0; set < file.factors.size(); ++set) {
            for (const auto quantity : {kelvo::cli::Quantity::moment, kelvo::cli::Quantity::shear,
                                        kelvo::cli::Quantity::deflection}) {
                const std::vector<kelvo::cli::ExtremeLabel> labels =
                    kelvo::cli::extremeLabels(analysis, quantity, set);
                EXPECT_FALSE(labels.empty());
                for (const kelvo::cli::ExtremeLabel& label : labels) {
                    const auto k = static_cast<std::size_t>(label.span - 1);
                    const kelvo::ValueExtremes& v =
                        kelvo::cli::valueExtremes(analysis.extremes[k], quantity);
                    const kelvo::Extreme& e =
                        label.upper ? v.factored[set].upper.maximum : v.factored[set].lower.minimum;
                    EXPECT_EQ(label.value, e.value);
                    EXPECT_DOUBLE_EQ(label.position, analysis.supportPositions[k] + e.x);
                    std::string expected;
                    if (set == 1 || set == 3) {
                        expected = e.leading < 0
                                       ? std::string()
                                       : actions.at(static_cast<std::size_t>(e.leading)).name;
                    }
                    if (set == 3) {
                        const std::string& member =
                            members.at(static_cast<std::size_t>(e.governing));
                        expected = expected.empty() ? member : expected + ", " + member;
                    }
                    EXPECT_EQ(label.attribution, expected) << label.text;
                }
            }
            kelvo::cli::DiagramOptions options;
            options.factors = set;
            const Drawing d = kelvo::cli::diagram(analysis, DrawingFormat::svg, options);
            EXPECT_TRUE(labelsClear(d)) << file.factors[set].name;
            EXPECT_TRUE(validOutput(d, DrawingFormat::svg));
            const bool named = std::any_of(d.labels.begin(), d.labels.end(), [](const auto& l) {
                return l.text.find(" (imposed") != std::string::npos ||
                       l.text.find(" (snow") != std::string::npos;
            });
            EXPECT_EQ(named, set == 1 || set == 3) << file.factors[set].name;
            const bool titled = std::any_of(d.labels.begin(), d.labels.end(), [&](const auto& l) {
                return l.text.find("; bounds of " + file.factors[set].name) != std::string::npos;
            });
            EXPECT_TRUE(titled) << file.factors[set].name;
        }
    }
}

// A set is found by its name whatever its kind; a name the file lacks is refused naming the
// option and listing the sets.
TEST(FactoredDiagrams, TheSetIsChosenByItsName) {
    const kelvo::beamfile::BeamFile file = kelvo::testbeams::combinationsFile(false);
    for (std::size_t k = 0; k < file.factors.size(); ++k) {
        EXPECT_EQ(kelvo::cli::factorSetIndex(file, file.factors[k].name), k);
    }
    try {
        kelvo::cli::factorSetIndex(file, "6.10a");
        ADD_FAILURE() << "6.10a found";
    } catch (const kelvo::cli::FactorSetError& error) {
        EXPECT_STREQ(error.what(),
                     "--factors \"6.10a\": the beam file has no set of factors, combination or "
                     "envelope of that name (its sets: \"ultimate\", \"6.10b\", "
                     "\"quasi-permanent\", \"STR, \"worst\"\")");
    }
    kelvo::beamfile::BeamFile none = file;
    none.factors.clear();
    none.combinations.clear();
    none.envelopes.clear();
    EXPECT_THROW(kelvo::cli::factorSetIndex(none, "ultimate"), kelvo::cli::FactorSetError);
}

// The command draws a set's bounds when asked with a diagram, and refuses before any output an
// option without a diagram (usage) and a name the file lacks (status 1).
TEST(FactoredDiagrams, TheCommandDrawsASetOrRefusesBeforeAnyOutput) {
    namespace run = kelvo::testcommand;
    const fs::path dir = run::scratch();
    const std::string plain = (kExamples / "bridge_deck.json").string();
    const std::string svg = (dir / "factored.svg").string();
    const run::CommandRun drawn =
        run::runCommand({"analyse", plain, "--factors", "ultimate", "--svg", svg, "-o", "-"}, dir);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_NE(run::readText(svg).find("<svg"), std::string::npos);
    fs::remove(svg);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refusals[] = {
        {{"analyse", plain, "--factors", "ultimate"},
         2,
         "kelvo: --factors draws on the diagrams: give --svg or --png too (see kelvo analyse "
         "--help)\n"},
        {{"analyse", plain, "--factors", "STR", "--svg", svg},
         1,
         "kelvo: " + plain +
             ": --factors \"STR\": the beam file has no set of factors, combination or envelope "
             "of that name (its sets: \"ultimate\", \"serviceability\")\n"}};
    for (const auto& r : refusals) {
        const run::CommandRun refused = run::runCommand(r.args, dir);
        EXPECT_EQ(refused.status, r.status) << r.args[3];
        EXPECT_EQ(refused.err, r.err);
        EXPECT_FALSE(fs::exists(svg)) << r.args[3];
    }
}

}  // namespace

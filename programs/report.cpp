/*
 * Runs the beam model on a beam file and writes the results as text, JSON or CSV. analyse computes
 * the envelopes and the support positions, and report hands that one Analysis to the writer of the
 * format asked for. The text writer collects rows in a BoundTable, because widths and rounding
 * depend on the whole table, while the JSON and CSV writers append each bound straight to the
 * output string. checkReportSize needs only the beam file, so an oversized report can be refused
 * before analyse is run.
 */
#include "report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "beamfile/beam_writer.h"
#include "beamfile/traffic_file.h"
#include "traffic_report.h"

namespace kelvo::cli {
namespace {

using Json = nlohmann::ordered_json;

// Values smaller than this fraction of the largest value of their table print as 0 in the text
// report: the rounding noise of a moment at a pinned end (a restraint of flexibility 1e12) is
// not a result.
constexpr double kNoiseFraction = 1e-9;
// Lines of the JSON report are broken where a value would not fit this width.
constexpr std::size_t kJsonWidth = 100;

// An empty unit gives an empty string, so a title without units carries no empty brackets; "m"
// gives " (m)".
std::string withUnit(const std::string& unit) {
    return unit.empty() ? "" : " (" + unit + ")";
}

// One missing factor drops the whole unit: a force "kN" without a length gives "", not a dangling
// "kN·".
std::string product(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return "";
    }
    return a + "·" + b;
}

// Follows the same rule as product: "kN" and "m" give "kN/m", and either one missing gives an
// empty unit.
std::string quotient(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return "";
    }
    return a + "/" + b;
}

// Six significant digits, for reading only: 1234567 becomes 1.23457e+06. Adding 0.0 turns a
// negative zero into a plain one, so "-0" is not printed.
std::string shortNumber(double value) {
    return fmt::format("{:.6g}", value + 0.0);
}

// Columns shown, counted in code points: a unit such as "kN·m" is wider in bytes than on screen.
std::size_t shownWidth(const std::string& s) {
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx; the mask 0xC0
    // picks them out and they are not counted. "kN·m" has five bytes but counts as four columns.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Left-aligned in `width` shown columns.
std::string padded(const std::string& s, std::size_t width) {
    // Text that is already too wide comes back whole, never cut; the test also keeps the unsigned
    // subtraction from wrapping.
    const std::size_t shown = shownWidth(s);
    return shown >= width ? s : s + std::string(width - shown, ' ');
}

// --- Tables of the text report ------------------------------------------------------------------

// One column of a table of bounds: its title and how it reads a bound.
struct Column {
    std::string title;
    // A plain function pointer, so the reading lambdas can capture nothing; what they need of a
    // factor set travels in the factors field and is passed back to them by BoundTable::add.
    double (*read)(const Bound&, const PartialFactors&);
    PartialFactors factors;
};

// Three plain columns, then a lower and an upper one per factor set in the order of the file: two
// sets give 3 + 2 * 2 = 7 columns. The plain columns ignore their factors argument and leave it at
// its defaults.
std::vector<Column> boundColumns(const BeamFile& file) {
    std::vector<Column> columns{
        {"permanent", [](const Bound& b, const PartialFactors&) { return b.permanent; }, {}},
        {"lower", [](const Bound& b, const PartialFactors&) { return b.lower; }, {}},
        {"upper", [](const Bound& b, const PartialFactors&) { return b.upper; }, {}}};
    for (const FactorSet& set : file.factors) {
        columns.push_back(
            {set.name + " lower",
             [](const Bound& b, const PartialFactors& f) { return factored(b, f).lower; },
             set.factors});
        columns.push_back(
            {set.name + " upper",
             [](const Bound& b, const PartialFactors& f) { return factored(b, f).upper; },
             set.factors});
    }
    return columns;
}

// A table of bounds: a label column, then one column per entry of `columns`.
class BoundTable {
public:
    BoundTable(std::string labelTitle, const std::vector<Column>& columns)
        : labelTitle_(std::move(labelTitle)), columns_(columns) {}

    // Reads the bound through every column at once and keeps only the numbers, so the bound itself
    // need not outlive the call.
    void add(std::string label, const Bound& bound) {
        std::vector<double> values;
        for (const Column& column : columns_) {
            values.push_back(column.read(bound, column.factors));
        }
        rows_.push_back({std::move(label), std::move(values)});
    }

    // Goes over the rows twice: first to find the largest magnitude, then to print. It must
    // therefore be called after the last add, and it appends to the text without changing the
    // table.
    void print(std::string& out) const {
        // The results are finite (the model refuses any other); the scale of the noise threshold
        // is taken over finite values only all the same, so that no value can zero a table.
        double scale = 0.0;
        for (const Row& row : rows_) {
            for (double v : row.values) {
                assert(std::isfinite(v));
                if (std::isfinite(v)) {
                    scale = std::max(scale, std::fabs(v));
                }
            }
        }
        std::vector<std::size_t> widths;
        fmt::format_to(std::back_inserter(out), "  {:>9}", labelTitle_);
        for (const Column& column : columns_) {
            // At least 12 wide, or one more than the title: "permanent" (9) gets 12, a title of 20
            // gets 21. The widths are kept so that the numbers below line up with their titles.
            widths.push_back(std::max<std::size_t>(12, shownWidth(column.title) + 1));
            fmt::format_to(std::back_inserter(out), " {:>{}}", column.title, widths.back());
        }
        out += "\n";
        for (const Row& row : rows_) {
            fmt::format_to(std::back_inserter(out), "  {:>9}", row.label);
            for (std::size_t c = 0; c < row.values.size(); ++c) {
                double v = row.values[c];
                // One threshold serves the whole table, factored columns included: with a largest
                // value of 500, anything up to 5e-7 prints as 0. In a table of zeros the threshold
                // is 0 and the comparison still holds.
                if (std::fabs(v) <= kNoiseFraction * scale) {
                    v = 0.0;
                }
                fmt::format_to(std::back_inserter(out), " {:>{}.5g}", v + 0.0, widths[c]);
            }
            out += "\n";
        }
    }

private:
    // The values stand in the order of the columns, one each; print relies on this when it pairs
    // values[c] with widths[c].
    struct Row {
        std::string label;
        std::vector<double> values;
    };
    std::string labelTitle_;
    // A reference, not a copy: one vector of columns serves all tables of a report and must
    // outlive each of them, so a temporary must not be passed to the constructor.
    const std::vector<Column>& columns_;
    std::vector<Row> rows_;
};

// Compares exactly and on all five numbers, not just the three plain columns: two sides that
// differ only in a variable part still count as different and get a row each.
bool sameBound(const Bound& a, const Bound& b) {
    return a.permanent == b.permanent && a.lower == b.lower && a.upper == b.upper &&
           a.negativeVariable == b.negativeVariable && a.positiveVariable == b.positiveVariable;
}

// A section takes one row where both sides agree and two where they differ: a jump in the shear at
// x = 4 gives the rows "4-" and "4+". Each call builds its own table, so the noise threshold is
// set per span and per quantity.
void printSpanQuantity(std::string& out,
                       const SpanEnvelope& span,
                       Quantity quantity,
                       const std::vector<Column>& columns) {
    BoundTable table("x", columns);
    for (const SectionEnvelope& section : span.sections) {
        const std::string x = shortNumber(section.x);
        // Deflection has a single bound per section, with no left and right side. Leaving here
        // also means that below, anything that is not a moment is a shear.
        if (quantity == Quantity::deflection) {
            table.add(x, section.deflection);
            continue;
        }
        const Bound& left = quantity == Quantity::moment ? section.momentLeft : section.shearLeft;
        const Bound& right =
            quantity == Quantity::moment ? section.momentRight : section.shearRight;
        if (sameBound(left, right)) {
            table.add(x, left);
        } else {
            table.add(x + "-", left);
            table.add(x + "+", right);
        }
    }
    table.print(out);
}

// Reads load.span by kind: a span number for most, possibly the marker for every span under a
// uniform load, and a support number for a settlement.
std::string loadPlace(const Load& load, const Units& units) {
    const std::string at = units.length.empty() ? "" : " " + units.length;
    switch (load.kind) {
        case LoadKind::uniform:
            return load.span == kEverySpan ? "every span" : fmt::format("span {}", load.span);
        case LoadKind::point:
        case LoadKind::couple:
            return fmt::format("span {} at {}{}", load.span, shortNumber(load.position), at);
        case LoadKind::linear:
            // A linear load stores its start and its length, but the reader is shown both ends:
            // position 2 and length 3 in span 1 give "span 1 from 2 to 5 m".
            return fmt::format("span {} from {} to {}{}", load.span, shortNumber(load.position),
                               shortNumber(load.position + load.length), at);
        case LoadKind::settlement:
            return fmt::format("support {}", load.span);
    }
    // The switch has no default, so a compiler that checks enumerations can point out a new kind
    // without a case; this line only serves a value outside the enumerators.
    return "";
}

std::string loadValue(const Load& load, const Units& units) {
    auto valueWith = [](double v, const std::string& unit) {
        return unit.empty() ? shortNumber(v) : shortNumber(v) + " " + unit;
    };
    switch (load.kind) {
        case LoadKind::uniform:
            return valueWith(load.value, distributedUnit(units));
        case LoadKind::point:
            return valueWith(load.value, units.force);
        case LoadKind::couple:
            return valueWith(load.value, momentUnit(units)) + " clockwise";
        case LoadKind::linear:
            // The start value goes without its unit because the end value carries it for both: "10
            // to 20 kN/m".
            return valueWith(load.value, "") + " to " +
                   valueWith(load.endValue, distributedUnit(units));
        case LoadKind::settlement:
            return valueWith(load.value, units.length) + " down";
    }
    return "";
}

// The loads, one row each, every column as wide as its widest entry.
void printLoads(std::string& out, const BeamFile& file) {
    // The titles are the first row of the same table, so they count towards the widths and are
    // printed by the same loop as the loads.
    std::vector<std::vector<std::string>> rows{
        {"#", "kind", "category", "group", "where", "value"}};
    for (std::size_t i = 0; i < file.beam.loads.size(); ++i) {
        const Load& load = file.beam.loads[i];
        // The number shown is the index of the load in the file's list, counted from 0. An empty
        // group is shown as "-" so that the column is not blank.
        rows.push_back({std::to_string(i), loadKindName(load.kind), categoryName(load.category),
                        load.group.empty() ? "-" : load.group, loadPlace(load, file.units),
                        loadValue(load, file.units)});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], shownWidth(row[c]));
        }
    }
    for (const auto& row : rows) {
        // The first column is aligned to the right. Byte sizes will do here, as it holds only "#"
        // and digits: in a column 2 wide, "7" gets two spaces after the margin and "12" gets one.
        std::string line = "  " + std::string(widths[0] - row[0].size() + 1, ' ') + row[0];
        for (std::size_t c = 1; c < row.size(); ++c) {
            // The last column is not padded, so lines do not end in spaces.
            line += "  " + (c + 1 == row.size() ? row[c] : padded(row[c], widths[c]));
        }
        out += line + "\n";
    }
}

// The extremes of every span in one table per quantity, before the span by span tables.
void printExtremes(std::string& out, const Analysis& analysis) {
    const Units& u = analysis.file.units;
    const std::string at = "at x" + withUnit(u.length);
    // The text titles are paired with the quantity that extremesOf takes, so one loop prints all
    // three tables. A quantity added to the report needs an entry here to show its extremes.
    const std::pair<Quantity, std::string> quantities[] = {
        {Quantity::moment, "Bending moment" + withUnit(momentUnit(u))},
        {Quantity::shear, "Shear force" + withUnit(u.force)},
        {Quantity::deflection, "Deflection" + withUnit(u.length)}};
    out += "Extremes of each span (x from the left support of the span)\n";
    for (const auto& [quantity, title] : quantities) {
        out += "  " + title + "\n";
        fmt::format_to(std::back_inserter(out), "  {:>9} {:>12} {:>12} {:>12} {:>12}\n", "span",
                       "upper", at, "lower", at);
        for (const SpanExtremes& span : analysis.extremes) {
            const Extremes e = extremesOf(span, quantity);
            fmt::format_to(std::back_inserter(out), "  {:>9} {:>12.5g} {:>12} {:>12.5g} {:>12}\n",
                           span.span, e.maximum + 0.0, shortNumber(e.maximumAt), e.minimum + 0.0,
                           shortNumber(e.minimumAt));
        }
    }
}

// --- JSON ---------------------------------------------------------------------------------------

void appendNumber(std::string& out, double v) {
    // JSON has no notation for infinity or NaN, so callers must pass finite values only.
    assert(std::isfinite(v));
    // The shortest decimal form that reads back as the same double (-0 stays -0).
    fmt::format_to(std::back_inserter(out), "{}", v);
}

// One line: {"a": 1, "b": [2, 3]}.
void appendCompact(std::string& out, const Json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& item : value.items()) {
            out += first ? "" : ", ";
            // Dumping the key as a JSON string adds the quotes and escapes whatever the key holds;
            // a factor set name is free text and ends up here.
            out += Json(item.key()).dump() + ": ";
            appendCompact(out, item.value());
            first = false;
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += i == 0 ? "" : ", ";
            appendCompact(out, value[i]);
        }
        out += ']';
    } else if (value.is_number_float()) {
        // Floating-point values go through appendNumber, so the beam part of a report writes its
        // numbers in the same form as ResultWriter does; integers, strings and the rest keep the
        // library's own form.
        appendNumber(out, value.get<double>());
    } else {
        out += value.dump();
    }
}

// Indented: a value on one line where it fits, and each object of scalars (a span, a load) on
// one line whatever its length.
void appendPretty(std::string& out, const Json& value, std::size_t indent) {
    // The one-line form is built first, since its length decides the layout. When it is too long
    // it is dropped and each child goes through the same choice at a deeper indent.
    std::string compact;
    appendCompact(compact, value);
    const bool scalars =
        value.is_object() &&
        std::none_of(value.begin(), value.end(), [](const Json& v) { return v.is_structured(); });
    // The test counts the indent and the bytes of the value, not the key before it: at indent 4 a
    // list of 96 bytes stays on one line and one of 97 is broken up. Scalars and flat objects skip
    // the width test altogether.
    if (!value.is_structured() || scalars || indent + compact.size() <= kJsonWidth) {
        out += compact;
        return;
    }
    const std::string inner(indent + 2, ' ');
    out += value.is_object() ? "{\n" : "[\n";
    std::size_t i = 0;
    // For an array, items() yields the index as the key, which is why the key is written for
    // objects only.
    for (const auto& item : value.items()) {
        out += inner;
        if (value.is_object()) {
            out += Json(item.key()).dump() + ": ";
        }
        appendPretty(out, item.value(), indent + 2);
        // The counter is raised before the comparison, so the last item is the one that gets no
        // comma; JSON allows none there.
        out += ++i == value.size() ? "\n" : ",\n";
    }
    out += std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

Json flexibilityJson(double flexibility) {
    // The doubled braces make an object with one key. With single braces the library would read
    // the two entries as an array of a string and a number.
    return {{"flexibility", flexibility}};
}

// Compares with the two named flexibilities exactly. Any other value, however near to one of them,
// is written as an object with its number, so nothing is rounded to "fixed" or "pinned".
Json endJson(double flexibility) {
    if (flexibility == kFixedFlexibility) {
        return "fixed";
    }
    if (flexibility == kPinnedFlexibility) {
        return "pinned";
    }
    return flexibilityJson(flexibility);
}

// Writes only the keys that the kind uses, in the order they are set here, because Json keeps
// insertion order. The key names also depend on the kind: a linear load has start and end in place
// of value, and a settlement has support in place of span.
Json loadJson(const Load& load) {
    Json j{{"kind", loadKindName(load.kind)}};
    switch (load.kind) {
        case LoadKind::uniform:
            // Both branches are wrapped in Json because one is a string and the other a number,
            // and a conditional expression needs a common type.
            j["span"] = load.span == kEverySpan ? Json("all") : Json(load.span);
            j["value"] = load.value;
            break;
        case LoadKind::point:
        case LoadKind::couple:
            j["span"] = load.span;
            j["value"] = load.value;
            j["position"] = load.position;
            break;
        case LoadKind::linear:
            j["span"] = load.span;
            j["start"] = load.value;
            j["end"] = load.endValue;
            j["position"] = load.position;
            j["length"] = load.length;
            break;
        case LoadKind::settlement:
            j["support"] = load.span;
            j["value"] = load.value;
            break;
    }
    j["category"] = categoryName(load.category);
    if (!load.group.empty()) {
        j["group"] = load.group;
    }
    return j;
}

Json factorsJson(const PartialFactors& f) {
    Json j = {{"permanentUnfavourable", f.permanentUnfavourable},
              {"permanentFavourable", f.permanentFavourable},
              {"variable", f.variable}};
    // The traffic factor is optional and its key appears only when it is set, so a reader can tell
    // an absent factor from a given one.
    if (f.traffic) {
        j["traffic"] = *f.traffic;
    }
    return j;
}

// The beam file as read, every default written out.
Json beamJson(const BeamFile& file) {
    const Beam& beam = file.beam;
    Json j;
    j["title"] = file.title;
    j["units"] = {{"length", file.units.length}, {"force", file.units.force}};
    // Made an array from the start: a default Json is null, and an empty list would then be
    // written as null instead of []. The supports and loads below follow the same pattern.
    Json spans = Json::array();
    for (const Span& span : beam.spans) {
        spans.push_back({{"length", span.length}, {"E", span.E}, {"I", span.I}});
    }
    j["spans"] = spans;
    Json supports = Json::array();
    // One more support than spans. An empty list stands for rigid supports and is written out as
    // zeros, so three spans without a list give four entries of flexibility 0; a list that is
    // given must hold all four.
    for (std::size_t i = 0; i <= beam.spans.size(); ++i) {
        supports.push_back(flexibilityJson(beam.supports.empty() ? 0.0 : beam.supports[i]));
    }
    j["supports"] = supports;
    j["ends"] = {{"left", endJson(beam.ends.left)}, {"right", endJson(beam.ends.right)}};
    Json loads = Json::array();
    for (const Load& load : beam.loads) {
        loads.push_back(loadJson(load));
    }
    j["loads"] = loads;
    if (!beam.traffic.empty()) {
        j["traffic"] = trafficJson(beam.traffic);
    }
    j["hinges"] = {{"mode", hingeModeName(file.hinges.mode)}};
    if (file.hinges.mode != HingeMode::none) {
        j["hinges"]["coefficients"] = file.hinges.coefficients;
    }
    j["sections"] = file.sections;
    // An object from the start, so that a file without factor sets shows {} and not null.
    Json factors = Json::object();
    for (const FactorSet& set : file.factors) {
        factors[set.name] = factorsJson(set.factors);
    }
    j["factors"] = factors;
    return j;
}

// Writes the results of the JSON report straight into the text, one line per bound, without a
// document in memory: a long beam has many thousands of them.
class ResultWriter {
public:
    // The set names are quoted and escaped once here, as bound repeats each of them for every
    // bound it writes.
    ResultWriter(std::string& out, const BeamFile& file) : out_(out), file_(file) {
        for (const FactorSet& set : file.factors) {
            names_.push_back(Json(set.name).dump());
        }
    }

    // The caller gives the indent and says whether this is the last entry of its object, which
    // alone goes without a comma. The "factored" object is left out when the file has no sets;
    // otherwise names_[k] and factors[k] belong to the same set.
    void bound(const char* name, const Bound& b, const char* indent, bool last = false) {
        fmt::format_to(std::back_inserter(out_), "{}\"{}\": {{\"permanent\": ", indent, name);
        appendNumber(out_, b.permanent);
        out_ += ", \"lower\": ";
        appendNumber(out_, b.lower);
        out_ += ", \"upper\": ";
        appendNumber(out_, b.upper);
        if (!file_.factors.empty()) {
            out_ += ", \"factored\": {";
            for (std::size_t k = 0; k < file_.factors.size(); ++k) {
                const FactoredBound f = factored(b, file_.factors[k].factors);
                out_ += k == 0 ? "" : ", ";
                out_ += names_[k] + ": {\"lower\": ";
                appendNumber(out_, f.lower);
                out_ += ", \"upper\": ";
                appendNumber(out_, f.upper);
                out_ += "}";
            }
            out_ += "}";
        }
        out_ += last ? "}\n" : "},\n";
    }

    // Takes both ends of one quantity, each as a value with the place where it occurs. The closing
    // text ends two objects at once, "lower" and the entry itself, before the comma that the last
    // entry goes without.
    void extreme(const char* name, const Extremes& e, bool last) {
        fmt::format_to(std::back_inserter(out_),
                       "        \"{}\": {{\"upper\": {{\"value\": ", name);
        appendNumber(out_, e.maximum);
        out_ += ", \"x\": ";
        appendNumber(out_, e.maximumAt);
        out_ += "}, \"lower\": {\"value\": ";
        appendNumber(out_, e.minimum);
        out_ += ", \"x\": ";
        appendNumber(out_, e.minimumAt);
        out_ += last ? "}}\n" : "}},\n";
    }

private:
    // The caller's own string: jsonReport appends to it between calls to this writer, so the order
    // of the calls is the layout of the document.
    std::string& out_;
    const BeamFile& file_;
    std::vector<std::string> names_;  // the set names as JSON strings
};

// --- Size of a report ---------------------------------------------------------------------------

// Bytes of one number in a report, at most: a sign, 17 significant digits, a point, an exponent.
constexpr std::size_t kNumberBytes = 24;

}  // namespace

std::string momentUnit(const Units& units) {
    return product(units.force, units.length);
}

std::string distributedUnit(const Units& units) {
    return quotient(units.force, units.length);
}

// The factor sets are handed to the model as limit states under their own names, so one run covers
// the envelopes and the extremes.
Analysis analyse(const BeamFile& file) {
    const Model model(file.beam);
    std::vector<LimitState> limitStates;
    limitStates.reserve(file.factors.size());
    for (const FactorSet& set : file.factors) {
        limitStates.push_back({set.name, set.factors});
    }
    Results results = model.results(file.sections, file.hinges, limitStates);
    Analysis analysis{file, std::move(results.envelopes), std::move(results.extremes), {0.0}};
    // The list starts with support 0 at 0.0 and gains the far end of each span: lengths 4 and 6
    // give 0, 4, 10. It thus has one entry more than there are spans, and its last entry is the
    // total length.
    double position = 0.0;
    for (const Span& span : file.beam.spans) {
        position += span.length;
        analysis.supportPositions.push_back(position);
    }
    return analysis;
}

// Takes the highest point of the upper bound and the lowest point of the lower bound, each with
// its x: the full range the quantity can span. The lowest point of the upper bound and the highest
// of the lower one are not used.
Extremes extremesOf(const SpanExtremes& span, Quantity quantity) {
    const ValueExtremes& v = quantity == Quantity::moment  ? span.moment
                             : quantity == Quantity::shear ? span.shear
                                                           : span.deflection;
    return {v.upper.maximum.value, v.upper.maximum.x, v.lower.minimum.value, v.lower.minimum.x};
}

// Worked example for CSV with 2 spans, 10 intervals, one load and no factor sets: 3 * 3 + 5 * 2 *
// 11 = 119 bounds of 40 + 72 = 112 bytes make 13328, and with 64 for the load and 8192 fixed the
// estimate is 21584.
std::size_t reportSizeEstimate(const BeamFile& file, ReportFormat format) {
    // Every format holds, per bound, its three numbers and two per set of partial factors; the
    // bounds are 3 per support and 5 per section. The per-bound overhead of each format (keys,
    // labels, separators) and of each set (its name in JSON, a column in text) is added.
    const std::size_t spans = file.beam.spans.size();
    // Ten intervals have eleven sections, hence the + 1. A negative count is raised to 0 first,
    // since converting it to an unsigned type would give a huge number.
    const std::size_t bounds =
        3 * (spans + 1) + 5 * spans * static_cast<std::size_t>(std::max(file.sections, 0) + 1);
    std::size_t perBound = 0;
    std::size_t perSet = 0;
    std::size_t names = 0;
    for (const FactorSet& set : file.factors) {
        names += set.name.size();
    }
    switch (format) {
        case ReportFormat::text:
            perBound = 12 + 3 * 13;
            perSet = 2 * (kNumberBytes + 2);
            perBound += names * 2;  // the columns are as wide as their titles
            break;
        case ReportFormat::json:
            perBound = 80 + 3 * kNumberBytes;
            perSet = 30 + 2 * kNumberBytes;
            // Six is the worst case for one byte of a name: a control character is escaped as a
            // backslash, a "u" and four hex digits.
            perBound += names * 6;  // each name as a key, escaped
            break;
        // The set names do not count per bound here, because CSV writes them in the header line
        // only.
        case ReportFormat::csv:
            perBound = 40 + 3 * kNumberBytes;
            perSet = 2 * (kNumberBytes + 1);
            break;
    }
    // perSet is multiplied by the number of sets, while names is already a sum over them and sits
    // in perBound; moving it into perSet would count it once too often for each further set.
    return bounds * (perBound + perSet * file.factors.size()) + 64 * file.beam.loads.size() + 8192;
}

// An estimate equal to the limit still passes. The shifts by 20 turn bytes into whole MiB, rounded
// down, so an estimate just over the limit can show the same figure as the limit itself.
void checkReportSize(const BeamFile& file, ReportFormat format) {
    const std::size_t estimate = reportSizeEstimate(file, format);
    if (estimate > kMaxReportBytes) {
        throw ReportLimitError(fmt::format(
            "the report would take about {} MiB, more than the limit of {} MiB of a report ({} "
            "spans of {} intervals, {} sets of partial factors): ask for fewer sections or sets",
            estimate >> 20, kMaxReportBytes >> 20, file.beam.spans.size(), file.sections,
            file.factors.size()));
    }
}

std::string report(const Analysis& analysis, ReportFormat format) {
    switch (format) {
        case ReportFormat::json:
            return jsonReport(analysis);
        case ReportFormat::csv:
            return csvReport(analysis);
        // Text leaves the switch and is written by the return below, which also gives a value
        // outside the enumerators a report.
        case ReportFormat::text:
            break;
    }
    return textReport(analysis);
}

std::string textReport(const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    const Units& u = file.units;
    const Beam& beam = file.beam;
    const auto n = beam.spans.size();
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\n";
    };
    line(file.title.empty() ? "Kelvo beam analysis" : "Kelvo beam analysis: " + file.title);
    line("");
    line(fmt::format("Beam: {} span{}, total length {}{}", n, n == 1 ? "" : "s",
                     shortNumber(analysis.supportPositions.back()),
                     u.length.empty() ? "" : " " + u.length));
    line(fmt::format("  {:>9} {:>14} {:>14} {:>14}", "span", "length", "E", "I"));
    for (std::size_t i = 0; i < n; ++i) {
        const Span& s = beam.spans[i];
        line(fmt::format("  {:>9} {:>14} {:>14} {:>14}", i + 1, shortNumber(s.length),
                         shortNumber(s.E), shortNumber(s.I)));
    }
    line(fmt::format("  {:>9} {:>14} {:>14}", "support", "position", "flexibility"));
    for (std::size_t i = 0; i <= n; ++i) {
        // No list of supports means that all are rigid, as in beamJson; a listed flexibility of
        // exactly 0 reads "rigid" as well.
        const double flex = beam.supports.empty() ? 0.0 : beam.supports[i];
        line(fmt::format("  {:>9} {:>14} {:>14}", i, shortNumber(analysis.supportPositions[i]),
                         flex == 0.0 ? std::string("rigid") : shortNumber(flex)));
    }
    line(fmt::format("  ends: left {}, right {}", endName(beam.ends.left),
                     endName(beam.ends.right)));
    line("");
    if (beam.loads.empty()) {
        line("Loads: none");
    } else {
        line("Loads");
        printLoads(out, file);
    }
    line("");
    std::string hinges = fmt::format("Plastic hinges: {}", hingeModeName(file.hinges.mode));
    if (file.hinges.mode != HingeMode::none) {
        hinges += "; coefficients";
        for (std::size_t i = 0; i < file.hinges.coefficients.size(); ++i) {
            hinges += (i == 0 ? " " : ", ") + shortNumber(file.hinges.coefficients[i]);
        }
    }
    line(hinges);
    line(fmt::format("Sections: {} intervals per span", file.sections));
    if (!file.factors.empty()) {
        line("Partial factors (permanent unfavourable / permanent favourable / variable):");
        for (const FactorSet& set : file.factors) {
            line(fmt::format(
                "  {:<16} {} / {} / {}", set.name, shortNumber(set.factors.permanentUnfavourable),
                shortNumber(set.factors.permanentFavourable), shortNumber(set.factors.variable)));
        }
    }
    // Built once and declared ahead of the tables, which only refer to it, so that it outlives
    // them.
    const std::vector<Column> columns = boundColumns(file);
    line("");
    line("Support reactions" + withUnit(u.force) + ", upward positive");
    BoundTable reactions("support", columns);
    BoundTable moments("support", columns);
    BoundTable settlements("support", columns);
    // One pass over the supports fills three tables that are printed one after the other. Keeping
    // them apart gives each its own noise threshold, so large reactions cannot turn small
    // settlements into zeros.
    for (std::size_t i = 0; i <= n; ++i) {
        reactions.add(std::to_string(i), analysis.envelopes.supports[i].reaction);
        moments.add(std::to_string(i), analysis.envelopes.supports[i].moment);
        settlements.add(std::to_string(i), analysis.envelopes.supports[i].settlement);
    }
    reactions.print(out);
    line("");
    line("Support moments" + withUnit(momentUnit(u)) + ", sagging positive");
    moments.print(out);
    line("");
    line("Support settlements" + withUnit(u.length) + ", downward positive");
    settlements.print(out);
    line("");
    printExtremes(out, analysis);
    const std::string at = u.length.empty() ? "" : " " + u.length;
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        line("");
        line(fmt::format("Span {}, length {}{}", span.span, shortNumber(span.length), at));
        line("  Bending moment" + withUnit(momentUnit(u)) +
             ", sagging positive (x- and x+: just left and just right of x)");
        printSpanQuantity(out, span, Quantity::moment, columns);
        line("  Shear force" + withUnit(u.force));
        printSpanQuantity(out, span, Quantity::shear, columns);
        line("  Deflection" + withUnit(u.length) + ", downward positive");
        printSpanQuantity(out, span, Quantity::deflection, columns);
    }
    appendTrafficText(out, analysis);
    return out;
}

// Writes the same object that jsonReport puts under "beam", here at the outermost level and ended
// by a newline.
std::string beamFileJson(const BeamFile& file) {
    std::string out;
    appendPretty(out, beamJson(file), 0);
    return out + "\n";
}

std::string jsonReport(const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    std::string out = "{\n  \"beam\": ";
    // Indent 2 because the value sits one level inside the report; its closing brace then lines up
    // with the "beam" key.
    appendPretty(out, beamJson(file), 2);
    out += ",\n  \"supports\": [\n";
    ResultWriter write(out, file);
    const auto& supports = analysis.envelopes.supports;
    for (std::size_t i = 0; i < supports.size(); ++i) {
        // Braces are doubled in strings that go through fmt, where a single one starts a field;
        // the strings appended directly hold them as they are printed.
        fmt::format_to(std::back_inserter(out), "    {{\n      \"support\": {}, \"position\": ", i);
        appendNumber(out, analysis.supportPositions[i]);
        out += ",\n";
        write.bound("reaction", supports[i].reaction, "      ");
        write.bound("moment", supports[i].moment, "      ");
        write.bound("settlement", supports[i].settlement, "      ", true);
        out += i + 1 == supports.size() ? "    }\n" : "    },\n";
    }
    out += "  ],\n  \"spans\": [\n";
    const auto& spans = analysis.envelopes.spans;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const SpanEnvelope& span = spans[k];
        fmt::format_to(std::back_inserter(out),
                       "    {{\n      \"span\": {}, \"length\": ", span.span);
        appendNumber(out, span.length);
        out += ",\n      \"extremes\": {\n";
        // Extremes and envelopes are matched by index, so both lists must hold the spans in the
        // same order.
        const SpanExtremes& extremes = analysis.extremes[k];
        write.extreme("moment", extremesOf(extremes, Quantity::moment), false);
        write.extreme("shear", extremesOf(extremes, Quantity::shear), false);
        write.extreme("deflection", extremesOf(extremes, Quantity::deflection), true);
        out += "      },\n      \"sections\": [\n";
        for (std::size_t i = 0; i < span.sections.size(); ++i) {
            const SectionEnvelope& s = span.sections[i];
            out += "        {\n          \"x\": ";
            appendNumber(out, s.x);
            out += ",\n";
            const char* indent = "          ";
            // Both sides are written even where they are equal, unlike in the text report, so
            // every section has the same five keys.
            write.bound("momentLeft", s.momentLeft, indent);
            write.bound("momentRight", s.momentRight, indent);
            write.bound("shearLeft", s.shearLeft, indent);
            write.bound("shearRight", s.shearRight, indent);
            write.bound("deflection", s.deflection, indent, true);
            out += i + 1 == span.sections.size() ? "        }\n" : "        },\n";
        }
        out += "      ]\n";
        out += k + 1 == spans.size() ? "    }\n" : "    },\n";
    }
    // The array is closed without a comma or a newline, since the traffic part is appended right
    // behind it and the closing brace of the report follows on a line of its own.
    out += "  ]";
    appendTrafficJson(out, analysis);
    out += "\n}\n";
    return out;
}

std::string csvReport(const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    // x_global: along the beam from support 0; x_local: from the left support of the span (a
    // support row has none: it ends one span and starts the next).
    std::string out = "record,number,x_global,x_local,quantity,permanent,lower,upper";
    for (const FactorSet& set : file.factors) {
        // A set name is free text: quote it when it holds a comma or a quote.
        std::string name = set.name;
        if (name.find_first_of(",\"\n\r") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : name) {
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            }
            name = quoted + "\"";
        }
        out += "," + name + " lower," + name + " upper";
    }
    out += "\n";
    // Writes one record for one bound. A null local leaves x_local empty but keeps its comma, so
    // the later columns stay in place: a support row begins "support,0,0,,reaction".
    auto row = [&](const char* record, std::size_t number, double global, const double* local,
                   const char* quantity, const Bound& b) {
        fmt::format_to(std::back_inserter(out), "{},{},{},", record, number, global + 0.0);
        if (local != nullptr) {
            fmt::format_to(std::back_inserter(out), "{}", *local + 0.0);
        }
        fmt::format_to(std::back_inserter(out), ",{},{},{},{}", quantity, b.permanent, b.lower,
                       b.upper);
        // Goes through the sets in the same order as the header loop, which is what puts each pair
        // of values under its own titles.
        for (const FactorSet& set : file.factors) {
            const FactoredBound f = factored(b, set.factors);
            fmt::format_to(std::back_inserter(out), ",{},{}", f.lower, f.upper);
        }
        out += "\n";
    };
    for (std::size_t i = 0; i < analysis.envelopes.supports.size(); ++i) {
        const SupportEnvelope& s = analysis.envelopes.supports[i];
        const double x = analysis.supportPositions[i];
        row("support", i, x, nullptr, "reaction", s.reaction);
        row("support", i, x, nullptr, "moment", s.moment);
        row("support", i, x, nullptr, "settlement", s.settlement);
    }
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        const auto number = static_cast<std::size_t>(span.span);
        // Spans are numbered from 1 and supports from 0, so span 2 starts at support 1. With
        // lengths 4 and 6, the section at x = 1.5 of span 2 has x_global 5.5.
        const double start = analysis.supportPositions[number - 1];
        for (const SectionEnvelope& s : span.sections) {
            const double global = start + s.x;
            row("section", number, global, &s.x, "moment_left", s.momentLeft);
            row("section", number, global, &s.x, "moment_right", s.momentRight);
            row("section", number, global, &s.x, "shear_left", s.shearLeft);
            row("section", number, global, &s.x, "shear_right", s.shearRight);
            row("section", number, global, &s.x, "deflection", s.deflection);
        }
    }
    appendTrafficCsv(out, analysis);
    return out;
}

}  // namespace kelvo::cli

#include "reports/report.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>

#include "beamfile/beam_writer.h"
#include "reports/csv_field.h"
#include "reports/noise.h"
#include "reports/traffic_report.h"

namespace kelvo::reports {
namespace {

using Json = nlohmann::ordered_json;

std::string withUnit(const std::string& unit) {
    return unit.empty() ? "" : " (" + unit + ")";
}

std::string product(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return "";
    }
    return a + "·" + b;
}

std::string quotient(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return "";
    }
    return a + "/" + b;
}

std::string shortNumber(double value) {
    return fmt::format("{:.6g}", value + 0.0);
}

// Columns shown, counted in code points: a unit such as "kN·m" is wider in bytes than on screen.
std::size_t shownWidth(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Left-aligned in `width` shown columns.
std::string padded(const std::string& s, std::size_t width) {
    const std::size_t shown = shownWidth(s);
    return shown >= width ? s : s + std::string(width - shown, ' ');
}

// --- Tables of the text report ------------------------------------------------------------------

// One column of a table of bounds: its title and how it reads a bound.
struct Column {
    std::string title;
    double (*read)(const Bound&, const PartialFactors&);
    PartialFactors factors;
};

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

    void add(std::string label, const Bound& bound) {
        std::vector<double> values;
        std::transform(
            columns_.begin(), columns_.end(), std::back_inserter(values),
            [&bound](const Column& column) { return column.read(bound, column.factors); });
        rows_.push_back({std::move(label), std::move(values)});
    }

    // Values that are noise against the largest of the table (or `scale`, when larger: that of
    // the quantity on the beam) print as 0.
    void print(std::string& out, double scale = 0.0) const {
        NoiseScale noise;
        noise.add(scale);
        for (const Row& row : rows_) {
            for (double v : row.values) {
                assert(std::isfinite(v));
                noise.add(v);
            }
        }
        std::vector<std::size_t> widths;
        fmt::format_to(std::back_inserter(out), "  {:>9}", labelTitle_);
        for (const Column& column : columns_) {
            widths.push_back(std::max<std::size_t>(12, shownWidth(column.title) + 1));
            fmt::format_to(std::back_inserter(out), " {:>{}}", column.title, widths.back());
        }
        out += "\n";
        for (const Row& row : rows_) {
            fmt::format_to(std::back_inserter(out), "  {:>9}", row.label);
            for (std::size_t c = 0; c < row.values.size(); ++c) {
                fmt::format_to(std::back_inserter(out), " {:>{}.5g}",
                               shownValue(row.values[c], noise.value()), widths[c]);
            }
            out += "\n";
        }
    }

private:
    struct Row {
        std::string label;           // cppcheck-suppress unusedStructMember
        std::vector<double> values;  // cppcheck-suppress unusedStructMember
    };
    std::string labelTitle_;
    const std::vector<Column>& columns_;
    std::vector<Row> rows_;
};

bool sameBound(const Bound& a, const Bound& b) {
    return a.permanent == b.permanent && a.lower == b.lower && a.upper == b.upper &&
           a.negativeVariable == b.negativeVariable && a.positiveVariable == b.positiveVariable;
}

void printSpanQuantity(std::string& out,
                       const SpanEnvelope& span,
                       Quantity quantity,
                       const std::vector<Column>& columns,
                       double scale) {
    BoundTable table("x", columns);
    for (const SectionEnvelope& section : span.sections) {
        const std::string x = shortNumber(section.x);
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
    table.print(out, scale);
}

std::string loadPlace(const Load& load, const Units& units) {
    const std::string at = units.length.empty() ? "" : " " + units.length;
    switch (load.kind) {
        case LoadKind::uniform:
            return load.span == kEverySpan ? "every span" : fmt::format("span {}", load.span);
        case LoadKind::point:
        case LoadKind::couple:
            return fmt::format("span {} at {}{}", load.span, shortNumber(load.position), at);
        case LoadKind::linear:
            return fmt::format("span {} from {} to {}{}", load.span, shortNumber(load.position),
                               shortNumber(load.position + load.length), at);
        case LoadKind::settlement:
            return fmt::format("support {}", load.span);
    }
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
            return valueWith(load.value, "") + " to " +
                   valueWith(load.endValue, distributedUnit(units));
        case LoadKind::settlement:
            return valueWith(load.value, units.length) + " down";
    }
    return "";
}

// A table of rows of text, every column as wide as its widest entry (the last unpadded); the
// first column right-aligned when it holds numbers.
void printRows(std::string& out,
               const std::vector<std::vector<std::string>>& rows,
               bool numberedFirst) {
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], shownWidth(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string line =
            numberedFirst ? "  " + std::string(widths[0] - shownWidth(row[0]) + 1, ' ') + row[0]
                          : "  " + (row.size() == 1 ? row[0] : padded(row[0], widths[0]));
        for (std::size_t c = 1; c < row.size(); ++c) {
            line += "  " + (c + 1 == row.size() ? row[c] : padded(row[c], widths[c]));
        }
        out += line + "\n";
    }
}

// The loads, one row each; with actions, the action of each beside its category.
void printLoads(std::string& out, const BeamFile& file) {
    const bool actions = !file.beam.actions.empty();
    std::vector<std::vector<std::string>> rows{
        {"#", "kind", "category", "group", "where", "value"}};
    if (actions) {
        rows[0].insert(rows[0].begin() + 3, "action");
    }
    for (std::size_t i = 0; i < file.beam.loads.size(); ++i) {
        const Load& load = file.beam.loads[i];
        rows.push_back({std::to_string(i), loadKindName(load.kind), categoryName(load.category),
                        load.group.empty() ? "-" : load.group, loadPlace(load, file.units),
                        loadValue(load, file.units)});
        if (actions) {
            rows.back().insert(rows.back().begin() + 3, load.action);
        }
    }
    printRows(out, rows, true);
}

// The actions of a beam that lists them (modelActions: the traffic's too), with the psi factors
// of the variable ones.
void printActions(std::string& out, const Beam& beam) {
    std::vector<std::vector<std::string>> rows{{"name", "kind", "psi0", "psi1", "psi2"}};
    for (const Action& action : modelActions(beam)) {
        const bool variable = action.kind == Category::variable;
        rows.push_back(
            {action.name, categoryName(action.kind), variable ? shortNumber(action.psi0) : "-",
             variable ? shortNumber(action.psi1) : "-", variable ? shortNumber(action.psi2) : "-"});
    }
    printRows(out, rows, false);
}

std::string permanentText(const PermanentFactors& f) {
    return shortNumber(f.unfavourable) + " / " + shortNumber(f.favourable);
}

std::string variableText(const char* part, const VariableFactor& f) {
    return fmt::format("{} {}{}", part, shortNumber(f.factor),
                       f.psi == Psi::none ? "" : std::string(" × ") + psiName(f.psi));
}

// The combinations and envelopes of a file, as it gives them: a combination's permanent factors
// (unfavourable / favourable, then those of the actions that have their own) and its variable
// part, fixed factors or a leading rule; an envelope's members.
void printCombinations(std::string& out, const BeamFile& file) {
    std::vector<std::vector<std::string>> rows{{"name", "rule", "factors"}};
    for (const Combination& c : file.combinations) {
        std::string factors = "permanent " + permanentText(c.permanent);
        for (const auto& [action, f] : c.permanentActions) {
            factors += ", " + action + " " + permanentText(f);
        }
        factors += "; ";
        if (c.leadingRule) {
            factors += variableText("leading", c.leading) + ", " +
                       variableText("accompanying", c.accompanying);
        } else if (c.factors.empty()) {
            factors += "no variable action";
        } else {
            for (std::size_t i = 0; i < c.factors.size(); ++i) {
                factors += (i == 0 ? "" : ", ") + c.factors[i].first + " " +
                           shortNumber(c.factors[i].second);
            }
        }
        rows.push_back({c.name, c.leadingRule ? "leading action" : "fixed factors", factors});
    }
    std::transform(file.envelopes.begin(), file.envelopes.end(), std::back_inserter(rows),
                   [](const CombinationEnvelope& e) {
                       return std::vector<std::string>{
                           e.name, "envelope",
                           fmt::format("worst of {}", fmt::join(e.combinations, ", "))};
                   });
    printRows(out, rows, false);
}

// The extremes of every span in one table per quantity, before the span by span tables: the
// largest value of the upper bound and the smallest of the lower bound, traffic included, and
// those of each set's factored bounds. A value that is noise on its span prints as 0, as in the
// span's own tables. When a set names a leading action (a combination with a leading rule, an
// envelope of such), a column beside each value names it ("-" where none leads), with an
// envelope's governing combination in parentheses; an envelope of combinations without a leading
// rule names its governing combination alone.
void printExtremes(std::string& out, const AnalysisView& analysis) {
    const BeamFile& file = analysis.file;
    const Units& u = file.units;
    const std::string at = "at x" + withUnit(u.length);
    const std::pair<Quantity, std::string> quantities[] = {
        {Quantity::moment, "Bending moment" + withUnit(momentUnit(u))},
        {Quantity::shear, "Shear force" + withUnit(u.force)},
        {Quantity::deflection, "Deflection" + withUnit(u.length)}};
    // With sets of partial factors, a row per span for the bounds themselves ("unfactored") and
    // one per set, named in a column of its own.
    const bool sets = !file.factors.empty();
    std::size_t nameWidth = std::string("unfactored").size();
    for (const FactorSet& set : file.factors) {
        nameWidth = std::max(nameWidth, shownWidth(set.name));
    }
    auto boundsColumn = [&](const std::string& name) {
        return sets ? fmt::format("  {}", padded(name, nameWidth)) : std::string();
    };
    const SetNames names(file);
    std::vector<std::size_t> leadingSets;
    bool envelopes = false;
    bool leadingActions = false;
    for (std::size_t set = 0; set < file.factors.size(); ++set) {
        if (names.attributed(set)) {
            leadingSets.push_back(set);
            envelopes = envelopes || names.kind(set) == SetKind::envelope;
            leadingActions = leadingActions || names.hasLeading(set);
        }
    }
    const std::string leadingTitle = !leadingActions ? "combination"
                                     : envelopes     ? "leading (combination)"
                                                     : "leading";
    // An envelope of combinations without a leading rule names only its governing one.
    auto leadingText = [&](std::size_t set, int leading, int governing) {
        const std::string& combination = names.combination(set, governing);
        if (!names.hasLeading(set)) {
            return combination.empty() ? std::string("-") : combination;
        }
        const std::string& action = names.action(leading);
        const std::string text = action.empty() ? "-" : action;
        return combination.empty() ? text : text + " (" + combination + ")";
    };
    std::size_t leadingWidth = shownWidth(leadingTitle);
    for (const std::size_t set : leadingSets) {
        for (const SpanExtremes& span : analysis.extremes) {
            for (const auto& quantity : quantities) {
                const Extremes e = extremesOf(span, quantity.first, set);
                leadingWidth =
                    std::max({leadingWidth,
                              shownWidth(leadingText(set, e.maximumLeading, e.maximumGoverning)),
                              shownWidth(leadingText(set, e.minimumLeading, e.minimumGoverning))});
            }
        }
    }
    // The leading column after a value's abscissa, when the file has one.
    auto leadingColumn = [&](const std::string& text) {
        return leadingSets.empty() ? std::string() : "  " + padded(text, leadingWidth);
    };
    out += fmt::format("Extremes of each span (x from the left support of the span{})\n",
                       file.beam.traffic.empty() ? "" : ", traffic included");
    for (const auto& [quantity, title] : quantities) {
        out += "  " + title + "\n";
        std::string header = fmt::format(
            "  {:>9}{} {:>12} {:>12}{} {:>12} {:>12}{}", "span", boundsColumn("bounds"), "upper",
            at, leadingColumn(leadingTitle), "lower", at, leadingColumn(leadingTitle));
        out += header.substr(0, header.find_last_not_of(' ') + 1) + "\n";
        const double scale = quantityScale(analysis, quantity);
        for (const SpanExtremes& span : analysis.extremes) {
            // An extreme that prints as 0 has no abscissa of its own (0 holds along a stretch or
            // at both ends; noise peaks anywhere); an abscissa at the level of rounding of the
            // span's length is its left end. Nor has it a leading action.
            auto x = [&](double abscissa, double value) {
                return shownValue(value, scale) == 0.0
                           ? std::string("-")
                           : shortNumber(shownValue(abscissa, span.length));
            };
            auto row = [&](const std::string& name, const Extremes& e, std::size_t set) {
                const bool leading =
                    std::find(leadingSets.begin(), leadingSets.end(), set) != leadingSets.end();
                auto by = [&](double value, int action, int governing) {
                    return leadingColumn(leading && shownValue(value, scale) != 0.0
                                             ? leadingText(set, action, governing)
                                             : "-");
                };
                std::string text = fmt::format(
                    "  {:>9}{} {:>12.5g} {:>12}{} {:>12.5g} {:>12}{}", span.span,
                    boundsColumn(name), shownValue(e.maximum, scale), x(e.maximumAt, e.maximum),
                    by(e.maximum, e.maximumLeading, e.maximumGoverning),
                    shownValue(e.minimum, scale), x(e.minimumAt, e.minimum),
                    by(e.minimum, e.minimumLeading, e.minimumGoverning));
                out += text.substr(0, text.find_last_not_of(' ') + 1) + "\n";
            };
            row("unfactored", extremesOf(span, quantity), file.factors.size());
            for (std::size_t set = 0; set < file.factors.size(); ++set) {
                row(file.factors[set].name, extremesOf(span, quantity, set), set);
            }
        }
    }
}

// --- JSON ---------------------------------------------------------------------------------------

// A JSON document as a member of the report: its lines after the first indented, its final
// newline left out. A string of JSON holds no raw line break, so every one is between values.
void appendIndented(std::string& out, const std::string& document, const std::string& indent) {
    std::size_t start = 0;
    while (start < document.size()) {
        const std::size_t end = document.find('\n', start);
        if (end == std::string::npos) {
            out.append(document, start);
            break;
        }
        out.append(document, start, end - start);
        if (end + 1 < document.size()) {
            out += "\n" + indent;
        }
        start = end + 1;
    }
}

void appendNumber(std::string& out, double v) {
    assert(std::isfinite(v));
    // The shortest decimal form that reads back as the same double (-0 stays -0).
    fmt::format_to(std::back_inserter(out), "{}", v);
}

// Writes the results of the JSON report straight into the text, one line per bound, without a
// document in memory: a long beam has many thousands of them.
class ResultWriter {
public:
    ResultWriter(std::string& out, const BeamFile& file) : out_(out), file_(file), setNames_(file) {
        std::transform(file.factors.begin(), file.factors.end(), std::back_inserter(names_),
                       [](const FactorSet& set) { return Json(set.name).dump(); });
        const std::vector<Action> actions = modelActions(file.beam);
        std::transform(actions.begin(), actions.end(), std::back_inserter(actionNames_),
                       [](const Action& a) { return Json(a.name).dump(); });
        for (const CombinationEnvelope& envelope : file.envelopes) {
            std::vector<std::string> members;
            std::transform(envelope.combinations.begin(), envelope.combinations.end(),
                           std::back_inserter(members),
                           [](const std::string& name) { return Json(name).dump(); });
            memberNames_.push_back(std::move(members));
        }
    }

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
                attribution(k, f.leadingLower, f.leadingUpper, f.governingLower, f.governingUpper);
                out_ += "}";
            }
            out_ += "}";
        }
        out_ += last ? "}\n" : "},\n";
    }

    // {"upper": {"value", "x"}, "lower": {"value", "x"}, "factored": {SET: {"upper", "lower"}}}
    void extreme(const char* name, const SpanExtremes& span, Quantity quantity, bool last) {
        fmt::format_to(std::back_inserter(out_), "        \"{}\": {{", name);
        extremePair(extremesOf(span, quantity));
        if (!file_.factors.empty()) {
            out_ += ", \"factored\": {";
            for (std::size_t k = 0; k < file_.factors.size(); ++k) {
                out_ += k == 0 ? "" : ", ";
                out_ += names_[k] + ": {";
                const Extremes e = extremesOf(span, quantity, k);
                extremePair(e);
                attribution(k, e.minimumLeading, e.maximumLeading, e.minimumGoverning,
                            e.maximumGoverning);
                out_ += "}";
            }
            out_ += "}";
        }
        out_ += last ? "}\n" : "},\n";
    }

private:
    void extremePair(const Extremes& e) {
        out_ += "\"upper\": {\"value\": ";
        appendNumber(out_, e.maximum);
        out_ += ", \"x\": ";
        appendNumber(out_, e.maximumAt);
        out_ += "}, \"lower\": {\"value\": ";
        appendNumber(out_, e.minimum);
        out_ += ", \"x\": ";
        appendNumber(out_, e.minimumAt);
        out_ += "}";
    }

    // After the factored values of set k, for a combination: `"leading": {"lower": ACTION,
    // "upper": ACTION}` (null where no action leads); for an envelope, `"governing": {"lower":
    // COMBINATION, "upper": COMBINATION}` too. Nothing for a set of partial factors.
    void attribution(
        std::size_t k, int leadingLower, int leadingUpper, int governingLower, int governingUpper) {
        const SetKind kind = setNames_.kind(k);
        if (kind == SetKind::partialFactors) {
            return;
        }
        auto name = [](const std::vector<std::string>& names, int index) -> const std::string& {
            static const std::string null = "null";
            return index >= 0 && static_cast<std::size_t>(index) < names.size()
                       ? names[static_cast<std::size_t>(index)]
                       : null;
        };
        out_ += ", \"leading\": {\"lower\": " + name(actionNames_, leadingLower) +
                ", \"upper\": " + name(actionNames_, leadingUpper) + "}";
        if (kind == SetKind::envelope) {
            const std::vector<std::string>& members =
                memberNames_.at(k - file_.partialFactorSets() - file_.combinations.size());
            out_ += ", \"governing\": {\"lower\": " + name(members, governingLower) +
                    ", \"upper\": " + name(members, governingUpper) + "}";
        }
    }

    std::string& out_;
    const BeamFile& file_;
    SetNames setNames_;
    std::vector<std::string> names_;                     // the set names as JSON strings
    std::vector<std::string> actionNames_;               // modelActions' names as JSON strings
    std::vector<std::vector<std::string>> memberNames_;  // each envelope's, as JSON strings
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

Analysis analyse(const BeamFile& file) {
    const Model model(file.beam);
    std::vector<LimitState> limitStates;
    limitStates.reserve(file.factors.size());
    std::transform(file.factors.begin(), file.factors.end(), std::back_inserter(limitStates),
                   [](const FactorSet& set) {
                       return LimitState{set.name, set.factors};
                   });
    Results results = model.results(file.sections, file.hinges, limitStates);
    Analysis analysis{file, std::move(results.envelopes), std::move(results.extremes), {0.0}};
    double position = 0.0;
    for (const Span& span : file.beam.spans) {
        position += span.length;
        analysis.supportPositions.push_back(position);
    }
    return analysis;
}

const ValueExtremes& valueExtremes(const SpanExtremes& span, Quantity quantity) {
    return quantity == Quantity::moment  ? span.moment
           : quantity == Quantity::shear ? span.shear
                                         : span.deflection;
}

Extremes extremesOf(const SpanExtremes& span, Quantity quantity) {
    const ValueExtremes& v = valueExtremes(span, quantity);
    return {v.upper.maximum.value, v.upper.maximum.x, v.lower.minimum.value, v.lower.minimum.x};
}

Extremes extremesOf(const SpanExtremes& span, Quantity quantity, std::size_t set) {
    const FactoredExtremes& f = valueExtremes(span, quantity).factored.at(set);
    return {f.upper.maximum.value,     f.upper.maximum.x,        f.lower.minimum.value,
            f.lower.minimum.x,         f.upper.maximum.leading,  f.lower.minimum.leading,
            f.upper.maximum.governing, f.lower.minimum.governing};
}

std::vector<AttributionColumn> attributionColumns(const BeamFile& file) {
    const SetNames names(file);
    std::vector<AttributionColumn> columns;
    for (std::size_t set = 0; set < file.factors.size(); ++set) {
        const std::string& name = file.factors[set].name;
        if (names.hasLeading(set)) {
            columns.push_back({name + " leading lower", set, false, false});
            columns.push_back({name + " leading upper", set, false, true});
        }
        if (names.kind(set) == SetKind::envelope) {
            columns.push_back({name + " governing lower", set, true, false});
            columns.push_back({name + " governing upper", set, true, true});
        }
    }
    return columns;
}

SetNames::SetNames(const BeamFile& file) : file_(file) {
    const std::vector<Action> actions = modelActions(file.beam);
    std::transform(actions.begin(), actions.end(), std::back_inserter(actions_),
                   [](const Action& a) { return a.name; });
}

SetKind SetNames::kind(std::size_t set) const {
    const std::size_t partial = file_.partialFactorSets();
    if (set < partial) {
        return SetKind::partialFactors;
    }
    return set - partial < file_.combinations.size() ? SetKind::combination : SetKind::envelope;
}

bool SetNames::hasLeading(std::size_t set) const {
    if (kind(set) == SetKind::partialFactors) {
        return false;
    }
    const std::shared_ptr<const CombinationFactors>& c = file_.factors.at(set).factors.combination;
    return c && (c->leadingRule ||
                 std::any_of(c->worstOf.begin(), c->worstOf.end(),
                             [](const CombinationFactors& member) { return member.leadingRule; }));
}

const std::string& SetNames::action(int leading) const {
    static const std::string none;
    return leading >= 0 && static_cast<std::size_t>(leading) < actions_.size()
               ? actions_[static_cast<std::size_t>(leading)]
               : none;
}

const std::string& SetNames::combination(std::size_t set, int governing) const {
    static const std::string none;
    if (kind(set) != SetKind::envelope || governing < 0) {
        return none;
    }
    const std::vector<std::string>& members =
        file_.envelopes.at(set - file_.partialFactorSets() - file_.combinations.size())
            .combinations;
    return static_cast<std::size_t>(governing) < members.size()
               ? members[static_cast<std::size_t>(governing)]
               : none;
}

double quantityScale(const AnalysisView& analysis, Quantity quantity) {
    NoiseScale scale;
    auto addBound = [&](const Bound& b) {
        scale.add(b.permanent);
        scale.add(b.lower);
        scale.add(b.upper);
        for (const FactorSet& set : analysis.file.factors) {
            const FactoredBound f = factored(b, set.factors);
            scale.add(f.lower);
            scale.add(f.upper);
        }
    };
    for (const SupportEnvelope& s : analysis.envelopes.supports) {
        addBound(quantity == Quantity::moment  ? s.moment
                 : quantity == Quantity::shear ? s.reaction
                                               : s.settlement);
    }
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        for (const SectionEnvelope& s : span.sections) {
            switch (quantity) {
                case Quantity::moment:
                    addBound(s.momentLeft);
                    addBound(s.momentRight);
                    break;
                case Quantity::shear:
                    addBound(s.shearLeft);
                    addBound(s.shearRight);
                    break;
                case Quantity::deflection:
                    addBound(s.deflection);
                    break;
            }
        }
    }
    auto addExtremes = [&](const BoundExtremes& e) {
        scale.add(e.minimum.value);
        scale.add(e.maximum.value);
    };
    for (const SpanExtremes& span : analysis.extremes) {
        const ValueExtremes& v = valueExtremes(span, quantity);
        addExtremes(v.permanent);
        addExtremes(v.lower);
        addExtremes(v.upper);
        for (const FactoredExtremes& f : v.factored) {
            addExtremes(f.lower);
            addExtremes(f.upper);
        }
    }
    return scale.value();
}

// The bytes that the names of actions and combinations add to a report of `bounds` bounds and
// `extremes` pairs of extremes per set (3 per span), at most: beside each value of a set that
// names them, in the tables of actions and combinations of the text and in the loads' action
// column.
std::size_t attributionSizeEstimate(const BeamFile& file,
                                    ReportFormat format,
                                    std::size_t bounds,
                                    std::size_t extremes) {
    const std::vector<Action> actions = modelActions(file.beam);
    std::size_t action = 0;
    std::size_t actionNames = 0;
    for (const Action& a : actions) {
        action = std::max(action, a.name.size());
        actionNames += a.name.size();
    }
    std::size_t member = 0;
    std::size_t memberNames = 0;
    for (const CombinationEnvelope& e : file.envelopes) {
        for (const std::string& name : e.combinations) {
            member = std::max(member, name.size());
            memberNames += name.size();
        }
    }
    const SetNames names(file);
    std::size_t combinations = 0;  // sets that name a leading action, or every one in JSON
    std::size_t envelopes = 0;
    for (std::size_t set = 0; set < file.factors.size(); ++set) {
        const SetKind kind = names.kind(set);
        combinations += format == ReportFormat::json ? (kind != SetKind::partialFactors ? 1 : 0)
                                                     : (names.hasLeading(set) ? 1 : 0);
        envelopes += kind == SetKind::envelope ? 1 : 0;
    }
    // Each name escaped (JSON: a quote or a backslash as two bytes; the reader refuses control
    // characters) or quoted with its quotes doubled (CSV): at most twice its bytes, and two more.
    const std::size_t perValue = combinations * (50 + 4 * action) + envelopes * (50 + 4 * member);
    std::size_t size = 1024;
    if (format != ReportFormat::text) {
        size += (bounds + extremes) * perValue;
    }
    if (format == ReportFormat::csv) {
        // The extremes' rows (two per set and pair, two unfactored) and the traffic's rows (fewer
        // than the bounds) give every column a comma.
        const std::size_t columns = 2 * combinations + 2 * envelopes;
        size += (2 * bounds + extremes * (2 + 2 * file.factors.size())) * columns;
        // The rows of the traffic leave the columns empty; their titles hold the set's name.
        const std::size_t titles = std::accumulate(
            file.factors.begin(), file.factors.end(), std::size_t{0},
            [](std::size_t sum, const FactorSet& set) { return sum + 2 * set.name.size() + 60; });
        size += 4 * titles;
    }
    if (format == ReportFormat::text) {
        // Every row of the extremes' tables: two columns as wide as the widest leading text.
        const std::size_t rows = 3 * file.beam.spans.size() * (1 + file.factors.size());
        size += rows * 2 * (4 + 2 * (action + member + 8));
        size += actions.size() * 80 + actionNames + file.beam.loads.size() * (action + 4);
        size += std::accumulate(file.combinations.begin(), file.combinations.end(), std::size_t{0},
                                [action](std::size_t sum, const Combination& c) {
                                    return sum + 160 + c.name.size() +
                                           (c.factors.size() + c.permanentActions.size()) *
                                               (action + 40);
                                });
        size += file.envelopes.size() * 60 + 2 * memberNames;
    }
    return size;
}

std::size_t reportSizeEstimate(const BeamFile& file, ReportFormat format) {
    // Every format holds, per bound, its three numbers and two per set of partial factors; the
    // bounds are 3 per support and 5 per section. The per-bound overhead of each format (keys,
    // labels, separators) and of each set (its name in JSON, a column in text) is added.
    const std::size_t spans = file.beam.spans.size();
    const std::size_t bounds =
        3 * (spans + 1) + 5 * spans * static_cast<std::size_t>(std::max(file.sections, 0) + 1);
    std::size_t perBound = 0;
    std::size_t perSet = 0;
    const std::size_t names = std::accumulate(
        file.factors.begin(), file.factors.end(), std::size_t{0},
        [](std::size_t sum, const FactorSet& set) { return sum + set.name.size(); });
    switch (format) {
        case ReportFormat::text:
            perBound = 12 + 3 * 13;
            perSet = 2 * (kNumberBytes + 2);
            perBound += names * 2;  // the columns are as wide as their titles
            break;
        case ReportFormat::json:
            perBound = 80 + 3 * kNumberBytes;
            perSet = 30 + 2 * kNumberBytes;
            perBound += names * 6;  // each name as a key, escaped
            break;
        case ReportFormat::csv:
            perBound = 40 + 3 * kNumberBytes;
            perSet = 2 * (kNumberBytes + 1);
            break;
    }
    const std::size_t sets = file.factors.size();
    std::size_t size = bounds * (perBound + perSet * sets) + 64 * file.beam.loads.size() + 8192;
    // The extremes of each span: 3 quantities, the two bounds and two per set, each a value and
    // its abscissa (a row of its own in CSV, with an empty field for every other bound).
    const std::size_t extremes = 3 * spans * (2 + 2 * sets);
    switch (format) {
        case ReportFormat::text: {
            // A row per span and quantity for the bounds and one per set, as wide as the longest
            // name (each code point at most 4 bytes) and four columns.
            std::size_t longest = 10;
            for (const FactorSet& set : file.factors) {
                longest = std::max(longest, set.name.size());
            }
            size += 3 * spans * (1 + sets) * (longest + 12 + 4 * (kNumberBytes + 1));
            break;
        }
        case ReportFormat::json:
            size += extremes * (2 * kNumberBytes + 40) + 3 * spans * names * 2;
            break;
        case ReportFormat::csv:
            size += extremes * (3 * kNumberBytes + 2 * sets + 40);
            break;
    }
    return size + attributionSizeEstimate(file, format, bounds, 3 * spans) +
           trafficReportSizeEstimate(file, format);
}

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

std::string report(const AnalysisView& analysis, ReportFormat format) {
    switch (format) {
        case ReportFormat::json:
            return jsonReport(analysis);
        case ReportFormat::csv:
            return csvReport(analysis);
        case ReportFormat::text:
            break;
    }
    return textReport(analysis);
}

std::string textReport(const AnalysisView& analysis) {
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
    if (!beam.actions.empty()) {
        line("Actions");
        printActions(out, beam);
    }
    if (file.partialFactorSets() > 0) {
        line("Partial factors (permanent unfavourable / permanent favourable / variable):");
        for (std::size_t k = 0; k < file.partialFactorSets(); ++k) {
            const FactorSet& set = file.factors[k];
            line(fmt::format(
                "  {:<16} {} / {} / {}", set.name, shortNumber(set.factors.permanentUnfavourable),
                shortNumber(set.factors.permanentFavourable), shortNumber(set.factors.variable)));
        }
    }
    if (!file.combinations.empty() || !file.envelopes.empty()) {
        line("Combinations (permanent factors unfavourable / favourable; variable factors)");
        printCombinations(out, file);
    }
    const std::vector<Column> columns = boundColumns(file);
    line("");
    line("Support reactions" + withUnit(u.force) + ", upward positive");
    BoundTable reactions("support", columns);
    BoundTable moments("support", columns);
    BoundTable settlements("support", columns);
    for (std::size_t i = 0; i <= n; ++i) {
        reactions.add(std::to_string(i), analysis.envelopes.supports[i].reaction);
        moments.add(std::to_string(i), analysis.envelopes.supports[i].moment);
        settlements.add(std::to_string(i), analysis.envelopes.supports[i].settlement);
    }
    const double momentScale = quantityScale(analysis, Quantity::moment);
    const double shearScale = quantityScale(analysis, Quantity::shear);
    const double deflectionScale = quantityScale(analysis, Quantity::deflection);
    reactions.print(out, shearScale);
    line("");
    line("Support moments" + withUnit(momentUnit(u)) + ", sagging positive");
    moments.print(out, momentScale);
    line("");
    line("Support settlements" + withUnit(u.length) + ", downward positive");
    settlements.print(out, deflectionScale);
    line("");
    printExtremes(out, analysis);
    const std::string at = u.length.empty() ? "" : " " + u.length;
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        line("");
        line(fmt::format("Span {}, length {}{}", span.span, shortNumber(span.length), at));
        line("  Bending moment" + withUnit(momentUnit(u)) +
             ", sagging positive (x- and x+: just left and just right of x)");
        printSpanQuantity(out, span, Quantity::moment, columns, momentScale);
        line("  Shear force" + withUnit(u.force));
        printSpanQuantity(out, span, Quantity::shear, columns, shearScale);
        line("  Deflection" + withUnit(u.length) + ", downward positive");
        printSpanQuantity(out, span, Quantity::deflection, columns, deflectionScale);
    }
    appendTrafficText(out, analysis);
    return out;
}

std::string jsonReport(const AnalysisView& analysis) {
    const BeamFile& file = analysis.file;
    std::string out = "{\n  \"beam\": ";
    appendIndented(out, beamFileText(file), "  ");
    out += ",\n  \"supports\": [\n";
    ResultWriter write(out, file);
    const auto& supports = analysis.envelopes.supports;
    for (std::size_t i = 0; i < supports.size(); ++i) {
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
        const SpanExtremes& extremes = analysis.extremes[k];
        write.extreme("moment", extremes, Quantity::moment, false);
        write.extreme("shear", extremes, Quantity::shear, false);
        write.extreme("deflection", extremes, Quantity::deflection, true);
        out += "      },\n      \"sections\": [\n";
        for (std::size_t i = 0; i < span.sections.size(); ++i) {
            const SectionEnvelope& s = span.sections[i];
            out += "        {\n          \"x\": ";
            appendNumber(out, s.x);
            out += ",\n";
            const char* indent = "          ";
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
    out += "  ]";
    appendTrafficJson(out, analysis);
    out += "\n}\n";
    return out;
}

std::string csvReport(const AnalysisView& analysis) {
    const BeamFile& file = analysis.file;
    // x_global: along the beam from support 0; x_local: from the left support of the span (a
    // support row has none: it ends one span and starts the next).
    std::string out = "record,number,x_global,x_local,quantity,permanent,lower,upper";
    for (const FactorSet& set : file.factors) {
        // A set name is free text: the whole cell, name and suffix, is one field.
        for (const char* bound : {" lower", " upper"}) {
            out += ',';
            out += csvField(set.name + bound);
        }
    }
    const std::vector<AttributionColumn> attribution = attributionColumns(file);
    const SetNames names(file);
    for (const AttributionColumn& column : attribution) {
        out += ',';
        out += csvField(column.title);
    }
    out += trafficCsvColumns(analysis) + "\n";
    // The name in an attribution column of a value of its set (empty where none leads).
    auto attributionField = [&](const AttributionColumn& column, int leading, int governing) {
        out += ',';
        out += csvField(column.governing ? names.combination(column.set, governing)
                                         : names.action(leading));
    };
    // The fields of the traffic's placement columns, empty on the rows of other records.
    const std::string tail = trafficCsvEmptyFields(analysis);
    auto row = [&](const char* record, std::size_t number, double global, const double* local,
                   const char* quantity, const Bound& b) {
        fmt::format_to(std::back_inserter(out), "{},{},{},", record, number, global + 0.0);
        if (local != nullptr) {
            fmt::format_to(std::back_inserter(out), "{}", *local + 0.0);
        }
        fmt::format_to(std::back_inserter(out), ",{},{},{},{}", quantity, b.permanent, b.lower,
                       b.upper);
        std::vector<FactoredBound> sets(file.factors.size());
        std::transform(file.factors.begin(), file.factors.end(), sets.begin(),
                       [&b](const FactorSet& set) { return factored(b, set.factors); });
        for (const FactoredBound& f : sets) {
            fmt::format_to(std::back_inserter(out), ",{},{}", f.lower, f.upper);
        }
        for (const AttributionColumn& column : attribution) {
            const FactoredBound& f = sets[column.set];
            attributionField(column, column.upper ? f.leadingUpper : f.leadingLower,
                             column.upper ? f.governingUpper : f.governingLower);
        }
        out += tail + "\n";
    };
    // One extreme of one bound over a span: its value in the column of its bound (0 lower, 1
    // upper, then the lower and upper of each set), the other columns empty; the set's leading
    // action and governing combination there in its attribution columns of the same bound.
    const std::size_t boundColumns = 2 + 2 * file.factors.size();
    auto extremeRow = [&](std::size_t number, double start, const char* quantity,
                          std::size_t column, const Extreme& e) {
        fmt::format_to(std::back_inserter(out), "extreme,{},{},{},{},", number, start + e.x + 0.0,
                       e.x + 0.0, quantity);
        for (std::size_t c = 0; c < boundColumns; ++c) {
            out += ",";
            if (c == column) {
                fmt::format_to(std::back_inserter(out), "{}", e.value);
            }
        }
        for (const AttributionColumn& a : attribution) {
            if (column >= 2 && a.set == (column - 2) / 2 && a.upper == (column % 2 == 1)) {
                attributionField(a, e.leading, e.governing);
            } else {
                out += ',';
            }
        }
        out += tail + "\n";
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
        const double start = analysis.supportPositions[number - 1];
        for (const SectionEnvelope& s : span.sections) {
            const double global = start + s.x;
            row("section", number, global, &s.x, "moment_left", s.momentLeft);
            row("section", number, global, &s.x, "moment_right", s.momentRight);
            row("section", number, global, &s.x, "shear_left", s.shearLeft);
            row("section", number, global, &s.x, "shear_right", s.shearRight);
            row("section", number, global, &s.x, "deflection", s.deflection);
        }
        const SpanExtremes& extremes = analysis.extremes[number - 1];
        for (const auto& [quantity, name] :
             {std::pair{Quantity::moment, "moment"}, std::pair{Quantity::shear, "shear"},
              std::pair{Quantity::deflection, "deflection"}}) {
            const ValueExtremes& v = valueExtremes(extremes, quantity);
            extremeRow(number, start, name, 0, v.lower.minimum);
            extremeRow(number, start, name, 1, v.upper.maximum);
            for (std::size_t k = 0; k < v.factored.size(); ++k) {
                extremeRow(number, start, name, 2 + 2 * k, v.factored[k].lower.minimum);
                extremeRow(number, start, name, 3 + 2 * k, v.factored[k].upper.maximum);
            }
        }
    }
    appendTrafficCsv(out, analysis);
    return out;
}

}  // namespace kelvo::reports

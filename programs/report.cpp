#include "report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

namespace kelvo::cli {
namespace {

using Json = nlohmann::ordered_json;

// Values smaller than this fraction of the largest value of their table print as 0 in the text
// report: the rounding noise of a moment at a pinned end (a restraint of flexibility 1e12) is
// not a result.
constexpr double kNoiseFraction = 1e-9;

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

const char* hingeModeName(HingeMode mode) {
    switch (mode) {
        case HingeMode::none:
            return "none";
        case HingeMode::redistribution:
            return "redistribution";
        case HingeMode::capacity:
            return "capacity";
    }
    return "?";
}

std::string shortNumber(double value) {
    return fmt::format("{:.6g}", value + 0.0);
}

// One column of a table of bounds: its title and how it reads a bound.
struct Column {
    std::string title;
    double (*read)(const Bound&, const PartialFactors&);
    PartialFactors factors;
};

std::vector<Column> boundColumns(const BeamFile& file) {
    std::vector<Column> columns{
        {"permanent", [](const Bound& b, const PartialFactors&) { return b.permanent; }, {}},
        {"minimum", [](const Bound& b, const PartialFactors&) { return b.lower; }, {}},
        {"maximum", [](const Bound& b, const PartialFactors&) { return b.upper; }, {}}};
    for (const FactorSet& set : file.factors) {
        columns.push_back(
            {set.name + " min",
             [](const Bound& b, const PartialFactors& f) { return factored(b, f).lower; },
             set.factors});
        columns.push_back(
            {set.name + " max",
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
        for (const Column& column : columns_) {
            values.push_back(column.read(bound, column.factors));
        }
        rows_.push_back({std::move(label), std::move(values)});
    }

    void print(std::string& out) const {
        double scale = 0.0;
        for (const Row& row : rows_) {
            for (double v : row.values) {
                scale = std::max(scale, std::fabs(v));
            }
        }
        std::vector<std::size_t> widths;
        fmt::format_to(std::back_inserter(out), "  {:>9}", labelTitle_);
        for (const Column& column : columns_) {
            widths.push_back(std::max<std::size_t>(12, column.title.size() + 1));
            fmt::format_to(std::back_inserter(out), " {:>{}}", column.title, widths.back());
        }
        out += "\n";
        for (const Row& row : rows_) {
            fmt::format_to(std::back_inserter(out), "  {:>9}", row.label);
            for (std::size_t c = 0; c < row.values.size(); ++c) {
                double v = row.values[c];
                if (std::fabs(v) <= kNoiseFraction * scale) {
                    v = 0.0;
                }
                fmt::format_to(std::back_inserter(out), " {:>{}.5g}", v + 0.0, widths[c]);
            }
            out += "\n";
        }
    }

private:
    struct Row {
        std::string label;
        std::vector<double> values;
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
                       const std::vector<Column>& columns) {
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
    table.print(out);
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

Json boundJson(const Bound& bound, const BeamFile& file) {
    Json j{{"permanent", bound.permanent}, {"lower", bound.lower}, {"upper", bound.upper}};
    if (!file.factors.empty()) {
        Json sets = Json::object();
        for (const FactorSet& set : file.factors) {
            const FactoredBound f = factored(bound, set.factors);
            sets[set.name] = {{"lower", f.lower}, {"upper", f.upper}};
        }
        j["factored"] = sets;
    }
    return j;
}

Json extremesJson(const Extremes& e) {
    return {{"maximum", {{"value", e.maximum}, {"x", e.maximumAt}}},
            {"minimum", {{"value", e.minimum}, {"x", e.minimumAt}}}};
}

}  // namespace

std::string momentUnit(const Units& units) {
    return product(units.force, units.length);
}

std::string distributedUnit(const Units& units) {
    return quotient(units.force, units.length);
}

Analysis analyse(const BeamFile& file) {
    const Model model(file.beam);
    Analysis analysis{file, model.envelopes(file.sections, file.hinges), {0.0}};
    double position = 0.0;
    for (const Span& span : file.beam.spans) {
        position += span.length;
        analysis.supportPositions.push_back(position);
    }
    auto finite = [](const Bound& b) {
        return std::isfinite(b.permanent) && std::isfinite(b.lower) && std::isfinite(b.upper) &&
               std::isfinite(b.negativeVariable) && std::isfinite(b.positiveVariable);
    };
    const char* overflow =
        " is not a finite number: the magnitudes of the loads, lengths and stiffnesses "
        "together exceed the range of a double";
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        for (const SectionEnvelope& s : span.sections) {
            if (!(finite(s.momentLeft) && finite(s.momentRight) && finite(s.shearLeft) &&
                  finite(s.shearRight) && finite(s.deflection))) {
                throw ResultError(fmt::format("a result of span {} at x = {}{}", span.span,
                                              shortNumber(s.x), overflow));
            }
        }
    }
    for (std::size_t i = 0; i < analysis.envelopes.supports.size(); ++i) {
        const SupportEnvelope& s = analysis.envelopes.supports[i];
        if (!(finite(s.reaction) && finite(s.moment) && finite(s.settlement))) {
            throw ResultError(fmt::format("a result of support {}{}", i, overflow));
        }
    }
    return analysis;
}

Extremes extremesOf(const SpanEnvelope& span, Quantity quantity) {
    Extremes e;
    bool first = true;
    auto consider = [&](double x, const Bound& b) {
        if (first || b.upper > e.maximum) {
            e.maximum = b.upper;
            e.maximumAt = x;
        }
        if (first || b.lower < e.minimum) {
            e.minimum = b.lower;
            e.minimumAt = x;
        }
        first = false;
    };
    for (const SectionEnvelope& s : span.sections) {
        switch (quantity) {
            case Quantity::moment:
                consider(s.x, s.momentLeft);
                consider(s.x, s.momentRight);
                break;
            case Quantity::shear:
                consider(s.x, s.shearLeft);
                consider(s.x, s.shearRight);
                break;
            case Quantity::deflection:
                consider(s.x, s.deflection);
                break;
        }
    }
    return e;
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
        line(fmt::format("  {:>3}  {:<10} {:<9}  {:<10} {:<24} {}", "#", "kind", "category",
                         "group", "where", "value"));
        for (std::size_t i = 0; i < beam.loads.size(); ++i) {
            const Load& load = beam.loads[i];
            line(fmt::format("  {:>3}  {:<10} {:<9}  {:<10} {:<24} {}", i, loadKindName(load.kind),
                             categoryName(load.category), load.group.empty() ? "-" : load.group,
                             loadPlace(load, u), loadValue(load, u)));
        }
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
    const std::vector<Column> columns = boundColumns(file);
    line("");
    line("Support reactions" + withUnit(u.force) + ", upward positive");
    BoundTable reactions("support", columns);
    BoundTable moments("support", columns);
    for (std::size_t i = 0; i <= n; ++i) {
        reactions.add(std::to_string(i), analysis.envelopes.supports[i].reaction);
        moments.add(std::to_string(i), analysis.envelopes.supports[i].moment);
    }
    reactions.print(out);
    line("");
    line("Support moments" + withUnit(momentUnit(u)) + ", sagging positive");
    moments.print(out);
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
        const char* names[] = {"moment", "shear", "deflection"};
        for (const Quantity q : {Quantity::moment, Quantity::shear, Quantity::deflection}) {
            const Extremes e = extremesOf(span, q);
            line(fmt::format("  {:<10} maximum {:.5g} at x = {}{}, minimum {:.5g} at x = {}{}",
                             names[static_cast<int>(q)], e.maximum + 0.0, shortNumber(e.maximumAt),
                             at, e.minimum + 0.0, shortNumber(e.minimumAt), at));
        }
    }
    return out;
}

std::string jsonReport(const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    Json j;
    j["title"] = file.title;
    j["units"] = {{"length", file.units.length}, {"force", file.units.force}};
    j["sections"] = file.sections;
    j["hinges"] = {{"mode", hingeModeName(file.hinges.mode)},
                   {"coefficients", file.hinges.coefficients}};
    Json factors = Json::object();
    for (const FactorSet& set : file.factors) {
        factors[set.name] = {{"permanentUnfavourable", set.factors.permanentUnfavourable},
                             {"permanentFavourable", set.factors.permanentFavourable},
                             {"variable", set.factors.variable}};
    }
    j["factors"] = factors;
    Json supports = Json::array();
    for (std::size_t i = 0; i < analysis.envelopes.supports.size(); ++i) {
        const SupportEnvelope& s = analysis.envelopes.supports[i];
        supports.push_back({{"support", i},
                            {"position", analysis.supportPositions[i]},
                            {"reaction", boundJson(s.reaction, file)},
                            {"moment", boundJson(s.moment, file)},
                            {"settlement", boundJson(s.settlement, file)}});
    }
    j["supports"] = supports;
    Json spans = Json::array();
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        Json sections = Json::array();
        for (const SectionEnvelope& s : span.sections) {
            sections.push_back({{"x", s.x},
                                {"momentLeft", boundJson(s.momentLeft, file)},
                                {"momentRight", boundJson(s.momentRight, file)},
                                {"shearLeft", boundJson(s.shearLeft, file)},
                                {"shearRight", boundJson(s.shearRight, file)},
                                {"deflection", boundJson(s.deflection, file)}});
        }
        spans.push_back({{"span", span.span},
                         {"length", span.length},
                         {"sections", sections},
                         {"extremes",
                          {{"moment", extremesJson(extremesOf(span, Quantity::moment))},
                           {"shear", extremesJson(extremesOf(span, Quantity::shear))},
                           {"deflection", extremesJson(extremesOf(span, Quantity::deflection))}}}});
    }
    j["spans"] = spans;
    return j.dump(2) + "\n";
}

std::string csvReport(const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    std::string out = "record,number,x,quantity,permanent,lower,upper";
    for (const FactorSet& set : file.factors) {
        // A set name is free text: quote it when it holds a comma or a quote.
        std::string name = set.name;
        if (name.find_first_of(",\"\n") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : name) {
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            }
            name = quoted + "\"";
        }
        out += "," + name + " lower," + name + " upper";
    }
    out += "\n";
    auto row = [&](const char* record, std::size_t number, double x, const char* quantity,
                   const Bound& b) {
        fmt::format_to(std::back_inserter(out), "{},{},{},{},{},{},{}", record, number, x, quantity,
                       b.permanent, b.lower, b.upper);
        for (const FactorSet& set : file.factors) {
            const FactoredBound f = factored(b, set.factors);
            fmt::format_to(std::back_inserter(out), ",{},{}", f.lower, f.upper);
        }
        out += "\n";
    };
    for (std::size_t i = 0; i < analysis.envelopes.supports.size(); ++i) {
        const SupportEnvelope& s = analysis.envelopes.supports[i];
        const double x = analysis.supportPositions[i];
        row("support", i, x, "reaction", s.reaction);
        row("support", i, x, "moment", s.moment);
        row("support", i, x, "settlement", s.settlement);
    }
    for (const SpanEnvelope& span : analysis.envelopes.spans) {
        const auto number = static_cast<std::size_t>(span.span);
        for (const SectionEnvelope& s : span.sections) {
            row("section", number, s.x, "moment_left", s.momentLeft);
            row("section", number, s.x, "moment_right", s.momentRight);
            row("section", number, s.x, "shear_left", s.shearLeft);
            row("section", number, s.x, "shear_right", s.shearRight);
            row("section", number, s.x, "deflection", s.deflection);
        }
    }
    return out;
}

}  // namespace kelvo::cli

/*
 * Appends the effects of traffic to a text, JSON or CSV report that the caller has already begun.
 * Each format has one entry point, which reads the finished envelopes in the analysis and leaves
 * the string untouched when the beam has no traffic. The text path also searches each span for its
 * most severe sections and puts their load placement into words, while the JSON path keeps
 * placements as plain numbers. The CSV path drops placements but adds the bounds multiplied by
 * every set of factors.
 */
#include "traffic_report.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelvo::cli {
namespace {

// Adding 0.0 turns a negative zero into a positive one, so a zero result prints as "0" and not
// "-0". Six significant digits are kept: 1234.5678 prints as "1234.57".
std::string number(double v) {
    return fmt::format("{:.6g}", v + 0.0);
}

// The format applies to each element, not to the joined text, so {1.5, 3} gives "1.5, 3".
std::string list(const std::vector<double>& values) {
    return fmt::format("{:.6g}", fmt::join(values, ", "));
}

std::string spacingText(const AxleSpacing& s) {
    // Only a spacing with equal ends and no step prints as one number. A range from 3 to 9 with
    // step 2 gives "3 to 9 step 2".
    if (s.min == s.max && !s.step) {
        return number(s.min);
    }
    return number(s.min) + " to " + number(s.max) + (s.step ? " step " + number(*s.step) : "");
}

// The index is not checked here: it must lie within the models, so placement() deals with negative
// ones before calling. An unnamed model is labelled by its index from 0, the same number the JSON
// report gives.
std::string modelName(const Traffic& traffic, int model) {
    const LoadModel& m = traffic.models[static_cast<std::size_t>(model)];
    return m.name.empty() ? fmt::format("model {}", model) : m.name;
}

// How an extreme arises: the load model, the first axle and the direction, the spacings.
std::string placement(const Traffic& traffic, const TrafficExtreme& x, const std::string& at) {
    // A negative model index means that no load model produced this extreme, so there is nothing
    // to look up.
    if (x.model < 0) {
        return "no traffic makes it worse than 0";
    }
    std::string s = modelName(traffic, x.model);
    // Direction 0 marks an extreme without a placed vehicle; its position and spacings are then
    // left out.
    if (x.direction != 0) {
        s += fmt::format(", first axle at {}{}, heading {}", number(x.position), at,
                         x.direction > 0 ? "toward increasing x" : "toward decreasing x");
        if (!x.spacings.empty()) {
            s += ", spacings " + list(x.spacings);
        }
    } else {
        s += ", lane load only";
    }
    return s;
}

// Returns a reference into the section, which must outlive its use. The numbering must match the
// order of the names array in appendTrafficText(); anything other than 0 or 1 selects deflection.
const TrafficBound& boundOf(const TrafficSection& s, int quantity) {
    return quantity == 0 ? s.moment : quantity == 1 ? s.shear : s.deflection;
}

}  // namespace

void appendTrafficText(std::string& out, const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    const Traffic& traffic = file.beam.traffic;
    if (traffic.empty()) {
        return;
    }
    const Units& u = file.units;
    // The unit carries its own leading space, so it can follow a number directly and vanishes when
    // the file names no length unit.
    const std::string at = u.length.empty() ? "" : " " + u.length;
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\n";
    };
    line("");
    line(
        "Traffic: a variable action, already in the bounds above, each set of factors applying "
        "its traffic factor");
    for (std::size_t m = 0; m < traffic.models.size(); ++m) {
        const LoadModel& model = traffic.models[m];
        std::string s = fmt::format("  {}: ", modelName(traffic, static_cast<int>(m)));
        // A model may have a vehicle, a lane load or both. With both, the lane part needs a comma,
        // as in "axles 100, 200 kN, lane load 5 kN/m".
        if (model.vehicle) {
            // Sized beforehand because std::transform writes over existing elements and does not
            // grow the vector.
            std::vector<std::string> spacings(model.vehicle->spacings.size());
            std::transform(model.vehicle->spacings.begin(), model.vehicle->spacings.end(),
                           spacings.begin(), spacingText);
            s += fmt::format("axles {}{}", list(model.vehicle->axles),
                             u.force.empty() ? "" : " " + u.force);
            if (!spacings.empty()) {
                s += fmt::format(", spacings {}{}", fmt::join(spacings, ", "), at);
            }
        }
        if (model.lane > 0.0) {
            const std::string unit = distributedUnit(u);
            s += fmt::format("{}lane load {}{}{}", model.vehicle ? ", " : "", number(model.lane),
                             unit.empty() ? "" : " ", unit);
        }
        line(s);
    }
    if (traffic.stretch) {
        line(fmt::format("  on the stretch from {} to {}{}", number(traffic.stretch->from),
                         number(traffic.stretch->to), at));
    }
    line("");
    line("Supports under traffic alone");
    // The column widths here must equal those of the rows below, or the headings no longer line
    // up.
    line(fmt::format("  {:>9} {:>14} {:>14} {:>14} {:>14}", "support", "reaction min",
                     "reaction max", "moment min", "moment max"));
    for (std::size_t j = 0; j < t.supports.size(); ++j) {
        const TrafficSupport& s = t.supports[j];
        line(fmt::format("  {:>9} {:>14} {:>14} {:>14} {:>14}", j, number(s.reaction.min.value),
                         number(s.reaction.max.value), number(s.moment.min.value),
                         number(s.moment.max.value)));
    }
    const char* names[] = {"moment", "shear", "deflection"};
    for (const TrafficSpan& span : t.spans) {
        line("");
        line(fmt::format("Span {} under traffic alone", span.span));
        line(fmt::format("  {:>12} {:>13} {:>13} {:>13} {:>13} {:>15} {:>15}", "x", "moment min",
                         "moment max", "shear min", "shear max", "deflection min",
                         "deflection max"));
        for (const TrafficSection& s : span.sections) {
            line(fmt::format("  {:>12} {:>13} {:>13} {:>13} {:>13} {:>15} {:>15}", number(s.x),
                             number(s.moment.min.value), number(s.moment.max.value),
                             number(s.shear.min.value), number(s.shear.max.value),
                             number(s.deflection.min.value), number(s.deflection.max.value)));
        }
        // The placements of the span's most severe values.
        for (int q = 0; q < 3; ++q) {
            // Both searches start from the first section, so a span must have at least one. The
            // pointers refer to the span's own sections, not to copies.
            const TrafficSection* low = &span.sections.front();
            const TrafficSection* high = low;
            for (const TrafficSection& s : span.sections) {
                // The strict comparisons keep the first of equal values: maxima of 4, 12 and 12 at
                // x = 0, 1 and 2 report x = 1.
                low = boundOf(s, q).min.value < boundOf(*low, q).min.value ? &s : low;
                high = boundOf(s, q).max.value > boundOf(*high, q).max.value ? &s : high;
            }
            line(fmt::format("  largest {} {} at x = {}{}: {}", names[q],
                             number(boundOf(*high, q).max.value), number(high->x), at,
                             placement(traffic, boundOf(*high, q).max, at)));
            line(fmt::format("  smallest {} {} at x = {}{}: {}", names[q],
                             number(boundOf(*low, q).min.value), number(low->x), at,
                             placement(traffic, boundOf(*low, q).min, at)));
        }
    }
}

// Writes a fragment, not a document: it opens with a comma and ends without a newline, so it must
// follow a member of an object that the caller closes afterwards.
void appendTrafficJson(std::string& out, const Analysis& analysis) {
    using Json = nlohmann::ordered_json;
    const Traffic& traffic = analysis.file.beam.traffic;
    if (traffic.empty()) {
        return;
    }
    auto extreme = [&](const TrafficExtreme& x) {
        Json e = {{"value", x.value}, {"coexisting", x.coexisting}};
        // Keys that would have no meaning are omitted rather than written as null, so a reader
        // must test for "model" and, separately, for the three placement keys.
        if (x.model >= 0) {
            e["model"] = x.model;
        }
        if (x.direction != 0) {
            e["position"] = x.position;
            e["direction"] = x.direction;
            e["spacings"] = x.spacings;
        }
        return e;
    };
    auto bound = [&](const TrafficBound& b) {
        return Json{{"min", extreme(b.min)}, {"max", extreme(b.max)}};
    };
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    out += ",\n  \"traffic\": {\n    \"supports\": [\n";
    for (std::size_t j = 0; j < t.supports.size(); ++j) {
        const Json s = {{"support", j},
                        {"reaction", bound(t.supports[j].reaction)},
                        {"moment", bound(t.supports[j].moment)}};
        // JSON allows no trailing comma, so the last entry gets only a newline.
        out += "      " + s.dump() + (j + 1 == t.supports.size() ? "\n" : ",\n");
    }
    out += "    ],\n    \"spans\": [\n";
    for (std::size_t k = 0; k < t.spans.size(); ++k) {
        const TrafficSpan& span = t.spans[k];
        // The doubled brace is fmt's escape for a literal one; the closing braces further down are
        // appended without fmt and stay single.
        fmt::format_to(std::back_inserter(out), "      {{\"span\": {}, \"sections\": [\n",
                       span.span);
        for (std::size_t i = 0; i < span.sections.size(); ++i) {
            const TrafficSection& s = span.sections[i];
            const Json j = {{"x", s.x},
                            {"moment", bound(s.moment)},
                            {"shear", bound(s.shear)},
                            {"deflection", bound(s.deflection)}};
            out += "        " + j.dump() + (i + 1 == span.sections.size() ? "\n" : ",\n");
        }
        out += k + 1 == t.spans.size() ? "      ]}\n" : "      ]},\n";
    }
    out += "    ]\n  }";
}

void appendTrafficCsv(std::string& out, const Analysis& analysis) {
    const BeamFile& file = analysis.file;
    if (file.beam.traffic.empty()) {
        return;
    }
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    // Writes one record. Supports pass a null local abscissa, which leaves that field empty but
    // keeps its comma, so later columns do not shift: "traffic_support,1,12.5,,moment,,-5.5,20.5".
    auto row = [&](const char* record, std::size_t number, double global, const double* local,
                   const char* quantity, const TrafficBound& b) {
        fmt::format_to(std::back_inserter(out), "{},{},{},", record, number, global + 0.0);
        if (local != nullptr) {
            fmt::format_to(std::back_inserter(out), "{}", *local + 0.0);
        }
        // The two commas after the quantity leave one column empty.
        fmt::format_to(std::back_inserter(out), ",{},,{},{}", quantity, b.min.value + 0.0,
                       b.max.value + 0.0);
        for (const FactorSet& set : file.factors) {
            // A set without a traffic factor of its own uses its variable one. With variable 1.5
            // and bounds -11 and 41, the pair is -16.5 and 61.5.
            const double factor = set.factors.traffic.value_or(set.factors.variable);
            fmt::format_to(std::back_inserter(out), ",{},{}", factor * b.min.value + 0.0,
                           factor * b.max.value + 0.0);
        }
        out += "\n";
    };
    for (std::size_t j = 0; j < t.supports.size(); ++j) {
        const double x = analysis.supportPositions[j];
        row("traffic_support", j, x, nullptr, "reaction", t.supports[j].reaction);
        row("traffic_support", j, x, nullptr, "moment", t.supports[j].moment);
    }
    for (const TrafficSpan& span : t.spans) {
        const auto number = static_cast<std::size_t>(span.span);
        // Spans count from 1 and supports from 0, so span n starts at support n - 1. With supports
        // at 0, 10 and 22, a section at x = 3 in span 2 has the global abscissa 13. A span number
        // of 0 would wrap around in the unsigned subtraction.
        const double start = analysis.supportPositions[number - 1];
        for (const TrafficSection& s : span.sections) {
            row("traffic_section", number, start + s.x, &s.x, "moment", s.moment);
            row("traffic_section", number, start + s.x, &s.x, "shear", s.shear);
            row("traffic_section", number, start + s.x, &s.x, "deflection", s.deflection);
        }
    }
}

}  // namespace kelvo::cli

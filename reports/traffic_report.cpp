/*
 * Writes the part of a report that concerns moving traffic, in three forms: a readable text, a
 * JSON member and CSV rows, each appended to a string that the caller is building. The append
 * functions leave that string as it is when the beam has no traffic. The text form first derives
 * one noise scale per quantity over the whole beam and holds its tabulated values against it,
 * while JSON and CSV write the values as computed. The CSV header, the filler for other rows and
 * the rows written here must agree on the same five trailing fields. The size estimate works from
 * the beam file alone, so it can be called before any analysis exists.
 */
#include "reports/traffic_report.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reports/csv_field.h"
#include "reports/noise.h"

namespace kelvo::reports {
namespace {

// Six significant digits, so 1234567 prints as 1.23457e+06. Adding 0.0 turns a negative zero into
// a positive one, which would otherwise print as "-0".
std::string number(double v) {
    return fmt::format("{:.6g}", v + 0.0);
}

// An empty vector gives an empty string, which is why placement() tests for spacings before it
// writes their label.
std::string list(const std::vector<double>& values) {
    return fmt::format("{:.6g}", fmt::join(values, ", "));
}

// A fixed spacing prints as one number; a range prints as "4 to 9", or "4 to 9 step 0.5" when it
// has a step. Equal ends that come with a step are still written as a range.
std::string spacingText(const AxleSpacing& s) {
    if (s.min == s.max && !s.step) {
        return number(s.min);
    }
    return number(s.min) + " to " + number(s.max) + (s.step ? " step " + number(*s.step) : "");
}

// A traffic value's quantity: index 0 moment, 1 shear, 2 deflection.
constexpr const char* kQuantityNames[] = {"moment", "shear", "deflection"};

// Any index other than 0 and 1 selects the deflection, so callers keep to 0..2. The result refers
// into the section passed in and lives no longer than it.
const TrafficBound& boundOf(const TrafficSection& s, int quantity) {
    return quantity == 0 ? s.moment : quantity == 1 ? s.shear : s.deflection;
}

// The same index order as for a section. It has to match kQuantityNames, TrafficScales::of and the
// array of units, which are all read with the same index.
const TrafficSpanBound& boundOf(const TrafficSpanExtremes& e, int quantity) {
    return quantity == 0 ? e.moment : quantity == 1 ? e.shear : e.deflection;
}

// The value that stands beside a span value in the same placement: the shear beside a moment,
// the moment beside a shear or a deflection.
int partnerOf(int quantity) {
    return quantity == 0 ? 1 : 0;
}

// The scales against which the traffic's values are told from noise, one per quantity: the
// largest magnitude of the quantity under the traffic anywhere on the beam, over the sections
// and the extremes of every span and the supports' values of the same kind (the support moments
// for the moment, the reactions for the shear).
struct TrafficScales {
    // Indexed like kQuantityNames. The minimum and the maximum of a quantity share one entry, so a
    // small minimum is judged against the largest magnitude of either side.
    double of[3] = {0.0, 0.0, 0.0};
};

// Every value must be added before value() is read for the result. Supports contribute to the
// moment and the shear only; the deflection's scale comes from the spans. The values that stand
// beside an extreme are not added.
TrafficScales scalesOf(const TrafficEnvelopes& t) {
    NoiseScale scales[3];
    auto add = [&](int q, const TrafficBound& b) {
        scales[q].add(b.min.value);
        scales[q].add(b.max.value);
    };
    for (const TrafficSupport& s : t.supports) {
        add(0, s.moment);
        add(1, s.reaction);
    }
    for (const TrafficSpan& span : t.spans) {
        for (int q = 0; q < 3; ++q) {
            for (const TrafficSection& s : span.sections) {
                add(q, boundOf(s, q));
            }
            // A peak between two sections can exceed the values at both, so the sections alone
            // could give too small a scale.
            scales[q].add(boundOf(span.extremes, q).min.extreme.value);
            scales[q].add(boundOf(span.extremes, q).max.extreme.value);
        }
    }
    TrafficScales result;
    for (int q = 0; q < 3; ++q) {
        result.of[q] = scales[q].value();
    }
    return result;
}

// How an extreme arises: the load model, the first axle and the direction, the spacings. An
// extreme that prints as 0 (the model's own "no traffic makes it worse", or a value at the
// level of rounding, such as the moment left by a vehicle that has crossed the span) has no
// placement: no vehicle is named for it.
std::string placement(const Traffic& traffic,
                      const TrafficExtreme& x,
                      double scale,
                      const std::string& at) {
    // The negative index has to be caught before loadModelName, which uses it as a subscript
    // without a check.
    if (x.model < 0 || isNoise(x.value, scale)) {
        return "none";
    }
    std::string s = loadModelName(traffic, x.model);
    // A direction of 0 means that no vehicle is placed and the lane load acts alone. Otherwise its
    // sign gives the heading, and the text reads like "model 0, first axle at 12.5 m, heading
    // toward increasing x, spacings 4, 6".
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

// The absolute extremes of a span under the traffic alone, wherever they fall between the
// sections, each with its abscissa, its placement and the value beside it; `units` are those of
// the moment, the shear and the deflection (" kN·m", or "" when the file names none).
void appendSpanExtremesText(std::string& out,
                            const Traffic& traffic,
                            const TrafficSpan& span,
                            const TrafficScales& scales,
                            const std::string (&units)[3],
                            const std::string& at) {
    // Six lines per span: for each quantity the largest, then the smallest.
    for (int q = 0; q < 3; ++q) {
        const TrafficSpanBound& bound = boundOf(span.extremes, q);
        // The pairs hold references into the span's bounds, so no extreme, with its vector of
        // spacings, is copied.
        for (const auto& [word, e] :
             {std::pair<const char*, const TrafficSpanExtreme&>{"largest", bound.max},
              std::pair<const char*, const TrafficSpanExtreme&>{"smallest", bound.min}}) {
            const double scale = scales.of[q];
            const TrafficExtreme& x = e.extreme;
            // The same test as in placement(), made earlier because such a line also drops the
            // abscissa, the unit and the value beside it. The call to placement() below therefore
            // never yields "none".
            if (x.model < 0 || isNoise(x.value, scale)) {
                out += fmt::format("  {} {} 0: none\n", word, kQuantityNames[q]);
                continue;
            }
            const int partner = partnerOf(q);
            // Each number is held against a scale of its own kind: the abscissa against the span
            // length, the value beside the extreme against the scale of the partner quantity. For
            // a moment in entry 0 the partner is the shear, so scale and unit both come from entry
            // 1.
            out += fmt::format(
                "  {} {} {}{} at x = {}{}: {}; {} beside it {}{}\n", word, kQuantityNames[q],
                number(x.value), units[q], number(shownValue(e.x, span.length)), at,
                placement(traffic, x, scale, at), kQuantityNames[partner],
                number(shownValue(x.coexisting, scales.of[partner])), units[partner]);
        }
    }
}

}  // namespace

// The index must be valid for traffic.models; a negative one is for the caller to exclude. An
// unnamed model is called by its 0-based index, "model 0" for the first, the same number that JSON
// gives as modelIndex.
std::string loadModelName(const Traffic& traffic, int model) {
    const LoadModel& m = traffic.models[static_cast<std::size_t>(model)];
    return m.name.empty() ? fmt::format("model {}", model) : m.name;
}

// Both keys are present in either case, null when no model governs, so a reader can rely on them.
// The index tells models apart even where their names are equal. The nested braces become an
// object because every inner pair starts with a string.
nlohmann::ordered_json modelJson(const Traffic& traffic, const TrafficExtreme& x) {
    if (x.model < 0) {
        return {{"model", nullptr}, {"modelIndex", nullptr}};
    }
    return {{"model", loadModelName(traffic, x.model)}, {"modelIndex", x.model}};
}

// The value is written unrounded and without the noise test of the text report, so an extreme that
// the text shows as "none" can still name its model here.
nlohmann::ordered_json placementJson(const Traffic& traffic, const TrafficExtreme& x) {
    nlohmann::ordered_json e = {{"value", x.value}, {"coexisting", x.coexisting}};
    e.update(modelJson(traffic, x));
    // Without a vehicle the three keys are left out rather than set to null, so a reader must test
    // for them.
    if (x.direction != 0) {
        e["position"] = x.position;
        e["direction"] = x.direction;
        e["spacings"] = x.spacings;
    }
    return e;
}

void appendTrafficText(std::string& out, const AnalysisView& analysis) {
    const BeamFile& file = analysis.file;
    const Traffic& traffic = file.beam.traffic;
    if (traffic.empty()) {
        return;
    }
    const Units& u = file.units;
    // The unit carries its own leading space, so it can follow a number directly and vanishes when
    // the file names none. It serves the positions and also, as the third entry of units, the
    // deflections.
    const std::string at = u.length.empty() ? "" : " " + u.length;
    const std::string moment = momentUnit(u);
    const std::string units[3] = {moment.empty() ? "" : " " + moment,
                                  u.force.empty() ? "" : " " + u.force, at};
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\n";
    };
    line("");
    line(
        "Traffic: a variable action, already in the bounds above, each set of factors applying "
        "its traffic factor");
    // A model may have a vehicle, a lane load or both. With both and no units named, a line reads
    // "  model 0: axles 100, 200, spacings 4 to 9, lane load 9.5".
    for (std::size_t m = 0; m < traffic.models.size(); ++m) {
        const LoadModel& model = traffic.models[m];
        std::string s = fmt::format("  {}: ", loadModelName(traffic, static_cast<int>(m)));
        if (model.vehicle) {
            std::vector<std::string> spacings(model.vehicle->spacings.size());
            std::transform(model.vehicle->spacings.begin(), model.vehicle->spacings.end(),
                           spacings.begin(), spacingText);
            s += fmt::format("axles {}{}", list(model.vehicle->axles),
                             u.force.empty() ? "" : " " + u.force);
            if (!spacings.empty()) {
                s += fmt::format(", spacings {}{}", fmt::join(spacings, ", "), at);
            }
        }
        // A lane load of 0 counts as none. The comma is written only when the vehicle's text
        // already stands before it.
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
    line(fmt::format("  {:>9} {:>14} {:>14} {:>14} {:>14}", "support", "reaction min",
                     "reaction max", "moment min", "moment max"));
    // Taken once for the whole beam, so that the support table and every span judge noise by the
    // same threshold.
    const TrafficScales scales = scalesOf(t);
    for (std::size_t j = 0; j < t.supports.size(); ++j) {
        const TrafficSupport& s = t.supports[j];
        line(fmt::format("  {:>9} {:>14} {:>14} {:>14} {:>14}", j,
                         number(shownValue(s.reaction.min.value, scales.of[1])),
                         number(shownValue(s.reaction.max.value, scales.of[1])),
                         number(shownValue(s.moment.min.value, scales.of[0])),
                         number(shownValue(s.moment.max.value, scales.of[0]))));
    }
    for (const TrafficSpan& span : t.spans) {
        // Picks one side of a quantity and holds it against that quantity's scale. The calls below
        // must follow the order of the titles: minimum before maximum, moment, shear, deflection.
        auto shown = [&](const TrafficSection& s, int q, bool max) {
            const TrafficBound& b = boundOf(s, q);
            return number(shownValue(max ? b.max.value : b.min.value, scales.of[q]));
        };
        line("");
        line(fmt::format("Span {} under traffic alone", span.span));
        line(fmt::format("  {:>12} {:>13} {:>13} {:>13} {:>13} {:>15} {:>15}", "x", "moment min",
                         "moment max", "shear min", "shear max", "deflection min",
                         "deflection max"));
        for (const TrafficSection& s : span.sections) {
            line(fmt::format("  {:>12} {:>13} {:>13} {:>13} {:>13} {:>15} {:>15}", number(s.x),
                             shown(s, 0, false), shown(s, 0, true), shown(s, 1, false),
                             shown(s, 1, true), shown(s, 2, false), shown(s, 2, true)));
        }
        line("  Extremes over the whole span, wherever they fall between the sections:");
        appendSpanExtremesText(out, traffic, span, scales, units, at);
    }
}

// Continues an object that the caller has opened: the text starts with a comma, so a member must
// already stand before it, and it ends without closing that object. The outer layout is written by
// hand to keep each support and each section on a line of its own.
void appendTrafficJson(std::string& out, const AnalysisView& analysis) {
    using Json = nlohmann::ordered_json;
    const Traffic& traffic = analysis.file.beam.traffic;
    if (traffic.empty()) {
        return;
    }
    auto extreme = [&traffic](const TrafficExtreme& x) { return placementJson(traffic, x); };
    auto bound = [&](const TrafficBound& b) {
        return Json{{"min", extreme(b.min)}, {"max", extreme(b.max)}};
    };
    auto spanExtreme = [&](const TrafficSpanExtreme& e) {
        // An ordered object keeps the order of insertion, so x comes first and the members of the
        // placement follow it.
        Json j = {{"x", e.x}};
        j.update(extreme(e.extreme));
        return j;
    };
    auto spanBound = [&](const TrafficSpanBound& b) {
        return Json{{"min", spanExtreme(b.min)}, {"max", spanExtreme(b.max)}};
    };
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    out += ",\n  \"traffic\": {\n    \"supports\": [\n";
    for (std::size_t j = 0; j < t.supports.size(); ++j) {
        const Json s = {{"support", j},
                        {"reaction", bound(t.supports[j].reaction)},
                        {"moment", bound(t.supports[j].moment)}};
        // JSON allows no comma after the last element, so it is chosen by position; the sections
        // and the spans below do the same.
        out += "      " + s.dump() + (j + 1 == t.supports.size() ? "\n" : ",\n");
    }
    out += "    ],\n    \"spans\": [\n";
    for (std::size_t k = 0; k < t.spans.size(); ++k) {
        const TrafficSpan& span = t.spans[k];
        const Json extremes = {{"moment", spanBound(span.extremes.moment)},
                               {"shear", spanBound(span.extremes.shear)},
                               {"deflection", spanBound(span.extremes.deflection)}};
        // Doubled braces are the format library's escape for a literal brace. The closing text
        // further down is a plain string and has single ones.
        fmt::format_to(std::back_inserter(out),
                       "      {{\"span\": {},\n       \"extremes\": {},\n       \"sections\": [\n",
                       span.span, extremes.dump());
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

// Starts with a comma because it extends an existing header line. The five names fix the count and
// order of the fields that end every row of appendTrafficCsv.
std::string trafficCsvColumns(const AnalysisView& analysis) {
    return analysis.file.beam.traffic.empty() ? ""
                                              : ",coexisting,model,position,direction,spacings";
}

// Five commas make five empty fields, one for each name in trafficCsvColumns. A column added there
// needs a comma here and in row() below.
std::string trafficCsvEmptyFields(const AnalysisView& analysis) {
    return analysis.file.beam.traffic.empty() ? "" : ",,,,,";
}

void appendTrafficCsv(std::string& out, const AnalysisView& analysis) {
    const BeamFile& file = analysis.file;
    if (file.beam.traffic.empty()) {
        return;
    }
    const TrafficEnvelopes& t = analysis.envelopes.traffic;
    // A value under the traffic alone, factored by a set: times its traffic factor, or for a
    // combination, as the combination takes the traffic's action acting alone (leading, where
    // the combination has a leading rule).
    const std::vector<Action> actions = modelActions(file.beam);
    // The action goes by the file's own name for it, or by the default name when the file gives
    // none; the search below relies on modelActions using the same name.
    const std::string trafficAction =
        file.beam.traffic.action.empty() ? kTrafficAction : file.beam.traffic.action;
    // The position in the list of actions. If the name were not found it would equal the size of
    // the list, and the checked at() in factoredBy would throw for a combination.
    const auto traffic = static_cast<std::size_t>(
        std::find_if(actions.begin(), actions.end(),
                     [&](const Action& a) { return a.name == trafficAction; }) -
        actions.begin());
    auto factoredBy = [&](const FactorSet& set, double value, bool upper) {
        // A set without a traffic factor of its own uses its variable factor: with 1.5 for
        // variable actions, a value of 200 becomes 300.
        if (!set.factors.combination) {
            return set.factors.traffic.value_or(set.factors.variable) * value;
        }
        // Each action has two slots, lower then upper. With three actions and the traffic at index
        // 2, an upper value goes to slot 5 of 0..5. All other slots stay 0, so the combination
        // sees the traffic alone, and only the side that was filled is read back.
        Bound alone;
        alone.actions.assign(2 * actions.size(), 0.0);
        alone.actions.at(2 * traffic + (upper ? 1 : 0)) = value;
        const FactoredBound f = factored(alone, set.factors);
        return upper ? f.upper : f.lower;
    };
    // The attribution columns of the sets (attributionColumns), empty on these rows.
    const std::string noAttribution(attributionColumns(file).size(), ',');
    // A null local abscissa, as for supports, leaves its field empty but keeps its comma, so later
    // columns do not shift. Numbers use the shortest form that reads back to the same double, not
    // the six digits of the text report.
    auto row = [&](const char* record, std::size_t number, double global, const double* local,
                   const char* quantity, const TrafficBound& b) {
        fmt::format_to(std::back_inserter(out), "{},{},{},", record, number, global + 0.0);
        if (local != nullptr) {
            fmt::format_to(std::back_inserter(out), "{}", *local + 0.0);
        }
        fmt::format_to(std::back_inserter(out), ",{},,{},{}", quantity, b.min.value + 0.0,
                       b.max.value + 0.0);
        for (const FactorSet& set : file.factors) {
            fmt::format_to(std::back_inserter(out), ",{},{}",
                           factoredBy(set, b.min.value, false) + 0.0,
                           factoredBy(set, b.max.value, true) + 0.0);
        }
        // The last five fields, from coexisting to spacings, are empty: such a row holds a minimum
        // and a maximum, which may arise from different placements.
        out += noAttribution + ",,,,,\n";
    };
    // A span's extreme under the traffic alone: the minimum in the lower columns or the maximum
    // in the upper ones, then its placement (model index, first axle, direction, spacings
    // separated by spaces; empty where there is none).
    auto extremeRow = [&](std::size_t number, double start, const char* quantity, bool max,
                          const TrafficSpanExtreme& e) {
        const TrafficExtreme& x = e.extreme;
        // The lower and upper fields of one pair of columns, each after its comma.
        auto pair = [&](double value) {
            // The first comma ends the field before the pair. A maximum of 300 gives ",,300" and a
            // minimum of -120 gives ",-120,", so both take up two columns.
            if (max) {
                fmt::format_to(std::back_inserter(out), ",,{}", value + 0.0);
            } else {
                fmt::format_to(std::back_inserter(out), ",{},", value + 0.0);
            }
        };
        fmt::format_to(std::back_inserter(out), "traffic_extreme,{},{},{},{},", number,
                       start + e.x + 0.0, e.x + 0.0, quantity);
        pair(x.value);
        for (const FactorSet& set : file.factors) {
            // The same side is used for the factoring and for the column, so a factored minimum
            // lands in the set's lower field and a maximum in its upper one.
            pair(factoredBy(set, x.value, max));
        }
        out += noAttribution;
        fmt::format_to(std::back_inserter(out), ",{},", x.coexisting + 0.0);
        // The comma for this field is already written, so an extreme without a model leaves it
        // empty. The name goes through csvField because it may hold a comma or a quote.
        if (x.model >= 0) {
            out += csvField(loadModelName(file.beam.traffic, x.model));
        }
        // Both branches write exactly three fields. Spaces between the spacings keep them in a
        // single field that needs no quoting.
        if (x.direction != 0) {
            fmt::format_to(std::back_inserter(out), ",{},{},{}", x.position + 0.0, x.direction,
                           fmt::join(x.spacings, " "));
        } else {
            out += ",,,";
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
        // Spans count from 1 and supports from 0, so span 2 starts at support 1. If that lies at
        // 10, a section at 2.5 in the span has the global abscissa 12.5.
        const double start = analysis.supportPositions[number - 1];
        for (const TrafficSection& s : span.sections) {
            row("traffic_section", number, start + s.x, &s.x, "moment", s.moment);
            row("traffic_section", number, start + s.x, &s.x, "shear", s.shear);
            row("traffic_section", number, start + s.x, &s.x, "deflection", s.deflection);
        }
        for (int q = 0; q < 3; ++q) {
            const TrafficSpanBound& b = boundOf(span.extremes, q);
            extremeRow(number, start, kQuantityNames[q], false, b.min);
            extremeRow(number, start, kQuantityNames[q], true, b.max);
        }
    }
}

// Works from counts and name lengths only. The widest vehicle and the longest name are assumed for
// every placement, which keeps the estimate on the high side when models differ.
std::size_t trafficReportSizeEstimate(const BeamFile& file, ReportFormat format) {
    const Traffic& traffic = file.beam.traffic;
    if (traffic.empty()) {
        return 0;
    }
    // Per placement: its numbers, the spacings of the longest vehicle among them, and in text
    // the longest model name.
    std::size_t spacings = 0;
    std::size_t name = 16;
    for (const LoadModel& m : traffic.models) {
        name = std::max(name, m.name.size());
        if (m.vehicle) {
            spacings = std::max(spacings, m.vehicle->spacings.size());
        }
    }
    constexpr std::size_t kNumber = 24;
    const std::size_t sets = file.factors.size();
    const std::size_t spans = file.beam.spans.size();
    // Dividing a span into n parts gives n + 1 sections; a negative count is taken as 0 and still
    // gives one section per span.
    const std::size_t sections = spans * static_cast<std::size_t>(std::max(file.sections, 0) + 1);
    // With four spacings this is 6 * 24 + 90 + 4 * 26 = 338 bytes.
    const std::size_t placement = 6 * kNumber + 90 + spacings * (kNumber + 2);
    std::size_t size = 4096 + traffic.models.size() * (2 * name + 24 * kNumber);
    switch (format) {
        case ReportFormat::text:
            // One line per support and per section, and six extremes per span (three quantities,
            // two sides), the lines that spell out a placement and a model name.
            size += (spans + 1) * 80 + sections * 110 + 6 * spans * (placement + name + 60);
            break;
        case ReportFormat::json:
            // A support holds four placements (reaction and moment, minimum and maximum) and a
            // section six, since JSON gives a placement with every value.
            size += (spans + 1) * 4 * placement + sections * 6 * placement +
                    6 * spans * (placement + kNumber + 8);
            break;
        case ReportFormat::csv:
            // A support takes two rows and a section three, each with two values per set. The six
            // extreme rows of a span fill only one side of each pair, hence one value per set.
            size += ((spans + 1) * 2 + sections * 3) * (50 + 3 * kNumber + 2 * sets * kNumber) +
                    6 * spans * (60 + 3 * kNumber + sets * kNumber + placement);
            break;
    }
    return size;
}

}  // namespace kelvo::reports

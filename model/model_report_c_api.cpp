// The reports of the model's C interface: the library's report writer (reports/) over a handle.
#include <string>
#include <vector>

#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"
#include "model/model_handle.h"
#include "reports/influence_report.h"
#include "reports/report.h"
#include "reports/traffic_report.h"

namespace {

// Writes texts for C callers from a live handle: the report of its analysis, the name of one load
// model and the report of one influence line. The exported functions hand their work to
// textOnHandle as a lambda, which reads the HandleView and returns the whole text; the buffer, the
// lock and the stored status are handled there. Arguments that need checking are checked inside
// the lambda, because refuseCall belongs to a call in progress. Since refuseCall does not return,
// code after a refusal can rely on the check, and formatOf needs no return after its switch.
kelvo::reports::ReportFormat formatOf(int format) {
    switch (format) {
        case KELVO_REPORT_TEXT:
            return kelvo::reports::ReportFormat::text;
        case KELVO_REPORT_JSON:
            return kelvo::reports::ReportFormat::json;
        case KELVO_REPORT_CSV:
            return kelvo::reports::ReportFormat::csv;
        default:
            kelvo::capi::refuseCall(KELVO_ARGUMENT_ERROR, "format",
                                    std::to_string(format) + " is not a format of a report (" +
                                        std::to_string(KELVO_REPORT_TEXT) + " to " +
                                        std::to_string(KELVO_REPORT_CSV) + ")");
    }
}

}  // namespace

extern "C" {

// Passing true for needsResults is what makes view.results safe to dereference below: a handle not
// yet analysed is refused before the lambda runs.
int KELVO_MODEL_CALL kelvo_report(KelvoModel* model, int format, char* buffer, int capacity) {
    // The report depends on the format alone: the second call of a caller that measured it first
    // writes the text kept by the first.
    return kelvo::capi::textOnHandle(
        model, "kelvo_report " + std::to_string(format), true, buffer, capacity,
        [&](const kelvo::capi::HandleView& view) {
            const kelvo::reports::ReportFormat f = formatOf(format);
            try {
                // The size is checked before the report is written, so a report over the limit is
                // refused without building its text. The limit's exception is turned into a stored
                // status here, with the limit's own message as the rule.
                kelvo::reports::checkReportSize(view.file, f);
            } catch (const kelvo::reports::ReportLimitError& error) {
                kelvo::capi::refuseCall(KELVO_INPUT_ERROR, "report", error.what());
            }
            // The handle's results, read where they are.
            const kelvo::reports::AnalysisView analysis(
                view.file, view.results->envelopes, view.results->extremes, view.supportPositions);
            return kelvo::reports::report(analysis, f);
        });
}

// The empty key keeps nothing, so a caller that measures first has the name looked up again by its
// second call; the call also drops a report kept by kelvo_report. No analysis is needed, and
// view.results is not read because it may be null here.
int KELVO_MODEL_CALL kelvo_load_model_name(KelvoModel* model,
                                           int loadModel,
                                           char* buffer,
                                           int capacity) {
    return kelvo::capi::textOnHandle(
        model, "", false, buffer, capacity, [&](const kelvo::capi::HandleView& view) {
            const kelvo::Traffic& traffic = view.file.beam.traffic;
            const int models = static_cast<int>(traffic.models.size());
            // Indices count from 0: with three models 0 to 2 pass, and 3 is refused as outside "0
            // to 2". A beam without models refuses any index and has its own message, since the
            // range would read "0 to -1".
            if (loadModel < 0 || loadModel >= models) {
                kelvo::capi::refuseCall(
                    KELVO_ARGUMENT_ERROR, "loadModel",
                    models == 0 ? "the beam has no load models"
                                : "the beam has no load model " + std::to_string(loadModel) +
                                      " (its models are 0 to " + std::to_string(models - 1) + ")");
            }
            return kelvo::reports::loadModelName(traffic, loadModel);
        });
}

// Works on the model and not on stored results, so it runs before any analysis. Nothing is kept
// under the empty key: measuring and then writing computes the line twice. The value, the format,
// the count and the pointer are checked in that order, and the first that fails is the one
// reported.
int KELVO_MODEL_CALL kelvo_influence_report(KelvoModel* model,
                                            int quantity,
                                            int location,
                                            double x,
                                            const double* positions,
                                            int count,
                                            int format,
                                            char* buffer,
                                            int capacity) {
    return kelvo::capi::textOnHandle(
        model, "", false, buffer, capacity, [&](const kelvo::capi::HandleView& view) {
            const kelvo::ValueAt value = kelvo::capi::influenceValueOf(quantity, location, x);
            const kelvo::reports::ReportFormat f = formatOf(format);
            if (count < 0) {
                kelvo::capi::refuseCall(KELVO_ARGUMENT_ERROR, "count",
                                        std::to_string(count) + " is negative");
            }
            // Null is refused even when count is 0. An empty list behind a valid pointer is
            // accepted, and the listing then still holds the value's own section if it has one.
            if (positions == nullptr) {
                kelvo::capi::refuseCall(KELVO_ARGUMENT_ERROR, "positions", "null");
            }
            kelvo::reports::InfluenceLine line{
                view.file, kelvo::reports::describeValue(value), value,
                {},        !view.file.beam.traffic.empty(),      {}};
            // Copied only after both checks, because the pointer range is valid only for a
            // non-null array and a count that is not negative.
            const std::vector<double> where(positions, positions + count);
            // The traffic's placements first, as the command takes them: they check the value's
            // location before the listing places its section.
            kelvo::capi::onHandleModel(view, [&](const kelvo::Model& beam) {
                line.extremes = beam.trafficExtremes(value);
                line.points = beam.influenceListing(value, where);
            });
            return kelvo::reports::influenceReport(line, f);
        });
}

}  // extern "C"

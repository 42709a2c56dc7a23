// The handle of the model's C interface as its other source files reach it: calls that write
// text run as every call of the interface runs (checked buffer, the handle's lock, refusals stored
// in the handle, nothing thrown across the interface).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "kelvo/kelvo.hpp"
#include "kelvo/kelvo_model.h"

namespace kelvo::capi {

// What a call reads of a handle whose beam was taken.
struct HandleView {
    const KelvoModel& handle;
    const beamfile::BeamFile& file;
    const Model& model;
    const Results* results;  // null unless the call needs them (then never null)
    const std::vector<double>& supportPositions;  // supports 0..n along the beam
};

using TextCall = std::function<std::string(const HandleView&)>;

// Runs `text` on a live, finished handle and writes what it returns into buffer as the header's
// Text rule says (capacity bytes; buffer may be null when capacity is 0). With needsResults a
// handle not yet analysed is KELVO_NOT_ANALYSED. A text that the buffer cannot hold whole is kept
// in the handle under `key` (a call and its arguments; "" keeps nothing), and the next text call
// with the same key writes it without `text`; any other text call drops it. Returns the text's
// length, or -1 when refused (the handle's status says why).
int textOnHandle(KelvoModel* model,
                 const std::string& key,
                 bool needsResults,
                 char* buffer,
                 int capacity,
                 const TextCall& text);

// Refuses the call in progress (inside a TextCall): the status, the argument or field named and
// the rule it breaks.
[[noreturn]] void refuseCall(int status, std::string item, std::string rule);

// The value of an influence line that the kelvo_influence_ calls' arguments name (quantity,
// location, x), refused as they refuse it.
ValueAt influenceValueOf(int quantity, int location, double x);

// Runs `call` on the handle's model, the model's refusals of a value or a position named as the
// kelvo_influence_ calls name them ("location", "x", "positions[i]").
void onHandleModel(const HandleView& view, const std::function<void(const Model&)>& call);

}  // namespace kelvo::capi

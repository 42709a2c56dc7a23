// The `traffic` field of beam files: load models (a vehicle, a lane load or both), the default
// search step of spacing ranges and the loaded stretch.
//
//   "traffic": {
//     "action": "traffic",
//     "step": 0.1,
//     "stretch": {"from": 6.0, "to": 20.0},
//     "models": [
//       {"name": "design truck with lane",
//        "vehicle": {"name": "design truck", "axles": [35, 145, 145],
//                    "spacings": [4.3, {"min": 4.3, "max": 9.0, "step": 0.1}]},
//        "lane": 9.3}
//     ]
//   }
//
// A spacing is a number (fixed) or a range {"min", "max", "step"?}; every field but "models" may
// be left out ("action": the variable action the traffic belongs to, "traffic" when absent). The
// rules of the values themselves (signs, ranges, the stretch on the beam) are the model's, checked
// with the beam.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "kelvo/kelvo.hpp"

namespace kelvo::beamfile {

// The traffic of a beam file's "traffic" value; InputError naming the field ("traffic.models[0]
// .vehicle.axles[1]") for a value of the wrong type, a missing or an unknown field.
Traffic readTraffic(const nlohmann::ordered_json& value);

// The rule of a traffic given (a beam file's "traffic" field, or the builder's traffic): it holds
// at least one load model, since a traffic of none would be ignored (InputError
// "traffic.models"). Beams without traffic leave the field out.
void checkModelCount(const Traffic& traffic);

// One load model as beam files and the bundled vehicles of examples/vehicles write it.
LoadModel readLoadModel(const nlohmann::ordered_json& value, const std::string& path);

// The traffic as the beam file writes it (what readTraffic reads back).
nlohmann::ordered_json trafficJson(const Traffic& traffic);

}  // namespace kelvo::beamfile

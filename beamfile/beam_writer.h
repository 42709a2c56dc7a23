// The beam-file writer: a BeamFile as the JSON text of a beam file that the reader takes back to
// the same BeamFile.
#pragma once

#include <string>

#include "beamfile/beam_file.h"

namespace kelvo::beamfile {

// Every field written out, defaults included (units and supports only when the file has them),
// in the order of the format: one span, support, load or set of factors a line, ended by a
// newline. Numbers are the shortest decimal text that reads back as the same double (-0 as
// -0.0). Throws InputError naming the field for what no beam file can hold: a number that is not
// finite, text that is not UTF-8.
std::string beamFileText(const BeamFile& file);

// The name that a beam file gives a plastic-hinge mode: "none", "redistribution", "capacity".
const char* hingeModeName(HingeMode mode);

}  // namespace kelvo::beamfile

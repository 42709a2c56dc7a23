// The beam-file writer: a BeamFile as the JSON text of a beam file that the reader takes back to
// the same BeamFile.
#pragma once

#include <string>

#include "beamfile/beam_file.h"

namespace kelvo::beamfile {

// Every field written out, defaults included (units, supports, actions, combinations and
// envelopes only when the file has them), in the order of the format: one span, support,
// action, load, set of factors, combination or envelope a line, ended by a newline. Of
// BeamFile::factors, the sets of partial factors only (partialFactorSets()); the combinations
// and envelopes as the file gives them (BeamFile::combinations, BeamFile::envelopes). Numbers are
// the shortest decimal text that reads back as the same double (-0 as -0.0). Throws InputError
// naming the field for what no beam file can hold: a number that is not finite, text that is not
// UTF-8.
std::string beamFileText(const BeamFile& file);

// The name that a beam file gives a plastic-hinge mode: "none", "redistribution", "capacity".
const char* hingeModeName(HingeMode mode);

}  // namespace kelvo::beamfile

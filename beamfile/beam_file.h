// Beam files: the JSON description of a beam, its loads, its plastic-hinge setting, the sections
// of its span results and its sets of partial factors, read into the C++ interface's types. The
// format's constants and the reader's limits are in format.h, the writer in beam_writer.h, the
// format itself in beam.schema.json.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "beamfile/format.h"
#include "kelvo/kelvo.hpp"

namespace kelvo::beamfile {

struct Units {
    std::string length;
    std::string force;
};

// A named set of factors of the results: a set of partial factors of the file's "factors", a
// combination of its "combinations" or an envelope of its "envelopes", each compiled against
// the beam's actions (PartialFactors::combination) where it is a combination.
struct FactorSet {
    std::string name;
    PartialFactors factors;
};

struct BeamFile {
    std::string title;
    Units units;
    Beam beam;
    Hinges hinges;
    int sections = kDefaultSections;
    // Every set of factors the results give, in this order: the sets of "factors" (in the order
    // of the file), then the combinations, then the envelopes of combinations, each compiled.
    std::vector<FactorSet> factors;
    // The combinations and envelopes as the file gives them (what the writer writes).
    std::vector<Combination> combinations;
    std::vector<CombinationEnvelope> envelopes;

    // How many of `factors` are the file's sets of partial factors (0 for a file whose sets are
    // not compiled and that holds fewer than its combinations and envelopes).
    [[nodiscard]] std::size_t partialFactorSets() const noexcept {
        const std::size_t compiled = combinations.size() + envelopes.size();
        return factors.size() > compiled ? factors.size() - compiled : 0;
    }
};

// The same file field by field, the compiled combinations of its sets of factors included;
// numbers are the same doubles (0 and -0 differ).
bool operator==(const BeamFile& a, const BeamFile& b);

// A file that cannot be read, does not parse or breaks a rule. what() is one line that starts
// with the file's name: "deck.json:3:14: ..." for a syntax error, "deck.json: loads[3].position:
// ..." for a broken rule. source() is the part before the item: the file's name, with line and
// column for a syntax error (empty when the file cannot be opened); item() the field ("" for
// the file as a whole) and rule() what it breaks. Whatever the message quotes of the file is
// escaped and shortened: it holds no control characters and no bytes that are not UTF-8.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& source, const std::string& item, const std::string& rule);

    [[nodiscard]] const std::string& source() const noexcept {
        return source_;
    }
    [[nodiscard]] const std::string& item() const noexcept {
        return item_;
    }
    [[nodiscard]] const std::string& rule() const noexcept {
        return rule_;
    }

private:
    std::string source_;
    std::string item_;
    std::string rule_;
};

// Parses and checks the text of a beam file (every rule of the format and of the C++ interface,
// and the limits of format.h, before anything is computed); name is used in the messages.
BeamFile parseBeamFile(std::string_view text, const std::string& name);

// A file that passed every rule, with the model that its checks made of its beam (ready for
// its analyses).
struct CheckedFile {
    BeamFile file;
    Model model;
};

// parseBeamFile, keeping the model of the checks.
CheckedFile readCheckedFile(std::string_view text, const std::string& name);

// A beam file given field by field instead of as text (the model's builder, kelvo_builder_*),
// before its checks: the file's values, with each load's span as given (kAllSpans for "all", so
// that a span 0 is refused as the reader refuses it) and whether it gives a group (which must
// then have a name; an empty group is no group otherwise), and whether it gives a traffic (which
// must then have a load model, as the reader's "traffic" field must). file.factors holds the sets
// of "factors" only, file.combinations and file.envelopes the combinations and envelopes as the
// file gives them (parseCombination, parseEnvelope), file.beam.actions the actions, each load
// its action (its category given), the traffic its action; checkFields compiles the sets.
struct BeamFields {
    BeamFile file;
    std::vector<int> loadSpans;
    std::vector<bool> loadGrouped;
    bool traffic = false;
};

// The span field "all" of a load in BeamFields::loadSpans.
inline constexpr int kAllSpans = -1;

// Checks a beam file given field by field with every rule that parseBeamFile applies to the
// same values, the document's rules on strings and names included, in the order in which the
// reader meets them in the writer's text, so that it refuses what parseBeamFile refuses of that
// text with the same FileError; returns the file as parseBeamFile would read it, with the model
// of its checks: BeamFile::factors the sets of "factors", then the combinations and the
// envelopes, each compiled against the beam's actions as the reader compiles them.
CheckedFile checkFields(BeamFields fields, const std::string& name);

// One combination of a beam file's "combinations" (or one envelope of its "envelopes") given as
// the JSON text of that item alone, read with the reader's rules on it: its fields, their types,
// one form of the variable part, the names of psi. What depends on the beam (its actions, the
// factors' values, the names of the other combinations) is checked by checkFields with the rest
// of the file. item: the field the messages name, "combinations[2]"; name: the file's, as in
// the messages of checkFields. Throws FileError.
Combination parseCombination(std::string_view json,
                             const std::string& item,
                             const std::string& name = "");
CombinationEnvelope parseEnvelope(std::string_view json,
                                  const std::string& item,
                                  const std::string& name = "");

// Reads and parses a file.
BeamFile readBeamFile(const std::string& path);

// The end restraint as the file writes it: "fixed", "pinned" or the flexibility.
std::string endName(double flexibility);

}  // namespace kelvo::beamfile

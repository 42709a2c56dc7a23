// Fuzz target of the command's drawings: an optional first line "PLACEMENT VALUE" (a traffic
// placement for the diagrams and a value whose influence line is drawn, either may be "-"), then
// a beam file; an input that starts with "{" is a beam file alone. A beam the reader accepts is
// drawn as SVG, with the placement when it parses and the beam can give it, again with the
// factored bounds of its last set of factors, and its influence line when the value parses and
// exists. In every drawing each label lies inside the picture,
// meets no other label and no mark (an arrow, a lane load's strip), and writes no number with an
// exponent; a crash, a sanitizer report, a broken rule or an exception of another kind than the
// refusals named here is a finding.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "beamfile/beam_file.h"
#include "programs/diagram.h"
#include "programs/influence_drawing.h"

// fontconfig keeps its configuration and font caches for the life of the process (cairo loads it
// to draw text); they are not leaks of the drawings.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

bool meet(const kelvo::cli::Box& a, const kelvo::cli::Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool hasExponent(const std::string& s) {
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const char after = s[i + 1];
        if (std::isdigit(static_cast<unsigned char>(s[i - 1])) != 0 &&
            (s[i] == 'e' || s[i] == 'E') &&
            (after == '+' || after == '-' ||
             std::isdigit(static_cast<unsigned char>(after)) != 0)) {
            return true;
        }
    }
    return false;
}

void check(const kelvo::cli::Drawing& d) {
    const kelvo::cli::Box page{0.0, 0.0, static_cast<double>(d.width),
                               static_cast<double>(d.height)};
    for (std::size_t i = 0; i < d.labels.size(); ++i) {
        const kelvo::cli::PlacedLabel& a = d.labels[i];
        bool broken = !a.box.inside(page) || hasExponent(a.text);
        for (const kelvo::cli::Box& mark : d.marks) {
            broken = broken || meet(a.box, mark);
        }
        for (std::size_t j = i + 1; j < d.labels.size(); ++j) {
            broken = broken || meet(a.box, d.labels[j].box);
        }
        if (broken) {
            std::fprintf(stderr,
                         "label \"%s\" leaves the picture, meets another or a mark, or "
                         "has an exponent\n",
                         a.text.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string placement = "-";
    std::string value = "-";
    if (!text.empty() && text.front() != '{') {
        const std::size_t end = text.find('\n');
        const std::string header(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t space = header.find(' ');
        placement = header.substr(0, space);
        value = space == std::string::npos ? "-" : header.substr(space + 1);
    }
    kelvo::beamfile::BeamFile file;
    try {
        file = kelvo::beamfile::parseBeamFile(text, "input.json");
    } catch (const kelvo::beamfile::FileError&) {
        return 0;
    }
    // A vehicle whose spacings range is searched over its arrangements at every station; such
    // traffic is left to fuzz_beam_file, so that an input stays within the time limit here.
    for (const kelvo::LoadModel& model : file.beam.traffic.models) {
        for (const kelvo::AxleSpacing& s :
             model.vehicle ? model.vehicle->spacings : std::vector<kelvo::AxleSpacing>{}) {
            if (s.max > s.min) {
                return 0;
            }
        }
    }
    kelvo::cli::Analysis analysis;
    try {
        analysis = kelvo::cli::analyse(file);
    } catch (const kelvo::InputError&) {
        return 0;  // results beyond the range of a double
    }
    kelvo::cli::DiagramOptions options;
    if (placement != "-") {
        try {
            options.placement = kelvo::cli::parsePlacement(placement);
            kelvo::cli::checkPlacement(file, *options.placement);
        } catch (const kelvo::cli::PlacementSyntaxError&) {
            options.placement.reset();
        } catch (const kelvo::cli::PlacementError&) {
            options.placement.reset();
        }
    }
    check(kelvo::cli::diagram(analysis, kelvo::cli::DrawingFormat::svg, options));
    // The factored bounds of the last set of factors (an envelope of combinations, where the
    // file has one), found by its name, with their leading actions in the labels.
    if (!file.factors.empty()) {
        options.factors = kelvo::cli::factorSetIndex(file, file.factors.back().name);
        check(kelvo::cli::diagram(analysis, kelvo::cli::DrawingFormat::svg, options));
    }
    if (value != "-") {
        // Positions every 1/2000 of the beam: the default step (a 200th of the shortest span)
        // lists millions on a long beam with a very short span, and the drawing's labels do not
        // depend on it.
        double total = 0.0;
        for (const kelvo::Span& span : file.beam.spans) {
            total += span.length;
        }
        kelvo::cli::InfluenceLine line;
        try {
            line = kelvo::cli::influenceLine(file, value, total / 2000);
        } catch (const kelvo::cli::ValueSyntaxError&) {
            return 0;
        } catch (const kelvo::InputError&) {
            return 0;  // no such value on the beam, or too many positions
        }
        check(kelvo::cli::influenceDrawing(line, kelvo::cli::DrawingFormat::svg));
    }
    return 0;
}

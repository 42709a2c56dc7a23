// kelvo: analyses a beam file and prints its report (text, JSON or CSV), and draws its diagrams.
// Exit status: 0 done, 1 the input or an output was refused (one line on standard error, no
// output changed), 2 a usage error (one line on standard error).
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "beamfile/beam_file.h"
#include "diagram.h"
#include "influence.h"
#include "output_files.h"
#include "progress.h"
#include "report.h"

namespace {

// A run that fails ends in one of these two. The handlers in run that only print fall through to
// kInputError, while kUsageError comes from usageError alone, so a new error type needs its own
// handler in run only if it is a mistake on the command line.
constexpr int kInputError = 1;
constexpr int kUsageError = 2;

// Both commands fill the same fields for BEAM, the format and the three outputs, so one set of
// defaults serves either. An empty svg or png means that drawing is not wanted.
struct Options {
    std::string beamFile;
    std::string format = "text";
    std::string output = kelvo::cli::kStandardOutput;
    std::string svg;
    std::string png;
    std::string placement;  // analyse: the traffic extreme whose placement the diagrams draw
    std::string factors;    // analyse: the set of factors whose bounds the diagrams draw
    // Kept apart from the string so that --factors "" is looked up as a name rather than taken for
    // an absent option.
    bool factorsGiven = false;
    std::string value;  // influence: the value named
    double step = 0.0;  // influence: the step of the positions, 0 for the default
    bool stepGiven = false;
};

// The outputs of a run, checked before any work: the diagrams, then the report.
std::vector<kelvo::cli::OutputTarget> plannedOutputs(const Options& options) {
    using namespace kelvo::cli;
    // The order of the requests is a contract: writeOutputs pairs targets and contents by index,
    // and both commands push their bytes as SVG, PNG, report. With --png alone, the PNG is target
    // 0 and the report target 1.
    std::vector<OutputRequest> requests;
    if (!options.svg.empty()) {
        requests.push_back({"--svg", options.svg});
    }
    if (!options.png.empty()) {
        requests.push_back({"--png", options.png});
    }
    requests.push_back({"--output", options.output});
    return planOutputs(requests, options.beamFile);
}

// Outputs and step are checked before the beam file is read, and every result is built in memory
// before the first write. Errors travel as exceptions to run, which picks the exit status.
int influence(const Options& options) {
    using namespace kelvo::cli;
    const std::vector<OutputTarget> targets = plannedOutputs(options);
    if (options.stepGiven) {
        checkStep(options.step);  // a given 0 is refused, not taken for the default
    }
    const BeamFile file = readBeamFile(options.beamFile);
    const InfluenceLine line = influenceLine(file, options.value, options.step);
    // Each push must stand under the same condition and in the same order as in plannedOutputs, or
    // a drawing would land in the report's file.
    std::vector<std::string> bytes;
    if (!options.svg.empty()) {
        bytes.push_back(influenceSvg(line));
    }
    if (!options.png.empty()) {
        bytes.push_back(influencePng(line));
    }
    // The option check admits only text, json and csv, so the last branch means text. A format
    // added there but not here would silently come out as text.
    bytes.push_back(options.format == "json"  ? influenceJson(line)
                    : options.format == "csv" ? influenceCsv(line)
                                              : influenceText(line));
    writeOutputs(targets, bytes);
    return 0;
}

// The checks are ordered by what they need: first the command line alone, then the beam file, then
// the size of the report, and only after these the analysis and the drawings.
int analyse(const Options& options) {
    using namespace kelvo::cli;
    // Every output is checked before any work, so that a refused run costs nothing and changes
    // nothing.
    const std::vector<OutputTarget> targets = plannedOutputs(options);
    DiagramOptions diagrams;
    // Only the syntax can be judged before the beam is known. A malformed placement therefore ends
    // with status 2 even when the beam file does not exist.
    if (!options.placement.empty()) {
        diagrams.placement = parsePlacement(options.placement);
    }

    // True only when standard error is a terminal, so false when it is redirected to a file or a
    // pipe.
    Progress progress(isatty(STDERR_FILENO) == 1);
    progress.stage("reading " + options.beamFile);
    const BeamFile file = readBeamFile(options.beamFile);
    // This second check needs the beam as read; a PlacementError is reported against the beam file
    // with status 1, not as a usage error.
    if (diagrams.placement) {
        checkPlacement(file, *diagrams.placement);
    }
    if (options.factorsGiven) {
        diagrams.factors = factorSetIndex(file, options.factors);
    }
    const ReportFormat format = options.format == "json"  ? ReportFormat::json
                                : options.format == "csv" ? ReportFormat::csv
                                                          : ReportFormat::text;
    // Placed before the analysis and the drawings, so a report that is refused here costs neither.
    checkReportSize(file, format);
    progress.stage(fmt::format("analysing {} span{}, {} load{}, {} intervals per span",
                               file.beam.spans.size(), file.beam.spans.size() == 1 ? "" : "s",
                               file.beam.loads.size(), file.beam.loads.size() == 1 ? "" : "s",
                               file.sections));
    // Qualified to reach the function of kelvo::cli that takes a beam file, not the one being
    // defined here, which takes Options.
    const Analysis analysis = kelvo::cli::analyse(file);
    std::vector<std::string> bytes;
    if (!options.svg.empty()) {
        progress.stage("drawing the SVG diagrams");
        bytes.push_back(diagramSvg(analysis, diagrams));
    }
    if (!options.png.empty()) {
        progress.stage("drawing the PNG diagrams");
        bytes.push_back(diagramPng(analysis, diagrams));
    }
    progress.stage("writing the " + options.format + " report");
    bytes.push_back(report(analysis, format));
    // Progress ends before anything is written, because the report may go to the same terminal.
    progress.finish();
    writeOutputs(targets, bytes);
    return 0;
}

// Where the documentation and the examples are: beside the installed command, or in the sources.
std::string documentation() {
    // With an error code the filesystem calls report failure instead of throwing, so an unreadable
    // link or an absent folder just leads to the fallback text below.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two steps up from the executable: /usr/local/bin/kelvo gives /usr/local, hence
        // /usr/local/share/doc/kelvo.
        const std::filesystem::path doc = exe.parent_path().parent_path() / "share/doc/kelvo";
        if (std::filesystem::is_directory(doc, error)) {
            return doc.lexically_normal().string() +
                   " (the command, the beam-file format, examples/)";
        }
    }
    return "docs/command.md, README.md and examples/ of the Kelvo sources";
}

// Runs three times in every run, once for each footer, even when no help is asked for. The
// statuses in the text must stay in step with the constants above.
std::string about() {
    return "A beam file is a JSON object that describes one continuous beam: its spans (length, E, "
           "I),\n"
           "  supports, end restraints, loads, plastic hinges, sections and partial factors.\n"
           "Units: any consistent set, e.g. m and kN (E in kN/m², I in m⁴); the file's \"units\" "
           "names them.\n"
           "Signs: loads, settlements and deflections positive downward, couples clockwise, "
           "moments sagging, reactions upward.\n"
           "Formats: text (to read), json (the beam as read and every result), csv (one row per "
           "value); --svg, --png: diagrams.\n"
           "Exit status: 0 done, 1 the beam file or an output refused (one line on standard "
           "error, no output changed), 2 usage.\n"
           "Documentation and examples: " +
           documentation() + "\n";
}

// A usage error as one line: "kelvo: what; see kelvo [analyse] --help".
int usageError(const std::string& what, const std::string& help) {
    std::string line = what;
    // CLI11 starts its messages with a capital ("A subcommand is required"); a name stays as it
    // is ("BEAM is required").
    if (line.size() > 1 && std::isupper(static_cast<unsigned char>(line[0])) != 0 &&
        std::islower(static_cast<unsigned char>(line[1])) != 0) {
        line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    }
    // Line breaks become spaces to keep the promise of one line, and the loop after it drops those
    // left at the end: "a\nb\n" becomes "a b".
    for (char& c : line) {
        c = c == '\n' ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    std::fprintf(stderr, "kelvo: %s (see %s)\n", line.c_str(), help.c_str());
    return kUsageError;
}

// Help and version go to standard output, which may fail like any output.
int flushedOut() {
    // Buffered text can fail as late as the flush; without it a full disk would go unnoticed and
    // the status would be 0.
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "kelvo: cannot write standard output\n");
        return kInputError;
    }
    return 0;
}

int run(int argc, char** argv) {
    // A reader that goes away (kelvo ... | head) is a failed output like any other: the write
    // reports it, the temporaries are removed and no output is renamed into place.
    std::signal(SIGPIPE, SIG_IGN);
    // Must precede every opening of a file, and also plannedOutputs, which refuses "-" when this
    // call has found standard output closed.
    kelvo::cli::reserveStandardDescriptors();
    CLI::App app{"kelvo: analysis of continuous beams described in JSON beam files", "kelvo"};
    app.set_version_flag("--version", "kelvo 1.0.0");
    // Exactly one command is required, which is why the code after parsing may take "not
    // influence" to mean analyse.
    app.require_subcommand(1);
    app.footer(about());
    // The options added below hold references to these fields and parsing writes through them, so
    // the struct must outlive the call to parse.
    Options options;
    CLI::App* analyseCommand = app.add_subcommand(
        "analyse", "Analyse a beam file: print its report, draw its diagrams (alias: analyze)");
    analyseCommand->alias("analyze");
    analyseCommand->footer(about());
    analyseCommand->add_option("BEAM", options.beamFile, "the beam file (JSON)")->required();
    analyseCommand->add_option("--format,-f", options.format, "report format")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    analyseCommand->add_option("--output,-o", options.output,
                               "write the report to FILE (default, or -: standard output)");
    analyseCommand->add_option("--svg", options.svg,
                               "draw the diagrams into an SVG file (-: standard output)");
    analyseCommand->add_option("--png", options.png,
                               "draw the diagrams into a PNG file (-: standard output)");
    analyseCommand->add_option("--traffic-placement", options.placement,
                               "draw where the traffic stands for one extreme\n"
                               "(max-moment:SPAN, min-support-moment:SUPPORT, ...)");
    analyseCommand->add_option("--factors", options.factors,
                               "draw the factored bounds of the set of partial factors,\n"
                               "combination or envelope NAME of the beam file");
    CLI::App* influenceCommand = app.add_subcommand(
        "influence", "Influence line of one value, with the placements of the beam's traffic");
    influenceCommand->footer(about());
    influenceCommand->add_option("BEAM", options.beamFile, "the beam file (JSON)")->required();
    // Taken as plain text here; a malformed value surfaces later as ValueSyntaxError, which run
    // still turns into a usage error.
    influenceCommand
        ->add_option("VALUE", options.value,
                     "reaction:SUPPORT, support-moment:SUPPORT, or moment-left, moment-right, "
                     "shear-left, shear-right, deflection:SPAN@X")
        ->required();
    influenceCommand->add_option("--step", options.step,
                                 "positions every STEP (default: the shortest span / 200)");
    influenceCommand->add_option("--format,-f", options.format, "report format")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    influenceCommand->add_option("--output,-o", options.output,
                                 "write the line to FILE (default, or -: standard output)");
    influenceCommand->add_option("--svg", options.svg,
                                 "draw the line into an SVG file (-: standard output)");
    influenceCommand->add_option("--png", options.png,
                                 "draw the line into a PNG file (-: standard output)");
    // Before the command, only --help and --version; the first other word names the command.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Catches "kelvo --format json analyse": the first word is refused with a hint about the
        // order. A lone "-" is refused here too.
        if (!word.empty() && word[0] == '-' && word != "-h" && word != "--help" &&
            word != "--version") {
            return usageError(word + " is not an option of kelvo; options of the command follow it",
                              "kelvo --help");
        }
        if (word.empty() || word[0] != '-') {
            // The names, alias included, must match the subcommands added above; a new command
            // missing here would be refused before CLI11 sees it.
            if (word != "analyse" && word != "analyze" && word != "influence") {
                return usageError(
                    "'" + word + "' is not a kelvo command; the commands are analyse and influence",
                    "kelvo --help");
            }
            break;
        }
    }
    try {
        // CLI11 reports help and version by throwing Success, which derives from ParseError. Its
        // handler must stay first, or --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        app.exit(success);
        return flushedOut();
    } catch (const CLI::ParseError& error) {
        if (influenceCommand->parsed()) {
            return usageError(error.what(), "kelvo influence --help");
        }
        if (!analyseCommand->parsed()) {
            return usageError("no command given: kelvo analyse BEAM analyses a beam file",
                              "kelvo --help");
        }
        return usageError(error.what(), "kelvo analyse --help");
    }
    CLI::App* command = influenceCommand->parsed() ? influenceCommand : analyseCommand;
    // The count tells "--step 0" from no --step at all, since both leave the value at 0.
    options.stepGiven = influenceCommand->count("--step") > 0;
    const std::string help =
        influenceCommand->parsed() ? "kelvo influence --help" : "kelvo analyse --help";
    // An empty name would otherwise pass for an option not given, and --svg "" would quietly draw
    // nothing.
    for (const auto& [option, path] :
         {std::pair{"--output", options.output}, {"--svg", options.svg}, {"--png", options.png}}) {
        if (path.empty() && command->count(option) > 0) {
            return usageError(std::string(option) + ": the file name is empty", help);
        }
    }
    if (!options.placement.empty() && options.svg.empty() && options.png.empty()) {
        return usageError("--traffic-placement draws on the diagrams: give --svg or --png too",
                          help);
    }
    // Stays false for the influence command, because the count is taken on analyse, which was not
    // parsed.
    options.factorsGiven = analyseCommand->count("--factors") > 0;
    if (options.factorsGiven && options.svg.empty() && options.png.empty()) {
        return usageError("--factors draws on the diagrams: give --svg or --png too", help);
    }
    // Syntax errors return status 2 at once; the other handlers print and fall through to status
    // 1. Messages about the beam's content get the file name in front, and std::exception comes
    // last because it would catch the types derived from it.
    try {
        return influenceCommand->parsed() ? influence(options) : analyse(options);
    } catch (const kelvo::cli::ValueSyntaxError& error) {
        return usageError(error.what(), help);
    } catch (const kelvo::cli::PlacementSyntaxError& error) {
        return usageError(error.what(), help);
    } catch (const kelvo::cli::PlacementError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::FactorSetError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::FileError& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    } catch (const kelvo::InputError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::ReportLimitError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::OutputError& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    }
    return kInputError;
}

}  // namespace

// An exception leaving main would end the process through std::terminate, without the single error
// line and status 1 given here.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Only the setting up of the options gets here (an allocation that fails).
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    } catch (...) {
        // The handlers in run stop at std::exception, so a thrown object of another type ends
        // here.
        std::fprintf(stderr, "kelvo: unexpected error\n");
    }
    return kInputError;
}

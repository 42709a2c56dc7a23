// kelvo: analyses a beam file and prints its report (text, JSON or CSV), and draws its diagrams.
// Exit status: 0 done, 1 the input or an output was refused (one line on standard error, nothing
// written), 2 a usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "diagram.h"
#include "output_files.h"
#include "report.h"

namespace {

constexpr int kInputError = 1;
constexpr int kUsageError = 2;

struct Options {
    std::string beamFile;
    std::string format = "text";
    std::string output;
    std::string svg;
    std::string png;
};

int analyse(const Options& options) {
    using namespace kelvo::cli;
    const BeamFile file = readBeamFile(options.beamFile);
    const Analysis analysis = kelvo::cli::analyse(file);
    std::string report;
    if (options.format == "json") {
        report = jsonReport(analysis);
    } else if (options.format == "csv") {
        report = csvReport(analysis);
    } else {
        report = textReport(analysis);
    }
    std::vector<OutputFile> outputs;
    if (!options.svg.empty()) {
        outputs.push_back({options.svg, diagramSvg(analysis)});
    }
    if (!options.png.empty()) {
        outputs.push_back({options.png, diagramPng(analysis)});
    }
    if (!options.output.empty()) {
        outputs.push_back({options.output, report});
    }
    writeAll(outputs);
    if (options.output.empty()) {
        std::fwrite(report.data(), 1, report.size(), stdout);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "kelvo: cannot write the report to standard output\n");
            return kInputError;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kelvo: analysis of continuous beams described in JSON beam files", "kelvo"};
    app.set_version_flag("--version", "kelvo 1.0.0");
    app.require_subcommand(1);
    Options options;
    CLI::App* analyseCommand =
        app.add_subcommand("analyse", "Analyse a beam file: print its report, draw its diagrams");
    analyseCommand->alias("analyze");
    analyseCommand->add_option("BEAM", options.beamFile, "the beam file (JSON)")->required();
    analyseCommand->add_option("--format,-f", options.format, "report format")
        ->check(CLI::IsMember({"text", "json", "csv"}))
        ->capture_default_str();
    analyseCommand->add_option("--output,-o", options.output,
                               "write the report to FILE instead of standard output");
    analyseCommand->add_option("--svg", options.svg, "draw the diagrams into an SVG file");
    analyseCommand->add_option("--png", options.png, "draw the diagrams into a PNG file");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kUsageError;
    }
    try {
        return analyse(options);
    } catch (const kelvo::cli::FileError& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    } catch (const kelvo::InputError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::ResultError& error) {
        std::fprintf(stderr, "kelvo: %s: %s\n", options.beamFile.c_str(), error.what());
    } catch (const kelvo::cli::OutputError& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvo: %s\n", error.what());
    }
    return kInputError;
}

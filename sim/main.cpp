// quorvane-sim: plays scenario files against the native plug-in in the
// simulated game. See docs/scenarios.md.
#include "FormList.h"
#include "FormNames.h"
#include "Runner.h"
#include "Soak.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed as it stands by --help. The options are parsed by hand in main, so a new option, a
// changed default or a changed limit has to be edited in both places.
constexpr const char* kHelp = R"(usage: quorvane-sim [options] FILE...
       quorvane-sim --soak FRAMES [--seed N] [--timeline OUT.svg] [--mid-frame-menus]
                    [--keyword-delay N] [--answer-delay N]
       quorvane-sim --list-forms [FILE]
       quorvane-sim --expand FILE | --name-forms FILE

Plays each scenario file (TOML, see docs/scenarios.md) in a fresh child process
with a temporary game folder, against the native plug-in loaded as the script
extender loads it. Prints a transcript of every console line and the changes it
caused, then PASS or FAIL for each file.

options:
  --plugin PATH   the plug-in library to load (default: the one of this build)
  --quiet         print only the results, no transcript
  --soak FRAMES   play one long generated session of FRAMES frames instead
  --seed N        the soak's random seed (default 1)
  --timeline OUT  draw the run as an SVG picture into OUT: one lane per
                  character with its loot stage, marks for strips, loots,
                  corpse looks and pickpockets, the menus and loading screens
                  (exactly one FILE, or with --soak)
  --keyword-delay N  every keyword call of the companion script takes effect
                  N frames late (over the file's keyword_delay; also --soak)
  --answer-delay N   every check of the companion script answers after N
                  frames (over the file's answer_delay; also --soak)
  --mid-frame-menus  the soak also delivers menu events from the UI thread
                  while the worker is mid-frame (free-running, for the
                  thread checker; make tsan)
  --list-forms [FILE]  print the forms the simulated game builds in (editor
                  ID, form ID, record type, keywords, slots) and, with FILE,
                  that scenario's own forms; plays nothing
  --expand FILE   print the file with every form name in its console and log
                  texts ({Guard}, {Guard:dec}) written out as the form ID
  --name-forms FILE  print the file with the literal form IDs of those texts
                  written as names (the rewrite --expand undoes byte for byte)
  --help          this text

environment:
  QUORVANE_SIM_KEEP=1  keep each run's game folder (settings file, address
                  library, the plug-in's log) under build/sim-kept (make clean
                  removes it) and name it on standard error;
                  QUORVANE_SIM_KEEP=DIR keeps them under DIR instead

exit status: 2 a file is missing or malformed (or none given), 1 an
expectation failed (the first failure is named), 0 everything held.
)";

// --expand and --name-forms: the file's bytes with its named texts rewritten one way or the other.
int RewriteFile(const std::string& path, bool expand) {
    // Binary mode keeps the line endings as stored; in text mode Windows would turn CRLF into LF
    // before the text is parsed and rewritten.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No line was read, so 0 fills the line field and the message keeps the path:line: shape
        // of the parse errors below.
        std::cerr << path << ":0: no such file\n";
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    try {
        // The table is used together with the raw text, since toml++ would lose the comments and
        // layout if it wrote the table back out.
        const toml::table root = toml::parse(text, path);
        // The rewrite finishes before anything is printed, so a bad form name ends in the catch
        // below with nothing written to standard output.
        std::cout << sim::RewriteNamedTexts(text, root, expand ? &sim::ExpandFormNames : &sim::NameFormIDs);
    } catch (const toml::parse_error& error) {
        std::cerr << path << ":" << error.source().begin.line << ": " << error.description() << '\n';
        return 2;
    } catch (const sim::FormNameError& error) {
        // Only the path is put in front here, so the error's own text has to start with the line
        // number to match the other messages.
        std::cerr << path << ":" << error.what() << '\n';
        return 2;
    }
    return 0;
}

} // namespace

// Reads the arguments from left to right. --help, --list-forms, --expand and --name-forms act at
// once and return, so nothing after them is looked at; the others only collect settings, a later
// one replacing an earlier one, and the run is chosen after the loop.
int main(int argc, char** argv) {
    sim::RunOptions options;
    options.plugin = QUORVANE_PLUGIN_PATH;
    std::vector<std::string> files;
    // Doubles as the switch between the two kinds of run: above 0 plays a soak, 0 plays the files.
    long soakFrames = 0;
    unsigned seed = 1;
    bool midFrameMenus = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. It leaves
        // through exit because a return here would end only the lambda.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "quorvane-sim: " << arg << " needs a value\n";
                std::exit(2); // NOLINT(concurrency-mt-unsafe): no other thread exists yet
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        }
        if (arg == "--list-forms") {
            // The file is optional here, so value() won't do: it would end the program when
            // nothing follows.
            return sim::ListForms(i + 1 < argc ? argv[i + 1] : "");
        }
        if (arg == "--expand" || arg == "--name-forms") {
            const std::string file = value();
            return RewriteFile(file, arg == "--expand");
        }
        if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--plugin") {
            options.plugin = value();
        } else if (arg == "--soak") {
            soakFrames = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "--timeline") {
            std::error_code error;
            // Resolved against the directory the command was started in, so a later change of
            // directory can't move the picture.
            options.timeline = std::filesystem::absolute(value(), error).string();
        } else if (arg == "--keyword-delay" || arg == "--answer-delay") {
            const std::string text = value();
            char* end = nullptr;
            const long frames = std::strtol(text.c_str(), &end, 10);
            // Empty text needs its own test, since strtol would give 0 with end at the terminator.
            // "12x" stops at the x and "1001" is over the limit; the range also makes the cast to
            // int lossless.
            if (text.empty() || *end != '\0' || frames < 0 || frames > 1000) {
                std::cerr << "quorvane-sim: " << arg << " needs a number of frames from 0 to 1000\n";
                return 2;
            }
            (arg == "--keyword-delay" ? options.keywordDelay : options.answerDelay) =
                static_cast<int>(frames);
        } else if (arg == "--mid-frame-menus") {
            midFrameMenus = true;
        } else if (arg == "--seed") {
            seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg.starts_with("--")) {
            std::cerr << "quorvane-sim: unknown option " << arg << " (see --help)\n";
            return 2;
        } else {
            // Only a double dash marks an unknown option, so "-x" lands here as a file name.
            files.push_back(arg);
        }
    }
    // A soak replaces the file runs, so files named beside it are not played.
    if (soakFrames > 0) {
        return sim::RunSoak(QUORVANE_SOAK_PATH, static_cast<std::uint64_t>(soakFrames), seed,
                            options.timeline, midFrameMenus, options.keywordDelay, options.answerDelay);
    }
    // There is a single output path, so two files, or none, are refused before anything runs.
    if (!options.timeline.empty() && files.size() != 1) {
        std::cerr << "quorvane-sim: --timeline draws one run: give exactly one FILE (see --help)\n";
        return 2;
    }
    // An empty list is passed on too, so the status 2 that the help gives for no file has to come
    // from RunFiles.
    return sim::RunFiles(files, options);
}

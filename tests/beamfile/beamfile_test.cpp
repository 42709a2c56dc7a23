// The beam-file module: hostile files refused with one line that names the field (through the
// reader and through the kelvo command, which then writes nothing), the limits at their edges,
// and read -> write -> read giving the same file for the examples and seeded random beams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "beamfile/beam_file.h"
#include "beamfile/beam_writer.h"
#include "beamfile/format.h"
#include "beamfile/text.h"

namespace {

namespace fs = std::filesystem;
namespace bf = kelvo::beamfile;

// The path comes from a macro set when the test is compiled, so the examples are found whatever
// directory the test runs in.
const fs::path kExamples = fs::path(KELVO_SOURCE_DIR) / "examples";

// Joins n copies of the whole string, so a two-byte character stays intact in each copy and n of 0
// gives an empty string. The exact final size is reserved first because some cases ask for
// millions of copies.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// This member is 83 bytes long, and the expected messages count columns past it. In "{" + kSpans +
// "}" the closing brace is byte 85, so the NUL that follows is reported at 1:86. Changing a digit
// or a blank here can shift the columns expected below.
const std::string kSpans =
    R"("spans": [{"length": 6, "E": 3e7, "I": 0.004}, {"length": 8, "E": 3e7, "I": 0.004}])";

// A beam of two spans with more fields.
std::string beamWith(const std::string& fields) {
    // The brace, the 83 bytes of the spans and the comma with its blank take columns 1 to 86, so
    // the given fields start at column 87. For example, `"loads": [` ends at column 96 and the
    // byte after it is reported at 1:97. The fields must not be empty, since JSON takes no comma
    // before a closing brace.
    return "{" + kSpans + ", " + fields + "}";
}

// The load is the sole entry of the array, so a fault in it is named loads[0].
std::string withLoad(const std::string& load) {
    return beamWith(R"("loads": [)" + load + "]");
}

// The value of one valid set of partial factors, without its key: the cases put it behind keys
// that are duplicated, too long or hold bad characters, so that the key alone is at fault.
const std::string kFactors =
    R"({"permanentUnfavourable": 1.35, "permanentFavourable": 1, "variable": 1.5})";

// Numbers the sets from 0 behind the prefix, so the keys differ and the rule against a key given
// twice stays out of the way of the limit on the number of sets. With count 2 and prefix "s" the
// keys are "s0" and "s1"; only the first goes without a leading comma.
std::string factorSets(std::size_t count, const std::string& prefix) {
    std::string sets;
    for (std::size_t i = 0; i < count; ++i) {
        sets += (i == 0 ? "\"" : ", \"") + prefix + std::to_string(i) + "\": " + kFactors;
    }
    return R"("factors": {)" + sets + "}";
}

// Whether a message is one line of printable UTF-8 of sensible length.
::testing::AssertionResult isOneSafeLine(const std::string& message) {
    // The bound is in bytes and is tested first, so an oversized message is reported by its size
    // alone and not printed. Inputs hold strings of 100000 characters, so a message that quoted
    // one whole would fail here.
    if (message.size() > 400) {
        return ::testing::AssertionFailure() << message.size() << " bytes";
    }
    // An empty result of textFault means that it found nothing to object to; otherwise its text
    // becomes the reason of the failure.
    if (!bf::textFault(message).empty()) {
        return ::testing::AssertionFailure() << bf::textFault(message);
    }
    return ::testing::AssertionSuccess();
}

// One row of the table that both HostileFiles tests run through. The name becomes part of the
// test's name, so it must be unique in the table and made of letters, digits and underscores; the
// command test also uses it in a directory name.
struct Hostile {
    std::string name;
    std::string text;
    std::string message;  // with the file named beam.json
};

// GoogleTest finds this overload by the type of its argument and prints the short name for a
// parameter. The text itself can be more than 64 MiB long or hold control bytes.
void PrintTo(const Hostile& c, std::ostream* os) {
    *os << c.name;
}

// The expected lines are complete and compared character for character, including line, column and
// the quoted part of the input. A change of wording in the reader therefore has to be made here as
// well. Most rows start from the valid two-span beam and add one fault to it, so no other rule can
// be the one that refuses.
std::vector<Hostile> hostileFiles() {
    // The limit counts the outer object as level 1 and the array that is the value of x as level
    // 2. The first container over the limit is level 17, which lies fifteen steps further in: x
    // followed by fifteen times [0], hence kMaxDepth - 1.
    const std::string deepPath = "x" + repeat("[0]", bf::kMaxDepth - 1);
    // The fields of the top level in the order in which the reader lists them. Two rows share this
    // text, the long unknown key and the empty key, so a new top-level field has to be added here
    // too.
    const std::string known =
        "(known here: title, units, spans, supports, ends, actions, loads, traffic, hinges, "
        "sections, factors, combinations, envelopes)";
    // In the encoding rows the column is that of the byte at which decoding fails. Byte C3 may
    // start a character, so the fault is the "(" after it, at 1:99. C0 can start none and is
    // itself the fault, at 1:107. ED must be followed by 80 to 9F, so A0 is the fault, at 1:98.
    // The noncharacter and escaped control rows have no column: they are valid JSON, refused by
    // the rules for text.
    return {
        // Nesting: refused while parsing, before the document is built.
        {"nestedArrays", "{\"x\": " + repeat("[", 150000) + repeat("]", 150000) + ", \"y\": 1}",
         "beam.json: " + deepPath + ": nested deeper than 16 arrays and objects (the limit)"},
        {"nestedUnclosed", "{\"x\": " + repeat("[", 150000),
         "beam.json: " + deepPath + ": nested deeper than 16 arrays and objects (the limit)"},
        {"nestedObjects",
         beamWith("\"loads\": [" + repeat("{\"a\": ", 100000) + "1" + repeat("}", 100000) + "]"),
         "beam.json: loads[0]" + repeat(".a", 14) +
             ": nested deeper than 16 arrays and objects (the limit)"},
        // Keys twice.
        {"duplicateKind",
         withLoad(R"({"kind": "point", "kind": "uniform", "span": 1, "value": 5})"),
         "beam.json: loads[0].kind: given twice (a key appears once in an object)"},
        {"duplicateTopLevel", "{" + kSpans + ", " + kSpans + "}",
         "beam.json: spans: given twice (a key appears once in an object)"},
        {"duplicateSet",
         beamWith(R"("factors": {"uls": )" + kFactors + R"(, "uls": )" + kFactors + "}"),
         "beam.json: factors.uls: given twice (a key appears once in an object)"},
        // NUL bytes.
        {"nulAfterDocument", "{" + kSpans + "}" + std::string(1, '\0') + "{\"garbage",
         "beam.json:1:86: a NUL byte, which a beam file cannot hold"},
        {"nulInTitle", "{\"title\": \"a" + std::string(1, '\0') + "b\", " + kSpans + "}",
         "beam.json:1:13: title: a NUL byte, which a beam file cannot hold"},
        {"nulBetweenValues", beamWith("\"loads\": [" + std::string(1, '\0') + "]"),
         "beam.json:1:97: loads[0]: a NUL byte, which a beam file cannot hold"},
        // Encodings.
        {"invalidUtf8", beamWith("\"title\": \"a\xC3(\""),
         "beam.json:1:99: title: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"a\\xC3('"},
        {"overlongUtf8", beamWith("\"units\": {\"force\": \"\xC0\xAF\"}"),
         "beam.json:1:107: units.force: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte; last read: '\"\\xC0'"},
        {"encodedSurrogate", beamWith("\"title\": \"\xED\xA0\x80\""),
         "beam.json:1:98: title: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"\\xED\\xA0'"},
        {"loneSurrogateEscape", beamWith(R"("title": "\ud800x")"),
         "beam.json:1:103: title: syntax error while parsing value - invalid string: surrogate "
         "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800x'"},
        {"noncharacter", beamWith("\"title\": \"a\xEF\xBF\xBE\""),
         "beam.json: title: holds the noncharacter U+FFFE at character 2"},
        {"noncharacterEscape", withLoad(R"({"kind": "uniform", "span": 1, "value": 5,
                                            "group": "\uffff"})"),
         "beam.json: loads[0].group: holds the noncharacter U+FFFF at character 1"},
        {"astralNoncharacter", beamWith(R"("units": {"length": "m\udbff\udfff"})"),
         "beam.json: units.length: holds the noncharacter U+10FFFF at character 2"},
        {"noncharacterInKey", beamWith(R"("factors": {"\ufdd0": )" + kFactors + "}"),
         "beam.json: factors[\"\\ufdd0\"]: the key holds the noncharacter U+FDD0 at character "
         "1"},
        // Control characters and terminal escapes, in values and in keys.
        {"terminalEscapeInTitle", beamWith(R"("title": "a\u001b[2Jb")"),
         "beam.json: title: holds the control character U+001B at character 2"},
        {"c1ControlInTitle",
         beamWith("\"title\": \"a\xC2\x9B"
                  "31m\""),
         "beam.json: title: holds the control character U+009B at character 2"},
        {"newlineInSetName", beamWith(R"("factors": {"ul\ns": )" + kFactors + "}"),
         "beam.json: factors[\"ul\\ns\"]: the key holds the control character U+000A at "
         "character 3"},
        {"terminalEscapeInKey", beamWith(R"("\u001b[31mred": 1)"),
         "beam.json: [\"\\u001b[31mred\"]: the key holds the control character U+001B at "
         "character 1"},
        {"rawEscapeInKey", "{\"ti\x1b[2J\": 1}",
         "beam.json:1:5: syntax error while parsing object key - invalid string: control "
         "character U+001B (ESC) must be escaped to \\u001B; last read: '\"ti<U+001B>'; "
         "expected string literal"},
        {"carriageReturnInValue",
         withLoad("{\"kind\": \"uniform\", \"span\": 1, "
                  "\"value\": 5, \"category\": \"perm\r\"}"),
         "beam.json:1:157: loads[0].category: syntax error while parsing value - invalid "
         "string: control character U+000D (CR) must be escaped to \\u000D or \\r; last read: "
         "'\"perm<U+000D>'"},
        // Long strings are quoted in part.
        {"longStringForNumber",
         withLoad(R"({"kind": "uniform", "span": 1, "value": ")" + repeat("a", 100000) + "\"}"),
         "beam.json: loads[0].value: expected a number, got the string \"" + repeat("a", 40) +
             "\"... (100000 characters)"},
        {"longKind", withLoad(R"({"kind": ")" + repeat("\\u00e9", 5000) + "\"}"),
         "beam.json: loads[0].kind: \"" + repeat("\xC3\xA9", 40) +
             "\"... (5000 characters) is not uniform, point, couple, linear or settlement"},
        {"longUnknownKey", beamWith("\"" + repeat("k", 100000) + "\": 1"),
         "beam.json: [\"" + repeat("k", 40) + "\"... (100000 characters)]: unknown field " + known},
        {"unterminatedString", beamWith("\"title\": \"" + repeat("a", 100000)),
         "beam.json:1:100098: title: syntax error while parsing value - invalid string: missing "
         "closing quote; last read: '\"" +
             repeat("a", 39) + "... (100002 characters)'"},
        // The limits of names, sets and results.
        {"longTitle", beamWith("\"title\": \"" + repeat("x", bf::kMaxTitleLength + 1) + "\""),
         "beam.json: title: 201 characters, more than the limit of 200"},
        {"longGroup",
         withLoad(R"({"kind": "uniform", "span": 1, "value": 5, "group": ")" +
                  repeat("g", bf::kMaxNameLength + 1) + "\"}"),
         "beam.json: loads[0].group: 101 characters, more than the limit of 100"},
        {"longSetName",
         beamWith("\"factors\": {\"" + repeat("s", bf::kMaxNameLength + 1) + "\": " + kFactors +
                  "}"),
         "beam.json: factors[\"" + repeat("s", 40) +
             "\"... (101 characters)]: 101 characters, more than the limit of 100"},
        {"tooManySets", beamWith(factorSets(bf::kMaxFactorSets + 1, "set ")),
         "beam.json: factors: more than 100 sets of partial factors (the limit)"},
        {"thousandsOfSets", beamWith(factorSets(14000, "s")),
         "beam.json: factors: more than 100 sets of partial factors (the limit)"},
        {"tooManyMembers",
         beamWith("\"ends\": {" +
                  [] {
                      // Writes 101 members, k0 to k100, one more than the limit of 100. The keys
                      // differ, so none counts as given twice, and the expected line speaks of the
                      // number of members and not of a key.
                      std::string members;
                      for (int i = 0; i < 101; ++i) {
                          members += (i == 0 ? "\"k" : ", \"k") + std::to_string(i) + "\": 0";
                      }
                      return members;
                  }() +
                  "}"),
         "beam.json: ends: more than 100 members in one object (the limit)"},
        {"tooManyValues", "[" + repeat("0,", bf::kMaxValues) + "0]",
         "beam.json: the document holds more than 4000000 JSON values (the limit)"},
        {"resultValues", beamWith(R"("sections": 200000)"),
         "beam.json: sections: the results would hold 10000050 section values (2 spans x 200001 "
         "sections x 25), more than the limit of 10000000"},
        {"trafficOfNoLoadModel", beamWith(R"("traffic": {"step": 0.5, "models": []})"),
         "beam.json: traffic.models: a traffic has at least one load model (a beam without "
         "traffic leaves out the traffic field)"},
        {"fileSize", std::string(bf::kMaxFileBytes + 1, ' '),
         "beam.json: the file is larger than 64 MiB (the limit)"},
        // Huge numbers.
        {"spanBeyondInt", withLoad(R"({"kind": "uniform", "span": 2147483648, "value": 5})"),
         "beam.json: loads[0].span: the beam has no span 2147483648 (spans are 1 to 2)"},
        {"spanFarBeyond", withLoad(R"({"kind": "point", "span": -1e300, "value": 5,
                                       "position": 1})"),
         "beam.json: loads[0].span: the beam has no span -1e+300 (spans are 1 to 2)"},
        {"supportBeyondInt", withLoad(R"({"kind": "settlement", "support": 4294967296,
                                          "value": 0.01})"),
         "beam.json: loads[0].support: the beam has no support 4294967296 (supports are 0 to "
         "2)"},
        {"sectionsBeyondInt", beamWith(R"("sections": 2147483648)"),
         "beam.json: sections: the results would hold 107374182450 section values (2 spans x "
         "2147483649 sections x 25), more than the limit of 10000000"},
        {"numberOverflow", "{\"spans\": [{\"length\": 1e999, \"E\": 1, \"I\": 1}]}",
         "beam.json: spans[0].length: number overflow parsing '1e999'"},
        {"integerOverflow", beamWith("\"sections\": 1" + repeat("0", 400)),
         "beam.json: sections: number overflow parsing '1" + repeat("0", 39) +
             "... (401 characters)'"},
        // Wrong types.
        {"spansAsString", R"({"spans": "three"})",
         "beam.json: spans: expected an array, got the string \"three\""},
        {"spanAsNumber", R"({"spans": [6]})",
         "beam.json: spans[0]: expected an object, got the number 6"},
        {"titleAsNumber", beamWith(R"("title": 5)"),
         "beam.json: title: expected a string, got the number 5"},
        {"endAsBoolean", beamWith(R"("ends": {"left": true})"),
         "beam.json: ends.left: expected \"fixed\", \"pinned\" or {\"flexibility\": e}, got a "
         "boolean"},
        {"factorsAsArray", beamWith(R"("factors": [1])"),
         "beam.json: factors: expected an object, got an array"},
        {"coefficientAsNull", beamWith(R"("hinges": {"mode": "capacity",
                                          "coefficients": [-1, null, -1]})"),
         "beam.json: hinges.coefficients[1]: expected a number, got null"},
        {"emptyKey", beamWith(R"("": 1)"), "beam.json: [\"\"]: unknown field " + known},
        {"documentAsString", "\"spans\"",
         "beam.json: a beam file holds one JSON object, got the string \"spans\""},
    };
}

// Both tests of this suite take their rows from the one table, so a new row is checked through the
// reader and, where KELVO_COMMAND is defined, through the command as well.
class HostileFiles : public testing::TestWithParam<Hostile> {};

TEST_P(HostileFiles, AreRefusedByTheReaderInOneLineNamingTheField) {
    const Hostile& c = GetParam();
    try {
        // The second argument is the name that opens the message, which is why the expected lines
        // begin with beam.json although no such file exists in this test.
        static_cast<void>(bf::parseBeamFile(c.text, "beam.json"));
        // By default FAIL records the failure and returns from the test without throwing, so the
        // catch below does not swallow it.
        FAIL() << "accepted";
    } catch (const bf::FileError& error) {
        // The comparison covers the whole line, so a refusal for another reason, or at another
        // column, fails as well.
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_TRUE(isOneSafeLine(error.what()));
        // The three parts of an error must add up to its message: source, item and rule joined by
        // ": ", with the item left out when the fault belongs to the document as a whole, as for a
        // file that is too large. Where the message gives a line and a column, the source has to
        // hold them already, because only ": " is put after it here.
        EXPECT_EQ(std::string(error.what()), error.source() + ": " +
                                                 (error.item().empty() ? "" : error.item() + ": ") +
                                                 error.rule());
    }
}

#ifdef KELVO_COMMAND
// Reads the bytes unchanged, so line ends count in the comparisons. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the command starts. The string is written with its full length, NUL bytes included.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The command refuses the file with exit status 1 and the reader's line on standard error, and
// writes nothing: the report file already there stays as it was, the diagram is not created.
TEST_P(HostileFiles, AreRefusedByTheCommandWhichWritesNothing) {
    // Takes the same row as the reader test but puts its text in a real file, so the path from the
    // command line to the exit status is covered too.
    const Hostile& c = GetParam();
    // The process number and the row's name keep tests that run at the same time in different
    // processes, or one after another in the same process, out of each other's directory.
    const fs::path dir =
        fs::temp_directory_path() / ("kelvo-beamfile-" + std::to_string(::getpid()) + "-" + c.name);
    // A run that stopped at the ASSERT below leaves its directory behind, and process numbers come
    // round again, so the directory is emptied before use. A leftover new.svg would otherwise fail
    // the last check.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path beam = dir / "beam.json";
    writeText(beam, c.text);
    // The report exists beforehand with known content. If the command opened it for writing before
    // it had checked the beam, the content would be gone even though nothing was written.
    writeText(dir / "report.txt", "old");
    // The paths stand in single quotes for the shell, so blanks in the temporary directory's path
    // do no harm, but a single quote in it would break the command. Standard output and standard
    // error go to separate files so that each can be compared on its own.
    const std::string command = std::string("'") + KELVO_COMMAND + "' analyse '" + beam.string() +
                                "' -o '" + (dir / "report.txt").string() + "' --svg '" +
                                (dir / "new.svg").string() + "' >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
    // std::system returns a wait status and not the exit code. WEXITSTATUS has a meaning only
    // after a normal exit, so that is asserted before the code is compared with 1.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    std::string expected = c.message;
    // Each message in the table starts with the nine characters beam.json, and the command was
    // given the full path instead. Only that start is replaced, so "beam.json:1:86: ..." becomes
    // the path followed by ":1:86: ...".
    expected.replace(0, std::string("beam.json").size(), beam.string());
    // The command puts its own name before the reader's line and ends it with one newline;
    // anything more on standard error fails the comparison.
    EXPECT_EQ(readText(dir / "err"), "kelvo: " + expected + "\n");
    EXPECT_EQ(readText(dir / "out"), "");
    EXPECT_EQ(readText(dir / "report.txt"), "old");
    EXPECT_FALSE(fs::exists(dir / "new.svg"));
    // The directory is also removed after failed EXPECT checks, because those let the test go on
    // to this line.
    fs::remove_all(dir);
}
#endif

// The table is instantiated outside the #ifdef, so the reader test runs even when no command is
// configured.
INSTANTIATE_TEST_SUITE_P(Table,
                         HostileFiles,
                         testing::ValuesIn(hostileFiles()),
                         [](const testing::TestParamInfo<Hostile>& param) {
                             // The row's name replaces the default running number in the test's
                             // name, so one row can be selected with a filter.
                             return param.param.name;
                         });

// Each limit takes what is at its edge.
TEST(Limits, TakeWhatIsAtTheirEdge) {
    // Each of these characters takes two bytes, so the title has 200 characters in 400 bytes. A
    // limit that counted bytes would refuse it.
    const std::string title = repeat("\xC3\xA9", bf::kMaxTitleLength);  // characters, not bytes
    const std::string group = repeat("g", bf::kMaxNameLength);
    // One file holds three values at their limits at once: the title, the group's name and the
    // number of sets of factors. One more of any of them is refused in the table above.
    const bf::BeamFile file =
        bf::parseBeamFile(beamWith("\"title\": \"" + title +
                                   "\", \"loads\": [{\"kind\": \"uniform\", \"span\": 1, "
                                   "\"value\": 5, \"group\": \"" +
                                   group + "\"}], " + factorSets(bf::kMaxFactorSets, "set ")),
                          "beam.json");
    // The values are read back as well, since a reader that cut a long text down to the limit
    // would also accept the file.
    EXPECT_EQ(file.title, title);
    EXPECT_EQ(file.beam.loads[0].group, group);
    // The count is the number of sets given, because this file has no combinations or envelopes,
    // which would add sets of their own.
    EXPECT_EQ(file.factors.size(), bf::kMaxFactorSets);
    // 2 spans x 200000 sections x 25 values: the limit.
    EXPECT_EQ(bf::parseBeamFile(beamWith(R"("sections": 199999)"), "b.json").sections, 199999);
    // Nested as deep as allowed, in a field the reader then refuses by its type.
    const std::string deep = repeat("[", bf::kMaxDepth - 1) + repeat("]", bf::kMaxDepth - 1);
    // The outer object and fifteen arrays make sixteen levels, just what is allowed, so the
    // refusal has to come from the type of title. One bracket more and the message would be the
    // one about nesting.
    try {
        static_cast<void>(bf::parseBeamFile(beamWith("\"title\": " + deep), "b.json"));
        FAIL() << "accepted";
    } catch (const bf::FileError& error) {
        EXPECT_EQ(std::string(error.what()), "b.json: title: expected a string, got an array");
    }
}

// Text that is fine stays as it is in messages; escapes are those of JSON.
TEST(Quotes, EscapeOnlyWhatMustBeEscaped) {
    // Accented letters and the dash pass unchanged. The literals are split after \xA9 because the
    // next letter, e, is a hexadecimal digit and would otherwise be read as part of the escape.
    EXPECT_EQ(bf::quotedText("Pont sur l'Aude \xE2\x80\x94 trav\xC3\xA9"
                             "e 3"),
              "\"Pont sur l'Aude \xE2\x80\x94 trav\xC3\xA9"
              "e 3\"");
    // The quote, the backslash and the tab take the short escapes of JSON.
    EXPECT_EQ(bf::quotedText("a\"b\\c\td"), R"("a\"b\\c\td")");
    EXPECT_EQ(bf::quotedText("\xE2\x80\xAE"
                             "evil\x7F"),
              R"("\u202eevil\u007f")");
    EXPECT_EQ(bf::quotedText("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");  // an emoji
    EXPECT_EQ(bf::quotedText("\xF4\x8F\xBF\xBF"), R"("\udbff\udfff")");     // U+10FFFF
    // The second argument limits the characters shown, while the number in brackets is the length
    // of the whole text. The dots stand outside the closing quote, so they cannot be taken for
    // part of the text.
    EXPECT_EQ(bf::quotedText("abcdef", 3), "\"abc\"... (6 characters)");
    // Without quotes around it, and for bytes that are not UTF-8: each such byte is written as \x
    // with two digits and counts as one character. Of the four here the first three are shown: FF,
    // FE and a.
    EXPECT_EQ(bf::escaped("\xFF\xFE"
                          "ab",
                          3),
              "\\xFF\\xFEa... (4 characters)");
}

// --- Read -> write -> read --------------------------------------------------------------------

// The file given field by field, as the model's builder gives it: its sets of "factors" only,
// the combinations and envelopes in their lists, each load's span as the file writes it.
bf::BeamFields fieldsOf(const bf::BeamFile& file) {
    // Turns a file that was read into the input of checkFields, so the two ways in can be compared
    // on the same beam.
    bf::BeamFields fields;
    fields.file = file;
    // After reading, the list of factors holds the sets of "factors" first and then one compiled
    // set for each combination and envelope. The compiled ones are cut off here, because
    // checkFields compiles them again from the lists. For a file with one set, two combinations
    // and an envelope, four entries become one.
    fields.file.factors.resize(file.partialFactorSets());
    for (const kelvo::Load& load : file.beam.loads) {
        // The model and the fields each have their own constant for a load on all spans, so that
        // one value is translated and other span numbers go through as they are. Both lists get
        // one entry per load, in the order of the loads.
        fields.loadSpans.push_back(load.span == kelvo::kEverySpan ? bf::kAllSpans : load.span);
        fields.loadGrouped.push_back(!load.group.empty());
    }
    // The fields carry a flag of their own for whether a traffic was given. A default traffic that
    // nobody gave and a given one without load models are thereby told apart: the first is fine,
    // the second is refused.
    fields.traffic = !file.beam.traffic.empty();
    return fields;
}

// Checks one file in three ways: the text written reads back as an equal file, writing that file
// again gives the same text, and the same content given field by field yields the same file. The
// second argument names the beam in failures and is also the source name in the reader's messages.
void expectRoundTrip(const bf::BeamFile& file, const std::string& what) {
    const std::string text = bf::beamFileText(file);
    bf::BeamFile reread;
    try {
        reread = bf::parseBeamFile(text, what);
    } catch (const bf::FileError& error) {
        // FAIL leaves this function, so the default file is not compared after a failed read. The
        // text is printed because for a random beam it exists nowhere else.
        FAIL() << error.what() << "\n" << text;
    }
    // The numbers must come back equal, not just close, so the text has to hold enough digits for
    // each double.
    EXPECT_TRUE(reread == file) << what << "\n" << text;
    // Comparing the texts can show what a comparison of numbers does not: -0.0 and 0.0 are equal
    // as doubles, but a zero that lost its sign on reading would be written differently the second
    // time.
    EXPECT_EQ(bf::beamFileText(reread), text) << what;
    // Field by field, the same file: the same rules, the same sets compiled.
    try {
        // fieldsOf drops the compiled sets, so equality here also means that checkFields compiled
        // the same ones as the file holds.
        EXPECT_TRUE(bf::checkFields(fieldsOf(file), what).file == file) << what << "\n" << text;
    } catch (const bf::FileError& error) {
        ADD_FAILURE() << error.what() << "\n" << text;
    }
}

// The parameter is the path of one example relative to the examples folder.
class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, ReadWriteReadGivesTheSameFile) {
    expectRoundTrip(bf::readBeamFile((kExamples / GetParam()).string()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(All,
                         Examples,
                         testing::ValuesIn([] {
                             // The beam files of examples/ and its folders; examples/vehicles
                             // holds load models.
                             std::vector<std::string> names;
                             // The folder is walked when the tests are set up, so a new example is
                             // covered without a change here. The order of the entries is whatever
                             // the file system gives.
                             for (const auto& entry : fs::recursive_directory_iterator(kExamples)) {
                                 const fs::path relative = fs::relative(entry.path(), kExamples);
                                 // Only the first part of the relative path is compared, so the
                                 // folder vehicles directly under examples is left out and a
                                 // folder of that name deeper down is not.
                                 if (entry.path().extension() == ".json" &&
                                     *relative.begin() != "vehicles") {
                                     // generic_string separates folders with "/" on any platform,
                                     // which the naming function below relies on.
                                     names.push_back(relative.generic_string());
                                 }
                             }
                             return names;
                         }()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             // The name ends at the first dot and slashes become underscores:
                             // combinations/floor_beam_en1990.json gives
                             // combinations_floor_beam_en1990. GoogleTest takes only letters,
                             // digits and underscores, so a file name with a dash, or two files
                             // that come out alike, would be refused when the tests are
                             // registered.
                             std::string name = param.param.substr(0, param.param.find('.'));
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

// A random double of every digit, over many magnitudes.
class Numbers {
public:
    // The same seed gives the same series on one platform, which is what makes a failing beam
    // repeatable. The engine's output is set by the C++ standard, but that of the distributions is
    // not, so another standard library may build other beams from the same seed.
    explicit Numbers(unsigned seed) : random_(seed) {}

    // From 0.0 up to but not including 1.0; the callers use this to stay within a span or a
    // permitted range.
    double unit() {
        return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    }
    // Between low and high, with every digit.
    double between(double low, double high) {
        return low + (high - low) * unit();
    }
    // A factor from 0.5 to 1.5 times a power of two from -60 to 60, so roughly 4e-19 to 2e18. The
    // result is never zero, which the callers that negate it or need a positive value count on.
    double positive() {
        return std::ldexp(0.5 + unit(), std::uniform_int_distribution<int>(-60, 60)(random_));
    }
    // Half of the draws fall on the four special cases, one in eight each, because random digits
    // would practically never hit them; the other half are ordinary numbers of either sign.
    double any() {
        switch (pick(8)) {
            case 0:
                return -0.0;
            case 1:
                // 5e-324 is the smallest positive double, and the product with 1 to 1000 is an
                // exact multiple of it. Such numbers have few significant bits and are easily lost
                // as zero on the way through text.
                return 5e-324 * static_cast<double>(pick(1000) + 1);  // subnormal
            case 2:
                // Whole numbers from -1000 to 999, which a writer may print without a decimal
                // point and a parser may then read as integers.
                return static_cast<double>(pick(2000)) - 1000.0;  // integral
            case 3:
                // 2 to the power 63 is one more than the largest signed 64-bit integer.
                return std::ldexp(1.0, 63);  // beyond the integers the parser keeps
            default:
                return (pick(2) == 0 ? -1.0 : 1.0) * positive();
        }
    }
    // An index from 0 to n - 1. n must be at least 1, since n - 1 would wrap round to the largest
    // size for 0; callers make sure that the lists they pick from are not empty.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    // Between 1 and maxLength pieces, so the text is never empty. Each piece is exactly one
    // character, of one to four bytes, which keeps the result within a limit counted in
    // characters. The quote and the backslash are there because the writer has to escape them.
    std::string text(std::size_t maxLength) {
        static const std::vector<std::string> pieces = {
            "a", "Z", " ", "\"", "\\", "/", "\xC3\xA9", "\xE6\xA2\x81", "\xF0\x9F\x8C\x89", "1"};
        std::string out;
        const std::size_t length = pick(maxLength) + 1;
        for (std::size_t i = 0; i < length; ++i) {
            out += pieces[pick(pieces.size())];
        }
        return out;
    }

private:
    // Each draw moves this state on, so an extra draw anywhere changes all later values of the
    // same seed.
    std::mt19937_64 random_;
};

// The four choices for a leading or accompanying factor; none leaves the factor without a psi.
const kelvo::Psi kPsis[] = {kelvo::Psi::none, kelvo::Psi::psi0, kelvo::Psi::psi1, kelvo::Psi::psi2};

// Half of the beams list their actions (each load then names one of its category, the loads of
// a group the same); most have combinations, of either form, and envelopes of them.
void addRandomCombinations(Numbers& r, bf::BeamFile& file) {
    // These are the names of the two actions a beam has when it lists none. The lists hold the
    // names that loads and combinations may use below, so they are replaced when the beam gets
    // actions of its own.
    std::vector<std::string> permanent = {"permanent"};
    std::vector<std::string> variable = {"variable"};
    if (r.pick(2) == 0) {
        permanent.clear();
        variable.clear();
        for (std::size_t i = 0; i < 4; ++i) {
            // Actions 0 and 2 are always permanent and 1 and 3 are so half the time. The permanent
            // list therefore never runs empty, while the variable one does in a quarter of these
            // beams.
            const bool isPermanent = i % 2 == 0 || r.pick(2) == 0;
            // No piece of the random text contains "@", so the number after it makes the names
            // different. A permanent action keeps 1.0 for its three psi values, since the reader's
            // rules allow it no psi of its own.
            kelvo::Action action{
                r.text(10) + "@" + std::to_string(i),
                isPermanent ? kelvo::Category::permanent : kelvo::Category::variable, 1.0, 1.0,
                1.0};
            // Exactly 1.0 and exactly 0.0 are mixed in, as the ends of the permitted range from 0
            // to 1.
            if (!isPermanent) {
                action.psi0 = r.unit();
                action.psi1 = r.pick(3) == 0 ? 1.0 : r.unit();
                action.psi2 = r.pick(3) == 0 ? 0.0 : r.unit();
            }
            (isPermanent ? permanent : variable).push_back(action.name);
            file.beam.actions.push_back(action);
        }
        // Without this action there would be nothing to pick from for a variable load. Its name
        // has no "@" and so cannot meet one of the random names.
        if (variable.empty()) {
            file.beam.actions.push_back({"imposed", kelvo::Category::variable, 0.7, 0.5, 0.3});
            variable.push_back("imposed");
        }
        // A load may only name an action of its own category, or the file is refused. Loads in a
        // group take the first name of their list: there is one group per category, so its loads
        // all end up with the same action. The loads must exist before this function is called.
        for (kelvo::Load& load : file.beam.loads) {
            const std::vector<std::string>& names =
                load.category == kelvo::Category::permanent ? permanent : variable;
            load.action = load.group.empty() ? names[r.pick(names.size())] : names[0];
        }
    }
    const std::size_t combinations = r.pick(5);
    for (std::size_t i = 0; i < combinations; ++i) {
        kelvo::Combination c;
        // Sets of factors, combinations and envelopes share their names. The random text holds
        // neither "#" nor "%", so a name that starts with one of them cannot match a set's name,
        // and the number after it separates the combinations from each other.
        c.name = "#" + std::to_string(i) + r.text(12);
        c.permanent = {r.between(1.0, 1.5), r.pick(3) == 0 ? 0.0 : r.unit()};
        if (r.pick(3) == 0) {
            // A third of the combinations override the pair of one permanent action. At most one
            // override is added, so no action appears twice.
            c.permanentActions.push_back(
                {permanent[r.pick(permanent.size())], {r.unit() * 2, r.unit()}});
        }
        // The two forms exclude each other: a combination has either the leading rule or fixed
        // factors, and one with both is refused.
        if (r.pick(2) == 0) {
            c.leadingRule = true;
            c.leading = {r.between(1.0, 1.6), kPsis[r.pick(4)]};
            c.accompanying = {r.pick(4) == 0 ? 0.0 : r.unit() * 1.5, kPsis[r.pick(4)]};
        } else {
            // Each variable action gets a fixed factor two times out of three. The list may stay
            // empty, which is still a combination of fixed factors.
            for (const std::string& name : variable) {
                if (r.pick(3) != 0) {
                    c.factors.push_back({name, r.unit() * 2});
                }
            }
        }
        file.combinations.push_back(c);
    }
    // An envelope has to name existing combinations, so there is none without them; otherwise 0 to
    // 2 are made.
    const std::size_t envelopes = combinations == 0 ? 0 : r.pick(3);
    for (std::size_t i = 0; i < envelopes; ++i) {
        kelvo::CombinationEnvelope envelope{"%" + std::to_string(i) + r.text(8), {}};
        for (const kelvo::Combination& c : file.combinations) {
            // The first combination is taken without a draw because the list is still empty, and
            // the others are taken half the time. So an envelope names at least one, and none
            // twice, as the reader demands.
            if (envelope.combinations.empty() || r.pick(2) == 0) {
                envelope.combinations.push_back(c.name);
            }
        }
        file.envelopes.push_back(envelope);
    }
}

// A random beam that the reader takes (within the limits of today's model).
bf::BeamFile randomFile(unsigned seed) {
    // Each value is drawn in a range that the reader accepts, so a refusal during the round trip
    // points at the code under test and not at the beam.
    Numbers r(seed);
    bf::BeamFile file;
    file.title = r.pick(4) == 0 ? "" : r.text(bf::kMaxTitleLength);
    file.units = {r.pick(2) == 0 ? "" : r.text(8), r.pick(2) == 0 ? "" : r.text(8)};
    // 1 to 10 spans, so there is at least one; the Writer test changes the first span and relies
    // on that.
    const std::size_t n = r.pick(10) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        file.beam.spans.push_back(
            {r.between(1.0, 20.0), r.between(1e7, 3e8), r.between(1e-4, 1e-2)});
    }
    if (r.pick(2) == 0) {
        // n spans have n + 1 supports, numbered 0 to n. The list is left out in half of the beams
        // and a third of its entries are exactly 0.0.
        for (std::size_t i = 0; i <= n; ++i) {
            file.beam.supports.push_back(r.pick(3) == 0 ? 0.0 : r.between(0.0, 1e-5));
        }
    }
    // The two named end conditions, a zero with a minus sign and an ordinary value; each end draws
    // on its own, so the two may differ.
    const double ends[] = {bf::kFixedFlexibility, bf::kPinnedFlexibility, -0.0,
                           r.between(0.0, 1e-3)};
    file.beam.ends = {ends[r.pick(4)], ends[r.pick(4)]};
    // Drawn once for the beam, so that variable loads in a group all carry the same name, of up to
    // 100 characters.
    const std::string liveGroup = r.text(bf::kMaxNameLength);
    const std::size_t loads = r.pick(51);
    for (std::size_t i = 0; i < loads; ++i) {
        // Spans are numbered from 1, so the length is looked up at span - 1.
        const int span = static_cast<int>(r.pick(n) + 1);
        const double length = file.beam.spans[static_cast<std::size_t>(span - 1)].length;
        const auto category =
            r.pick(2) == 0 ? kelvo::Category::permanent : kelvo::Category::variable;
        kelvo::Load load;
        switch (r.pick(5)) {
            case 0:
                // A third of the uniform loads cover all spans. The other kinds here always name
                // one span or one support.
                load = kelvo::Load::uniform(r.pick(3) == 0 ? kelvo::kEverySpan : span, r.any(),
                                            category);
                break;
            case 1:
                // The fraction is below 1, so the point lies on the span that was drawn.
                load = kelvo::Load::point(span, r.any(), length * r.unit(), category);
                break;
            case 2:
                load = kelvo::Load::couple(span, r.any(), length * r.unit(), category);
                break;
            case 3: {
                // The loaded length is a fraction of what remains after the start. On a span of 10
                // with the start at 4 it stays below 6, so the load ends within the span.
                const double start = length * r.unit();
                load = kelvo::Load::linear(span, r.any(), r.any(), start,
                                           (length - start) * r.unit(), category);
                break;
            }
            default:
                // Supports count from 0 to n, hence the n + 1 choices.
                load = kelvo::Load::settlement(static_cast<int>(r.pick(n + 1)), r.any(), category);
        }
        if (r.pick(3) == 0) {
            // One group a category.
            load.group = category == kelvo::Category::permanent ? "dead" : liveGroup;
        }
        file.beam.loads.push_back(load);
    }
    // A third of the beams have no hinges, a third redistribute and a third have capacities. Both
    // modes take one coefficient for each of the n + 1 supports.
    switch (r.pick(3)) {
        case 0:
            break;
        case 1:
            file.hinges.mode = kelvo::HingeMode::redistribution;
            for (std::size_t i = 0; i <= n; ++i) {
                // From 0.7 to just below 1.0.
                file.hinges.coefficients.push_back(0.7 + 0.3 * r.unit());
            }
            break;
        default:
            file.hinges.mode = kelvo::HingeMode::capacity;
            for (std::size_t i = 0; i <= n; ++i) {
                // Capacities are given as negative numbers, and positive() never returns zero, so
                // none of them is zero.
                file.hinges.coefficients.push_back(-r.positive());
            }
    }
    file.sections = static_cast<int>(r.pick(12) + 1);
    const std::size_t sets = r.pick(4);
    for (std::size_t i = 0; i < sets; ++i) {
        // The number comes last, so the sets of one file always differ in their final character.
        // Two of the three factors may be small or zero, while the one for variable loads is
        // always above zero.
        file.factors.push_back({r.text(20) + std::to_string(i),
                                {r.unit() * 2, r.pick(4) == 0 ? 0.0 : r.unit(), r.positive()}});
    }
    // This has to follow the loads, because it gives each of them an action. checkFields comes
    // last and compiles the sets for the combinations and envelopes just added; without that the
    // file could not equal the one the reader returns.
    addRandomCombinations(r, file);
    // Compiled as the reader compiles them.
    return bf::checkFields(fieldsOf(file), "random beam").file;
}

// The seeds are fixed, so each run covers the same 300 beams.
TEST(RandomBeams, ReadWriteReadGivesTheSameFile) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        expectRoundTrip(randomFile(seed), "random beam " + std::to_string(seed));
        // A fatal failure in expectRoundTrip only leaves that function, so the loop has to ask for
        // failures itself. It stops at the first bad seed, whose number is in the message; calling
        // randomFile with that number gives the beam again.
        if (HasFailure()) {
            break;
        }
    }
}

// What no beam file can hold is refused by the writer too, naming the field.
TEST(Writer, RefusesWhatNoBeamFileHolds) {
    // Any beam that can be written would do here. Building it again for the second half means that
    // each half has one fault only.
    bf::BeamFile file = randomFile(7);
    // JSON has no way to write infinity as a number.
    file.beam.spans[0].E = std::numeric_limits<double>::infinity();
    try {
        static_cast<void>(bf::beamFileText(file));
        FAIL() << "written";
    } catch (const kelvo::InputError& error) {
        // Only the item is compared: it names the field in the same form as the reader does, with
        // the index counted from 0.
        EXPECT_EQ(error.item(), "spans[0].E");
    }
    file = randomFile(7);
    // C3 announces a second byte that does not come, so the title is not valid UTF-8.
    file.title = "a\xC3";
    try {
        static_cast<void>(bf::beamFileText(file));
        FAIL() << "written";
    } catch (const kelvo::InputError& error) {
        EXPECT_EQ(error.item(), "title");
    }
}

// A traffic given field by field needs a load model as the file's does: one rule, one message.
TEST(Fields, RefuseATrafficOfNoLoadModelAsTheReaderDoes) {
    // A plain valid beam apart from its traffic, which has a step but no load model. The flag has
    // to be set by hand, since fieldsOf would take an empty traffic as not given.
    bf::BeamFields fields;
    fields.file.beam.spans = {{6.0, 3e7, 0.004}, {6.0, 3e7, 0.004}};
    fields.file.beam.traffic.step = 0.5;
    fields.traffic = true;
    try {
        static_cast<void>(bf::checkFields(fields, "beam.json"));
        FAIL() << "accepted";
    } catch (const bf::FileError& error) {
        // The same fault is now read from a text and the two messages are compared with each
        // other, not with a fixed line. Both calls get the same source name, so the lines can be
        // equal in full.
        try {
            static_cast<void>(bf::parseBeamFile(
                beamWith(R"("traffic": {"step": 0.5, "models": []})"), "beam.json"));
            FAIL() << "accepted";
        } catch (const bf::FileError& read) {
            EXPECT_EQ(std::string(error.what()), read.what());
            EXPECT_EQ(error.item(), "traffic.models");
        }
    }
    // Without a traffic, no load model is needed.
    fields.traffic = false;
    // The traffic is reset together with the flag, so that no step is left over from a traffic
    // that is no longer there.
    fields.file.beam.traffic = {};
    EXPECT_NO_THROW(static_cast<void>(bf::checkFields(fields, "beam.json")));
}

}  // namespace

// --- Actions, combinations and envelopes ------------------------------------------------------

namespace combos {

// One combination or envelope given as a text of its own, with the refusal the reader gives.
struct PartCase {
    // Becomes part of the test's name, as in the table of hostile files.
    std::string name;
    // CombinationTexts puts a single combination here, RefusedTexts a whole beam file.
    std::string json;
    std::string message;  // "" when taken
};

// This has to stand in the namespace of PartCase, because GoogleTest finds it through the type of
// its argument.
void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

class CombinationTexts : public testing::TestWithParam<PartCase> {};

// One test for both outcomes. A text that should be refused but is taken fails inside the try,
// where its message is not empty; one that should be taken but is refused fails in the catch,
// where an error line is compared with "".
TEST_P(CombinationTexts, AreReadWithTheReadersRules) {
    const PartCase& c = GetParam();
    try {
        // The second argument is the place the text is said to have, so a fault in its psi is
        // named combinations[2].leading.psi. No beam is passed, so the names of actions cannot be
        // checked here: "imposed" and "snow" are taken although nothing lists them.
        const kelvo::Combination combination =
            bf::parseCombination(c.json, "combinations[2]", "deck.json");
        EXPECT_EQ(c.message, "") << "taken: " << combination.name;
    } catch (const bf::FileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_TRUE(isOneSafeLine(error.what()));
    }
}

// Line and column count within the part's own text: in {"name": "x",} the closing brace that may
// not follow the comma is character 14, hence deck.json:1:14.
INSTANTIATE_TEST_SUITE_P(
    Table,
    CombinationTexts,
    testing::Values(
        PartCase{"fixed", R"({"name": "1.2D+1.6L", "permanent": {"unfavourable": 1.2,
                 "favourable": 0.9}, "factors": {"imposed": 1.6, "snow": 0.5}})",
                 ""},
        PartCase{"leading", R"({"name": "6.10a", "permanent": {"unfavourable": 1.35,
                 "favourable": 1}, "leading": {"factor": 1.5, "psi": "psi0"},
                 "accompanying": {"factor": 1.5, "psi": "psi0"}})",
                 ""},
        PartCase{"syntax", R"({"name": "x",})",
                 "deck.json:1:14: combinations[2]: syntax error while parsing object key - "
                 "unexpected '}'; expected string literal"},
        PartCase{"both", R"({"name": "x", "permanent": {"unfavourable": 1, "favourable": 1},
                 "factors": {}, "leading": {"factor": 1}})",
                 "deck.json: combinations[2].leading: a combination gives fixed \"factors\" or a "
                 "leading rule (\"leading\" and \"accompanying\"), not both"},
        PartCase{"badPsi", R"({"name": "x", "permanent": {"unfavourable": 1, "favourable": 1},
                 "leading": {"factor": 1, "psi": "psi3"}, "accompanying": {"factor": 0}})",
                 "deck.json: combinations[2].leading.psi: \"psi3\" is not \"psi0\", \"psi1\" or "
                 "\"psi2\""},
        PartCase{"factorAsString", R"({"name": "x", "permanent": {"unfavourable": 1,
                 "favourable": 1}, "factors": {"snow": "0.5"}})",
                 "deck.json: combinations[2].factors.snow: expected a number, got the string "
                 "\"0.5\""}),
    [](const testing::TestParamInfo<PartCase>& param) { return param.param.name; });

// A floor beam with actions, a set of factors, two combinations (one of each form) and their
// envelope.
const std::string kActionBeam = R"({
  "spans": [{"length": 6, "E": 2.1e8, "I": 2.313e-4}, {"length": 7.5, "E": 2.1e8, "I": 2.313e-4}],
  "actions": [{"name": "self-weight", "kind": "permanent"}, {"name": "finishes", "kind": "permanent"},
              {"name": "imposed", "kind": "variable", "psi0": 0.7, "psi1": 0.5, "psi2": 0.3},
              {"name": "snow", "kind": "variable", "psi0": 0.5, "psi1": 0.2, "psi2": 0}],
  "loads": [{"kind": "uniform", "span": "all", "value": 12, "action": "self-weight"},
            {"kind": "uniform", "span": 1, "value": 4.5, "action": "finishes"},
            {"kind": "uniform", "span": "all", "value": 9, "action": "imposed"},
            {"kind": "point", "span": 2, "value": 20, "position": 3, "action": "snow",
             "category": "variable"}],
  "traffic": {"models": [{"lane": 9}]},
  "factors": {"uls": {"permanentUnfavourable": 1.35, "permanentFavourable": 1, "variable": 1.5}},
  "combinations": [
    {"name": "6.10a", "permanent": {"unfavourable": 1.35, "favourable": 1,
                                    "actions": {"finishes": {"unfavourable": 1.5, "favourable": 0}}},
     "leading": {"factor": 1.5, "psi": "psi0"}, "accompanying": {"factor": 1.5, "psi": "psi0"}},
    {"name": "fixed", "permanent": {"unfavourable": 1.2, "favourable": 0.9},
     "factors": {"imposed": 1.6, "snow": 0.5}}],
  "envelopes": [{"name": "STR", "combinations": ["6.10a", "fixed"]}]
})";

// A rule broken by a file of actions and combinations that the writer can write: the reader of
// its text and checkFields of its fields refuse it with the same line.
struct Broken {
    // Used for the test's name and as the printed form of the row.
    std::string name;
    // Breaks one rule in a freshly parsed kActionBeam. It works on the model's types, so it can
    // only make files that the writer is able to write; faults of JSON type or missing fields are
    // in refusedTexts.
    std::function<void(bf::BeamFile&)> change;
    std::string message;
};

void PrintTo(const Broken& c, std::ostream* os) {
    *os << c.name;
}

// The indexes refer to kActionBeam: actions 0 to 3 are self-weight, finishes, imposed and snow,
// load 3 is the snow load, combination 0 has the leading rule and combination 1 the fixed factors.
// Reordering that text means going through these rows again. Its traffic names no action, and the
// expected lists of variable actions then include "traffic" besides the two listed.
std::vector<Broken> brokenFiles() {
    using kelvo::Category;
    // The common end of the lines about names used twice across the three lists.
    const std::string shared =
        " already (sets of factors, combinations and envelopes share their names)";
    // The last row shows that actions raise the count against the limit: 2 x 100001 x 75 =
    // 15000150 values, where the beams without actions in the hostile table count 25 per section.
    return {
        {"psiAboveOne", [](bf::BeamFile& f) { f.beam.actions[2].psi0 = 1.5; },
         "beam.json: actions[2].psi0: 1.5 is outside 0 to 1"},
        {"psiOnPermanent", [](bf::BeamFile& f) { f.beam.actions[0].psi1 = 0.5; },
         "beam.json: actions[0].psi1: a permanent action has no psi (psi0, psi1 and psi2 are the "
         "combination factors of variable actions)"},
        {"actionTwice", [](bf::BeamFile& f) { f.beam.actions[1].name = "self-weight"; },
         "beam.json: actions[1].name: \"self-weight\" names actions[0] already"},
        {"actionWithoutName", [](bf::BeamFile& f) { f.beam.actions[3].name = ""; },
         "beam.json: actions[3].name: an action needs a name"},
        {"longActionName", [](bf::BeamFile& f) { f.beam.actions[3].name = std::string(101, 's'); },
         "beam.json: actions[3].name: 101 characters, more than the limit of 100"},
        {"tooManyActions",
         [](bf::BeamFile& f) {
             // The beam has 4 actions, so 97 more make 101, one over the limit. The names differ
             // from each other and from the four, which keeps the rule on repeated names out of
             // it.
             for (int i = 0; i < 97; ++i) {
                 f.beam.actions.push_back({std::to_string(i) + "q", Category::variable});
             }
         },
         "beam.json: actions: more than 100 actions (the limit)"},
        {"loadWithoutAction", [](bf::BeamFile& f) { f.beam.loads[2].action = ""; },
         "beam.json: loads[2].action: the beam lists its actions: each load names one"},
        {"loadOfUnknownAction", [](bf::BeamFile& f) { f.beam.loads[2].action = "wind"; },
         "beam.json: loads[2].action: the beam has no action \"wind\""},
        {"loadOfAnotherKind",
         [](bf::BeamFile& f) { f.beam.loads[3].category = Category::permanent; },
         "beam.json: loads[3].category: permanent, but its action \"snow\" is variable"},
        {"trafficOfUnknownAction", [](bf::BeamFile& f) { f.beam.traffic.action = "lorries"; },
         "beam.json: traffic.action: the beam has no action \"lorries\""},
        {"trafficOfPermanentAction", [](bf::BeamFile& f) { f.beam.traffic.action = "finishes"; },
         "beam.json: traffic.action: \"finishes\" is a permanent action; traffic is variable"},
        {"combinationOfUnknownAction",
         [](bf::BeamFile& f) { f.combinations[1].factors[1].first = "wind"; },
         "beam.json: combinations[1].factors.wind: the beam has no action \"wind\" (its variable "
         "actions: imposed, snow, traffic)"},
        {"fixedFactorOfPermanentAction",
         [](bf::BeamFile& f) { f.combinations[1].factors[0].first = "finishes"; },
         "beam.json: combinations[1].factors.finishes: \"finishes\" is a permanent action; this "
         "factor is for variable actions (imposed, snow, traffic)"},
        {"permanentFactorOfVariableAction",
         [](bf::BeamFile& f) { f.combinations[0].permanentActions[0].first = "snow"; },
         "beam.json: combinations[0].permanent.actions.snow: \"snow\" is a variable action; this "
         "factor is for permanent actions (self-weight, finishes)"},
        {"negativeFixedFactor", [](bf::BeamFile& f) { f.combinations[1].factors[1].second = -0.5; },
         "beam.json: combinations[1].factors.snow: -0.5 is not a finite factor of 0 or more"},
        {"negativeLeadingFactor", [](bf::BeamFile& f) { f.combinations[0].leading.factor = -1.5; },
         "beam.json: combinations[0].leading.factor: -1.5 is not a finite factor of 0 or more"},
        {"negativePermanentOverride",
         [](bf::BeamFile& f) { f.combinations[0].permanentActions[0].second.favourable = -1; },
         "beam.json: combinations[0].permanent.actions.finishes.favourable: -1 is not a finite "
         "factor of 0 or more"},
        {"bothForms",
         [](bf::BeamFile& f) {
             // Combination 0 keeps its leading rule, so adding a fixed factor gives it both forms.
             f.combinations[0].factors = {{"imposed", 1.5}};
         },
         "beam.json: combinations[0].leading: a combination gives fixed \"factors\" or a leading "
         "rule (\"leading\" and \"accompanying\"), not both"},
        {"factorTwice", [](bf::BeamFile& f) { f.combinations[1].factors[1].first = "imposed"; },
         "beam.json: combinations[1].factors.imposed: given twice (a key appears once in an "
         "object)"},
        {"controlInFactorKey",
         [](bf::BeamFile& f) { f.combinations[1].factors[1].first = "sn\now"; },
         "beam.json: combinations[1].factors[\"sn\\now\"]: the key holds the control character "
         "U+000A at character 3"},
        {"longFactorKey",
         [](bf::BeamFile& f) { f.combinations[1].factors[1].first = std::string(101, 'w'); },
         "beam.json: combinations[1].factors[\"" + std::string(40, 'w') +
             "\"... (101 characters)]: 101 characters, more than the limit of 100"},
        {"combinationWithoutName", [](bf::BeamFile& f) { f.combinations[1].name = ""; },
         "beam.json: combinations[1].name: a combination needs a name"},
        {"combinationNamedAsASet", [](bf::BeamFile& f) { f.combinations[1].name = "uls"; },
         "beam.json: combinations[1].name: \"uls\" names factors.uls" + shared},
        {"combinationTwice", [](bf::BeamFile& f) { f.combinations[1].name = "6.10a"; },
         "beam.json: combinations[1].name: \"6.10a\" names combinations[0].name" + shared},
        {"envelopeNamedAsACombination", [](bf::BeamFile& f) { f.envelopes[0].name = "fixed"; },
         "beam.json: envelopes[0].name: \"fixed\" names combinations[1].name" + shared},
        {"envelopeOfUnknownCombination",
         [](bf::BeamFile& f) { f.envelopes[0].combinations[1] = "6.10b"; },
         "beam.json: envelopes[0].combinations[1]: the beam has no combination \"6.10b\" (its "
         "combinations: 6.10a, fixed)"},
        {"envelopeListingTwice", [](bf::BeamFile& f) { f.envelopes[0].combinations[1] = "6.10a"; },
         "beam.json: envelopes[0].combinations[1]: \"6.10a\" is listed already "
         "(envelopes[0].combinations[0])"},
        {"envelopeOfNothing", [](bf::BeamFile& f) { f.envelopes[0].combinations.clear(); },
         "beam.json: envelopes[0].combinations: an envelope names at least 1 combination"},
        {"tooManySetsOfFactors",
         [](bf::BeamFile& f) {
             // The 97 copies and the 2 combinations of the file make 99, and the set "uls" makes
             // 100, which is still allowed. The envelope is then number 101, and that is why the
             // message names envelopes[0].
             for (int i = 0; i < 97; ++i) {
                 kelvo::Combination c = f.combinations[1];
                 c.name = std::to_string(i) + "c";
                 f.combinations.push_back(c);
             }
         },
         "beam.json: envelopes[0]: more than 100 sets of factors, combinations and envelopes "
         "together (the limit)"},
        {"sectionsWithActions", [](bf::BeamFile& f) { f.sections = 100000; },
         "beam.json: sections: the results would hold 15000150 section values (2 spans x 100001 "
         "sections x 75), more than the limit of 10000000"},
    };
}

class BrokenFiles : public testing::TestWithParam<Broken> {};

TEST_P(BrokenFiles, AreRefusedByTheReaderAndFieldByFieldInTheSameLine) {
    const Broken& c = GetParam();
    // Parsed anew for each row, so a change cannot carry over to the next one.
    bf::BeamFile file = bf::parseBeamFile(kActionBeam, "beam.json");
    // Taken before the change, because a row may add combinations and the number of sets from
    // "factors" has to stay what it was in the text.
    const std::size_t plainSets = file.partialFactorSets();
    c.change(file);
    // The writer writes the sets of "factors" that come before one set per combination and
    // envelope.
    file.factors.resize(plainSets);
    // The compiled sets are replaced by empty ones, one for each combination and envelope that
    // exists after the change, so that the list has its usual length again. With the 97 added
    // combinations that is 1 + 99 + 1 = 101 entries. Both the writer and fieldsOf depend on how
    // many of them come from "factors".
    file.factors.resize(plainSets + file.combinations.size() + file.envelopes.size());
    const std::string text = bf::beamFileText(file);
    try {
        static_cast<void>(bf::parseBeamFile(text, "beam.json"));
        // ADD_FAILURE and not FAIL, so the check of the fields below still runs.
        ADD_FAILURE() << "the reader accepted\n" << text;
    } catch (const bf::FileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message) << text;
        EXPECT_TRUE(isOneSafeLine(error.what()));
    }
    // The same line is expected from checkFields, whose input never was a text. A rule enforced on
    // one of the two ways only shows up here.
    try {
        static_cast<void>(bf::checkFields(fieldsOf(file), "beam.json"));
        ADD_FAILURE() << "checkFields accepted";
    } catch (const bf::FileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         BrokenFiles,
                         testing::ValuesIn(brokenFiles()),
                         [](const testing::TestParamInfo<Broken>& param) {
                             return param.param.name;
                         });

// What only a text can break: types, fields, forms; each refusal names the field.
std::vector<PartCase> refusedTexts() {
    // The smallest beam that is valid by itself, so the fields added to it are what the refusal is
    // about.
    const std::string spans = R"("spans": [{"length": 6, "E": 1, "I": 1}])";
    const std::string actions =
        R"("actions": [{"name": "dead", "kind": "permanent"}, {"name": "snow", "kind": "variable"}])";
    // The lambda refers to the local spans and is only called while the table is being built.
    const auto beam = [&](const std::string& fields) { return "{" + spans + ", " + fields + "}"; };
    const std::string permanent = R"("permanent": {"unfavourable": 1.35, "favourable": 1})";
    // Some rows fix which fault is named first. The envelope without a name also lists no
    // combinations, yet the missing name is expected. In the same way a combination with only one
    // half of the leading rule is told which half is missing, not that it lacks a variable part.
    return {
        {"actionsAsObject", beam(R"("actions": {})"),
         "beam.json: actions: expected an array, got an object"},
        {"actionWithoutKind", beam(R"("actions": [{"name": "dead"}])"),
         "beam.json: actions[0].kind: missing"},
        {"actionOfAnotherKind", beam(R"("actions": [{"name": "dead", "kind": "dead"}])"),
         "beam.json: actions[0].kind: \"dead\" is not \"permanent\" or \"variable\""},
        {"unknownPsi", beam(R"("actions": [{"name": "snow", "kind": "variable", "psi3": 0}])"),
         "beam.json: actions[0].psi3: unknown field (known here: name, kind, psi0, psi1, psi2)"},
        {"psiAsString", beam(R"("actions": [{"name": "snow", "kind": "variable", "psi0": "0.5"}])"),
         "beam.json: actions[0].psi0: expected a number, got the string \"0.5\""},
        {"actionOfNoActions",
         beam(R"("loads": [{"kind": "uniform", "span": 1, "value": 1, "action": "snow"}])"),
         "beam.json: loads[0].action: the beam has no action \"snow\" (it lists no actions: its "
         "permanent loads are the action \"permanent\")"},
        {"actionAsNumber",
         beam(actions + R"(, "loads": [{"kind": "uniform", "span": 1, "value": 1, "action": 2}])"),
         "beam.json: loads[0].action: expected a string, got the number 2"},
        {"trafficActionAsNumber", beam(R"("traffic": {"action": 1, "models": [{"lane": 9}]})"),
         "beam.json: traffic.action: expected a string, got a number"},
        {"combinationsAsObject", beam(R"("combinations": {"uls": {}})"),
         "beam.json: combinations: expected an array, got an object"},
        {"combinationWithoutPermanent", beam(R"("combinations": [{"name": "c", "factors": {}}])"),
         "beam.json: combinations[0].permanent: missing"},
        {"combinationWithoutVariablePart",
         beam(R"("combinations": [{"name": "c", )" + permanent + "}]"),
         "beam.json: combinations[0]: no variable part: give fixed \"factors\" per action or a "
         "leading rule (\"leading\" and \"accompanying\")"},
        {"leadingAlone",
         beam(R"("combinations": [{"name": "c", )" + permanent +
              R"(, "leading": {"factor": 1.5}}])"),
         "beam.json: combinations[0].accompanying: missing"},
        {"accompanyingAlone",
         beam(R"("combinations": [{"name": "c", )" + permanent +
              R"(, "accompanying": {"factor": 1.5}}])"),
         "beam.json: combinations[0].leading: missing"},
        {"unknownCombinationField",
         beam(R"("combinations": [{"name": "c", )" + permanent + R"(, "factors": {}, "psi": 1}])"),
         "beam.json: combinations[0].psi: unknown field (known here: name, permanent, factors, "
         "leading, accompanying)"},
        {"psiAsNumber",
         beam(R"("combinations": [{"name": "c", )" + permanent +
              R"(, "leading": {"factor": 1.5, "psi": 0.7}, "accompanying": {"factor": 1}}])"),
         "beam.json: combinations[0].leading.psi: expected a string, got the number 0.7"},
        {"permanentOverrideWithoutFavourable",
         beam(actions + R"(, "combinations": [{"name": "c", "permanent": {"unfavourable": 1,
              "favourable": 1, "actions": {"dead": {"unfavourable": 1.35}}}, "factors": {}}])"),
         "beam.json: combinations[0].permanent.actions.dead.favourable: missing"},
        {"envelopeOfAString", beam(R"("envelopes": [{"name": "e", "combinations": "c"}])"),
         "beam.json: envelopes[0].combinations: expected an array, got the string \"c\""},
        {"envelopeWithoutName", beam(R"("envelopes": [{"combinations": []}])"),
         "beam.json: envelopes[0].name: missing"},
    };
}

class RefusedTexts : public testing::TestWithParam<PartCase> {};

// As for the hostile files, the whole line is compared and must be short and printable.
TEST_P(RefusedTexts, AreRefusedNamingTheField) {
    const PartCase& c = GetParam();
    try {
        static_cast<void>(bf::parseBeamFile(c.json, "beam.json"));
        FAIL() << "accepted";
    } catch (const bf::FileError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_TRUE(isOneSafeLine(error.what()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         RefusedTexts,
                         testing::ValuesIn(refusedTexts()),
                         [](const testing::TestParamInfo<PartCase>& param) {
                             return param.param.name;
                         });

// A load's category, when it gives none, is its action's kind; a file without actions keeps
// its two default actions, which a load may name.
TEST(Actions, GiveTheirKindToTheLoadsThatNameThem) {
    // Loads 0 and 2 give no category of their own, so what is checked below can only come from the
    // kind of the actions they name.
    const bf::BeamFile file = bf::parseBeamFile(kActionBeam, "beam.json");
    EXPECT_EQ(file.beam.loads[0].category, kelvo::Category::permanent);
    EXPECT_EQ(file.beam.loads[2].category, kelvo::Category::variable);
    // This beam lists no actions, and its load names the default action "variable".
    const bf::BeamFile plain = bf::parseBeamFile(
        R"({"spans": [{"length": 6, "E": 1, "I": 1}],
            "loads": [{"kind": "uniform", "span": 1, "value": 1, "action": "variable"}]})",
        "beam.json");
    EXPECT_EQ(plain.beam.loads[0].category, kelvo::Category::variable);
    // Factors, combinations and envelopes in the order of the results, each compiled.
    ASSERT_EQ(file.factors.size(), 4U);
    // One set from "factors", two combinations and one envelope make the four entries asserted
    // above, in that order, so the envelope STR is at index 3.
    EXPECT_EQ(file.partialFactorSets(), 1U);
    // The plain set "uls" is included: it too carries a compiled combination and not just its
    // three numbers.
    for (const bf::FactorSet& set : file.factors) {
        EXPECT_NE(set.factors.combination, nullptr) << set.name;
    }
    EXPECT_EQ(file.factors[3].name, "STR");
    EXPECT_EQ(file.factors[3].factors.combination->worstOf.size(), 2U);
}

// --- Combinations of a file against separate analyses -----------------------------------------

// Every value of the envelopes, in one order.
std::vector<kelvo::Bound> boundsOf(const kelvo::Envelopes& envelopes) {
    // First the sections span by span with five values each, then the supports with three each.
    // Section k of the first span thus starts at index 5k. The order itself does not matter, but
    // the comparisons below pair values by index, so all analyses must be of the same spans and
    // the same number of sections.
    std::vector<kelvo::Bound> bounds;
    for (const kelvo::SpanEnvelope& span : envelopes.spans) {
        for (const kelvo::SectionEnvelope& s : span.sections) {
            bounds.insert(bounds.end(),
                          {s.momentLeft, s.momentRight, s.shearLeft, s.shearRight, s.deflection});
        }
    }
    for (const kelvo::SupportEnvelope& s : envelopes.supports) {
        bounds.insert(bounds.end(), {s.reaction, s.moment, s.settlement});
    }
    return bounds;
}

// The envelopes of the loads of each action alone, a beam without actions (a permanent action's
// value is its bound's permanent value, a variable one's parts the variable parts).
struct Separate {
    // The three lists run in parallel, one entry per action in the order of the file.
    std::vector<std::string> names;
    std::vector<kelvo::Category> kinds;
    std::vector<std::vector<kelvo::Bound>> bounds;  // [action][value]
};

// Analyses the beam once per action with only that action's loads, so each result shows the effect
// of a single action and can be given its factor afterwards.
Separate separateAnalyses(const bf::BeamFile& file) {
    Separate separate;
    for (const kelvo::Action& action : file.beam.actions) {
        // A copy, so the file stays whole for the next action. The actions are cleared together
        // with the names in the loads: a beam that lists actions needs one on each load, and one
        // that lists none does not know these names. Spans, supports and ends stay, and so would a
        // traffic, which would then be part of each analysis.
        kelvo::Beam beam = file.beam;
        beam.actions.clear();
        beam.loads.clear();
        // The load is copied in the loop because its action is erased. It keeps its category, so a
        // permanent load still ends up in the permanent part of the bounds.
        for (kelvo::Load load : file.beam.loads) {
            if (load.action == action.name) {
                load.action.clear();
                beam.loads.push_back(load);
            }
        }
        separate.names.push_back(action.name);
        separate.kinds.push_back(action.kind);
        separate.bounds.push_back(boundsOf(kelvo::Model(beam).envelopes(file.sections)));
    }
    return separate;
}

// Returns a reference into the file's own list, so the file must outlive it.
const kelvo::PartialFactors& setNamed(const bf::BeamFile& file, const std::string& name) {
    const auto found = std::find_if(file.factors.begin(), file.factors.end(),
                                    [&name](const bf::FactorSet& set) { return set.name == name; });
    if (found == file.factors.end()) {
        // A misspelt or missing set ends the test with its name in the message; a reference to
        // nothing could not be returned.
        throw std::runtime_error("no set " + name);
    }
    return found->factors;
}

// The factors of a combination written out: the permanent actions' pair, each variable
// action's accompanying factor and its leading one (none: fixed factors).
struct HandCombination {
    // The two numbers apply to each permanent action on its own, according to the sign of its
    // effect, and not to the permanent effects as a sum.
    double unfavourable;
    double favourable;
    std::vector<double> accompanying;  // per action, in the file's order (0 for permanent ones)
    std::vector<double> leading;       // empty: no leading rule
};

// The bounds of value i combined by hand from the separate analyses.
kelvo::FactoredBound byHand(const Separate& sep, const HandCombination& c, std::size_t i) {
    // Forms the bounds without the library's combination code: the permanent actions first, then
    // the worst of the variable ones, added at the end.
    double lower = 0.0;
    double upper = 0.0;
    for (std::size_t a = 0; a < sep.names.size(); ++a) {
        if (sep.kinds[a] == kelvo::Category::permanent) {
            const double p = sep.bounds[a][i].permanent;
            // An effect that pushes a bound outward takes the unfavourable factor, one that pulls
            // it back the favourable one. With -100 and the factors 1.35 and 1.0, the lower bound
            // gets -135 and the upper one -100.
            lower += (p < 0.0 ? c.unfavourable : c.favourable) * p;
            upper += (p > 0.0 ? c.unfavourable : c.favourable) * p;
        }
    }
    // Each variable action leads in turn; a bound keeps the worst.
    double worstLower = 0.0;
    // Both start at zero, so variable actions can only widen the bounds and never narrow them.
    double worstUpper = 0.0;
    // With fixed factors there is nothing to alternate, so one pass is enough and the value of
    // lead is not used. With a leading rule the loop also goes through the permanent actions. In
    // those passes all variable actions are accompanying, which makes no difference as long as the
    // leading factors are no smaller, as in the cases below.
    const std::size_t leaders = c.leading.empty() ? 1 : sep.names.size();
    for (std::size_t lead = 0; lead < leaders; ++lead) {
        double l = 0.0;
        double u = 0.0;
        for (std::size_t a = 0; a < sep.names.size(); ++a) {
            if (sep.kinds[a] == kelvo::Category::variable) {
                // For 6.10 with imposed leading, the effects get 1.5 for imposed and 0.75 for
                // snow; with snow leading they get 1.05 and 1.5.
                const double f = !c.leading.empty() && a == lead ? c.leading[a] : c.accompanying[a];
                l += f * sep.bounds[a][i].negativeVariable;
                u += f * sep.bounds[a][i].positiveVariable;
            }
        }
        // The two bounds are kept apart, so one action may lead for the lower bound and another
        // for the upper.
        worstLower = std::min(worstLower, l);
        worstUpper = std::max(worstUpper, u);
    }
    return {lower + worstLower, upper + worstUpper};
}

// Compares a set of the file with the hand calculation for all sections and supports. The list has
// one entry for a combination and several for an envelope, which takes the outermost bound of them
// all.
void expectBoundsByHand(const bf::BeamFile& file,
                        const Separate& separate,
                        const std::string& set,
                        const std::vector<HandCombination>& worstOf) {
    // Here the beam is analysed with all its actions at once. The spans and sections are those of
    // the separate analyses, so index i means the same value in both.
    const std::vector<kelvo::Bound> bounds =
        boundsOf(kelvo::Model(file.beam).envelopes(file.sections, file.hinges));
    const kelvo::PartialFactors& factors = setNamed(file, set);
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const kelvo::FactoredBound f = kelvo::factored(bounds[i], factors);
        // Infinite starting values let the first entry set both bounds; with an empty list the
        // comparison would be against infinity and fail.
        double lower = std::numeric_limits<double>::infinity();
        double upper = -lower;
        for (const HandCombination& c : worstOf) {
            const kelvo::FactoredBound h = byHand(separate, c, i);
            lower = std::min(lower, h.lower);
            upper = std::max(upper, h.upper);
        }
        // The tolerance is relative to the size of the bounds. The small constant leaves an
        // absolute margin of 1e-15, so that rounding is still allowed where both bounds are zero.
        const double scale = 1e-9 * (std::abs(lower) + std::abs(upper) + 1e-6);
        EXPECT_NEAR(f.lower, lower, scale) << set << " value " << i;
        EXPECT_NEAR(f.upper, upper, scale) << set << " value " << i;
    }
}

// The combinations of the EN 1990 example against the analyses of each action alone, combined
// with the factors of the code written out here: 6.10 with each variable action leading in turn,
// the envelope of 6.10a and 6.10b, and the frequent combination.
TEST(Combinations, OfAFileAreTheSeparateAnalysesCombinedByHand) {
    const bf::BeamFile file =
        bf::readBeamFile((kExamples / "combinations" / "floor_beam_en1990.json").string());
    const Separate separate = separateAnalyses(file);
    // The factors below are listed by position, so the order of the actions has to be certain
    // first; with another order the comparisons would mean nothing, hence the ASSERT.
    ASSERT_EQ(separate.names,
              (std::vector<std::string>{"self-weight", "finishes", "imposed", "snow"}));
    // Multiplied by 1.5 these give the accompanying factors 1.05 for imposed and 0.75 for snow.
    const double imposed0 = 0.7;
    const double snow0 = 0.5;
    // The first two places in each list belong to the permanent actions. They hold zeros that
    // byHand does not read and only keep the positions in step.
    expectBoundsByHand(file, separate, "6.10",
                       {{1.35, 1.0, {0, 0, 1.5 * imposed0, 1.5 * snow0}, {0, 0, 1.5, 1.5}}});
    // The first entry is 6.10a, in which the leading action is reduced as well, so its two lists
    // are the same. The second is 6.10b, with the lower permanent factor and the leading action at
    // its full 1.5.
    expectBoundsByHand(
        file, separate, "STR",
        {{1.35, 1.0, {0, 0, 1.5 * imposed0, 1.5 * snow0}, {0, 0, 1.5 * imposed0, 1.5 * snow0}},
         {1.15, 1.0, {0, 0, 1.5 * imposed0, 1.5 * snow0}, {0, 0, 1.5, 1.5}}});
    // The permanent actions count once on either side. The leading action takes 0.5 or 0.2, and
    // the accompanying ones 0.3 or 0.0, so snow contributes only when it leads.
    expectBoundsByHand(file, separate, "frequent",
                       {{1.0, 1.0, {0, 0, 0.3, 0.0}, {0, 0, 0.5, 0.2}}});
}

// The basic combinations of fixed factors, and their envelope, of the load and resistance factor
// example.
TEST(Combinations, OfFixedFactorsAreTheSeparateAnalysesCombinedByHand) {
    const bf::BeamFile file =
        bf::readBeamFile((kExamples / "combinations" / "floor_beam_lrfd.json").string());
    const Separate separate = separateAnalyses(file);
    // Without leading factors byHand uses the fixed ones in a single pass. The two permanent
    // factors are equal in these combinations, so the sign of a permanent effect makes no
    // difference.
    const HandCombination d14{1.4, 1.4, {0, 0, 0, 0}, {}};
    const HandCombination live{1.2, 1.2, {0, 0, 1.6, 0.5}, {}};
    const HandCombination snow{1.2, 1.2, {0, 0, 1.0, 1.6}, {}};
    // The smallest permanent factor of the four. It governs where a permanent effect has the
    // opposite sign to the bound being sought and so holds it back.
    const HandCombination d09{0.9, 0.9, {0, 0, 0, 0}, {}};
    // One combination is checked alone, which shows that it is right before it is hidden among the
    // others of the envelope.
    expectBoundsByHand(file, separate, "1.2D + 1.6L + 0.5S", {live});
    // The envelope may take its lower bound from one combination and its upper bound from another.
    expectBoundsByHand(file, separate, "basic", {d14, live, snow, d09});
}

// A combination of the file is the one that kelvo::combinationFactors compiles from the same
// factors given in C++, bound for bound; the leading action at the middle support is the
// imposed load, and the envelope says which of its combinations governs.
TEST(Combinations, OfAFileAreThoseCompiledFromTheModelsTypes) {
    const bf::BeamFile file =
        bf::readBeamFile((kExamples / "combinations" / "floor_beam_en1990.json").string());
    // Repeats in C++ what the file says for 6.10: 1.5 on the leading action without psi, and 1.5
    // times psi0 on the others.
    kelvo::Combination c;
    c.name = "6.10";
    c.permanent = {1.35, 1.0};
    c.leadingRule = true;
    c.leading = {1.5, kelvo::Psi::none};
    c.accompanying = {1.5, kelvo::Psi::psi0};
    kelvo::PartialFactors hand;
    // The factors hold their compiled combination through a shared pointer to a constant object,
    // so copies of them can use the same one. The beam is passed because the names and psi values
    // of its actions go into the compiled form.
    hand.combination = std::make_shared<const kelvo::CombinationFactors>(
        kelvo::combinationFactors(file.beam, c, "6.10"));
    const kelvo::Envelopes envelopes = kelvo::Model(file.beam).envelopes(file.sections);
    for (const kelvo::Bound& bound : boundsOf(envelopes)) {
        const kelvo::FactoredBound a = kelvo::factored(bound, setNamed(file, "6.10"));
        const kelvo::FactoredBound b = kelvo::factored(bound, hand);
        // Equality is exact here, unlike in the comparisons by hand, since both sets are to be the
        // same compiled numbers applied to the same bounds.
        EXPECT_EQ(a.lower, b.lower);
        EXPECT_EQ(a.upper, b.upper);
        EXPECT_EQ(a.leadingLower, b.leadingLower);
        EXPECT_EQ(a.leadingUpper, b.leadingUpper);
    }
    // The beam has two spans, so its supports are 0 to 2 and number 1 is the middle one. Its
    // hogging moment is negative, which is why the lower bound is looked at.
    const kelvo::Bound& support = envelopes.supports[1].moment;
    // The leading action is given by its index in the beam's list, where self-weight is 0,
    // finishes 1 and imposed 2.
    EXPECT_EQ(kelvo::factored(support, hand).leadingLower, 2);  // imposed
    // In an envelope the governing combination is given by its position in the envelope's list, so
    // 0 stands for 6.10a and 1 for 6.10b.
    const kelvo::FactoredBound str = kelvo::factored(support, setNamed(file, "STR"));
    // 6.10b (imposed leading at 1.5 over a permanent 1.15) hogs more than 6.10a.
    EXPECT_EQ(str.governingLower, 1);
    // For an envelope the leading action is that of the governing combination, which is again the
    // imposed load.
    EXPECT_EQ(str.leadingLower, 2);
}
}  // namespace combos

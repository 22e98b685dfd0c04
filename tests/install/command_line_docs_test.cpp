// The program's usage, the man page and the bash completion tell the same
// command line: every command and option the program's help names is in the
// man page and completed, the man page names no option the program lacks,
// the parser takes every option the help names, and every option the
// commands' code spells is in the help. The man page lints clean.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::HostProgram;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::RunOnPath;
using testing_support::RunProgram;
using testing_support::TempDir;
using Words = std::vector<std::string>;
using Options = std::set<std::string>;

// Text with every run of white space made one blank, trimmed.
std::string Normalized(const std::string& text)
{
    std::string normal = std::regex_replace(text, std::regex("\\s+"), " ");
    if (!normal.empty() && normal.front() == ' ') normal.erase(0, 1);
    if (!normal.empty() && normal.back() == ' ') normal.pop_back();
    return normal;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of `text` below the line `heading`, up to the next empty line.
std::vector<std::string> Block(const std::string& text, const std::string& heading)
{
    std::vector<std::string> block;
    bool inside = false;
    for (const auto& line : Lines(text)) {
        if (inside && line.empty()) break;
        if (inside) block.push_back(line);
        inside = inside || line == heading;
    }
    return block;
}

// Every option spelt in `text`: "-x" or "--word-word" standing on its own
// (after a blank, a bracket, a bar or a comma).
Options OptionTokens(const std::string& text)
{
    static const std::regex option(R"((^|[\s\[|(,])(--?[a-zA-Z][a-z0-9-]*))");
    Options found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[2]);
    return found;
}

// What one command's help says: its usage line (whitespace made single
// blanks, "usage: " dropped) and its options with their values.
struct CommandHelp {
    std::string usage;
    std::vector<std::pair<std::string, std::string>> options;  // {spelling, value or ""}
};

CommandHelp ParseHelp(const std::string& text)
{
    CommandHelp help;
    help.usage = Normalized(text.substr(0, text.find("\n\n")));
    if (help.usage.starts_with("usage: ")) help.usage.erase(0, 7);
    for (const auto& line : Block(text, "Options:")) {
        if (!line.starts_with("  -")) continue;  // a text's second line
        const std::string names = Normalized(line.substr(0, line.find("  ", 2)));
        std::string value;
        std::istringstream spellings(std::regex_replace(names, std::regex(","), ""));
        std::vector<std::string> words;
        for (std::string word; spellings >> word;) words.push_back(word);
        if (!words.empty() && words.back()[0] != '-') {
            value = words.back();
            words.pop_back();
        }
        for (const auto& word : words) help.options.emplace_back(word, value);
    }
    return help;
}

Options Spellings(const CommandHelp& help)
{
    Options spellings;
    for (const auto& option : help.options) spellings.insert(option.first);
    return spellings;
}

// A value for an option whose help names it `value`: a file, a folder, a
// request line, the first of its choices ("htm|mht"), or a number.
std::string SampleValue(const std::string& value, const TempDir& folder)
{
    if (value == "FILE") return folder / "page.htm";
    if (value == "DIR") return folder.Path().string();
    if (value == "LINE") return "X-Sample: 1";
    const std::size_t bar = value.find('|');
    return bar == std::string::npos ? "1" : value.substr(0, bar);
}

class CommandLineDocs : public testing::Test {
protected:
    ProgramResult Run(const Words& args)
    {
        ProgramOptions options;
        options.environment = {"XDG_CONFIG_HOME=" + config.Path().string()};
        return RunProgram(HostProgram(), args, options);
    }

    // The commands the program's usage lists, each with its help.
    std::vector<std::pair<std::string, CommandHelp>> Commands()
    {
        std::vector<std::pair<std::string, CommandHelp>> commands;
        for (const auto& line : Block(Run({"--help"}).out, "Commands:")) {
            const std::string name = Normalized(line).substr(0, Normalized(line).find(' '));
            commands.emplace_back(name, ParseHelp(Run({"help", name}).out));
        }
        return commands;
    }

    // The program's own options, from its usage.
    Options ProgramOptionSpellings()
    {
        Options options;
        for (const auto& line : Block(Run({"--help"}).out, "Options:")) options.merge(OptionTokens(line));
        return options;
    }

    // What bash completes for the words of a command line, the last being
    // the word completed, in `folder`.
    Options Completions(const Words& words, const std::string& folder = "")
    {
        Words args {"--norc", "--noprofile", "-c",
                    "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _pagestower; "
                    "printf '%s\\n' \"${COMPREPLY[@]}\"",
                    testing_support::SourceDir() + "/completion/pagestower.bash"};
        args.insert(args.end(), words.begin(), words.end());
        ProgramOptions options;
        options.folder = folder;
        const ProgramResult result = RunOnPath("bash", args, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        Options completions;
        for (const auto& line : Lines(result.out))
            if (!line.empty()) completions.insert(line);
        return completions;
    }

    // The man page as man shows it, on lines long enough that nothing
    // wraps or is hyphenated.
    std::string ManPage()
    {
        const ProgramResult page =
            RunOnPath("groff", {"-man", "-Tascii", "-P-cbou", "-rLL=300n", "-rHY=0", PAGESTOWER_MAN_PAGE});
        EXPECT_EQ(page.exitCode, 0) << page.err;
        return page.out;
    }

    TempDir config;
};

TEST_F(CommandLineDocs, TheManPageLintsClean)
{
    const ProgramResult mandoc = RunOnPath("mandoc", {"-T", "lint", "-W", "all", PAGESTOWER_MAN_PAGE});
    EXPECT_EQ(mandoc.exitCode, 0) << mandoc.err;
    EXPECT_EQ(mandoc.out + mandoc.err, "");
    const ProgramResult groff = RunOnPath("groff", {"-ww", "-man", "-z", PAGESTOWER_MAN_PAGE});
    EXPECT_EQ(groff.exitCode, 0) << groff.err;
    EXPECT_EQ(groff.err, "");
}

TEST_F(CommandLineDocs, EveryCommandPrintsItsHelpAndTurnsDownWhatItLacks)
{
    const auto commands = Commands();
    std::set<std::string> names;
    for (const auto& command : commands) names.insert(command.first);
    EXPECT_EQ(names, (std::set<std::string> {"about", "help", "info", "menu", "native-host", "register", "save", "unregister"}));
    for (const auto& [name, help] : commands) {
        SCOPED_TRACE(name);
        const ProgramResult asked = Run({"help", name});
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_EQ(help.usage.rfind("pagestower " + name, 0), 0u) << help.usage;
        for (const char* spelling : {"--help", "-h"}) {
            const ProgramResult own = Run({name, spelling});
            EXPECT_EQ(own.exitCode, 0);
            EXPECT_EQ(own.out, asked.out);
        }
        // An unknown option: the usage line, status 2.
        const ProgramResult wrong = Run({name, "--no-such-option"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_NE(Normalized(wrong.err).find("usage: " + help.usage), std::string::npos) << wrong.err;
    }
    EXPECT_EQ(Run({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(Run({"help", "no-such-command"}).exitCode, 2);
    EXPECT_EQ(Run({}).exitCode, 2);
}

TEST_F(CommandLineDocs, TheManPageSynopsisIsTheProgramsUsage)
{
    const std::string page = ManPage();
    const std::size_t start = page.find("\nSYNOPSIS\n");
    const std::size_t end = page.find("\nDESCRIPTION\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // One entry a paragraph.
    std::set<std::string> entries;
    const std::string synopsis = page.substr(start + 10, end - start - 10);
    for (std::size_t at = 0; at < synopsis.size();) {
        std::size_t next = synopsis.find("\n\n", at);
        if (next == std::string::npos) next = synopsis.size();
        const std::string entry = Normalized(synopsis.substr(at, next - at));
        if (!entry.empty()) entries.insert(entry);
        at = next + 2;
    }
    std::set<std::string> usages {"pagestower --help|--version"};
    for (const auto& [name, help] : Commands()) usages.insert(help.usage);
    EXPECT_EQ(entries, usages);
}

TEST_F(CommandLineDocs, EveryOptionIsInTheManPageAndIsCompleted)
{
    const Options documented = OptionTokens(ManPage());
    Options known = ProgramOptionSpellings();
    Options commandNames;
    for (const auto& [name, help] : Commands()) {
        SCOPED_TRACE(name);
        commandNames.insert(name);
        const Options spellings = Spellings(help);
        for (const auto& spelling : spellings) EXPECT_TRUE(documented.contains(spelling)) << spelling;
        EXPECT_EQ(Completions({"pagestower", name, "-"}), spellings);
        known.insert(spellings.begin(), spellings.end());
    }
    // Nothing in the man page that the program does not take.
    for (const auto& token : documented) EXPECT_TRUE(known.contains(token)) << token;

    Options first = commandNames;
    first.insert({"-h", "--help", "--version"});
    EXPECT_EQ(Completions({"pagestower", ""}), first);
    EXPECT_EQ(Completions({"pagestower", "help", ""}), commandNames);
    EXPECT_EQ(Completions({"pagestower", "save", "--type", ""}), (Options {"htm", "mht"}));
    EXPECT_EQ(Completions({"pagestower", "save", "http://127.0.0.1/", "--timeout", ""}), Options {});
    // File names, blanks and all.
    TempDir folder;
    testing_support::WriteFileBytes(folder.Path() / "page one.htm", "");
    EXPECT_EQ(Completions({"pagestower", "save", "http://127.0.0.1/", "-o", "pa"}, folder.Path().string()),
              Options {"page one.htm"});
}

TEST_F(CommandLineDocs, TheParserTakesEveryOptionTheHelpNames)
{
    TempDir out;
    for (const auto& [name, help] : Commands()) {
        for (const auto& [spelling, value] : help.options) {
            SCOPED_TRACE(name + " " + spelling);
            // Nothing listens on port 1: a save gets as far as loading.
            Words args {name};
            if (help.usage.find("URL") != std::string::npos) args.push_back("http://127.0.0.1:1/");
            args.push_back(spelling);
            if (!value.empty()) args.push_back(SampleValue(value, out));
            const ProgramResult run = Run(args);
            EXPECT_NE(run.exitCode, 2) << run.err;
            EXPECT_NE(run.exitCode, -1) << "no status";
        }
    }
}

TEST_F(CommandLineDocs, EveryOptionTheCommandsSpellIsInTheirHelp)
{
    Options known = ProgramOptionSpellings();
    for (const auto& [name, help] : Commands()) known.merge(Spellings(help));
    static const std::regex literal("\"(--?[a-zA-Z][a-z0-9-]*)\"");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() + "/host")) {
        if (entry.path().extension() != ".cpp") continue;
        ++files;
        const std::string code = testing_support::ReadFileBytes(entry.path());
        for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it)
            EXPECT_TRUE(known.contains((*it)[1])) << (*it)[1] << " in " << entry.path().filename();
    }
    EXPECT_GT(files, 0);
}

} // namespace

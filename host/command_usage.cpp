#include "host/command_usage.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The width the texts are wrapped to, and where an option's text begins.
constexpr std::size_t kWidth = 79;
constexpr std::size_t kOptionColumn = 26;

// A constant of its own because AsksForHelp compares arguments with it directly, besides its place
// at the end of each option table.
const OptionUsage kHelpOption {"-h, --help", nullptr, "show this text"};

// save, menu and info: how the page is loaded.
const OptionUsage kEngineOption {"--engine", "chromium|builtin",
                                 "load the page in headless Chromium, which runs its scripts (the default where "
                                 "Chromium is installed), or with the built-in engine, which runs none"};
const OptionUsage kScriptsOption {"--scripts, --no-scripts", nullptr,
                                  "keep the page's scripts in what is saved, or leave them out (default: left out "
                                  "with Chromium, whose copy already holds what they built; kept with the built-in "
                                  "engine)"};

// save and menu: the addresses of a batch, the answers the save dialog
// takes from the command line, what every request carries, and the run's
// bounds.
const OptionUsage kPageOptions[] = {
    {"-o, --output", "FILE",
     "save to FILE and show no dialog (needed without a terminal); a FILE ending in .mht is a web archive, "
     "or nothing when none can be made"},
    {"-P, --directory-prefix", "DIR",
     "save into DIR under the name the dialog proposes (from the page's title), numbered when taken "
     "(page1.htm); a web page complete unless --type says otherwise, no stamps added"},
    {"-i, --input-file", "FILE",
     "save every address in FILE too, one a line (- for standard input; blank lines and lines starting "
     "with # are skipped)"},
    {"-j, --jobs", "N",
     "save N pages at once when there are several (default 4), on N processes of their own, so that one "
     "that fails or crashes stops none of the others; 1 saves them one after the other in this process"},
    {"--no-clobber", nullptr,
     "skip an address already saved into DIR (or a FILE that exists), so that a batch that stopped "
     "resumes without fetching the pages it saved"},
    {"--report", "FILE",
     "write a JSON line per address to FILE (- for standard output): address, file, status, files saved "
     "and failed, bytes, seconds"},
    {"--type", "htm|mht",
     "save a complete page or a web archive (offered for web pages and local HTML pages), whatever FILE's "
     "name; .htm or .mht is added to a FILE without an extension"},
    {"--date-stamp, --no-date-stamp", nullptr,
     "add the date to the file name, or not (default: as the dialog's box was left last time)"},
    {"--time-stamp, --no-time-stamp", nullptr, "add the time to the file name, or not (the same)"},
    {"--overwrite", nullptr, "replace an existing FILE"},
    {"-q, --quiet", nullptr, "print nothing but errors, and the summary when files failed"},
    {"--load-cookies", "FILE",
     "send the cookies of FILE (cookies.txt, the Netscape format browsers export) wherever their domain, "
     "path and secure flag allow, and keep those the servers set during the run"},
    {"--header", "LINE",
     "add the request line LINE (\"Name: value\") to every request; may be given more than once; an "
     "Authorization or Cookie line goes to the site of URL only"},
    {"-U, --user-agent", "TEXT", "send TEXT as every request's User-Agent"},
    {"--referer", "URL", "send URL as every request's Referer"},
    {"--ca-certificate", "FILE",
     "check https servers against the certificates in FILE (PEM) instead of the system's"},
    {"--no-check-certificate", nullptr,
     "do not check https servers' certificates at all (anyone between can read and change what is saved; "
     "a warning says so)"},
    {"--console", nullptr, "show the dialog and the progress on the terminal even where there is a desktop"},
    {"--timeout", "SECONDS", "stop the whole run after SECONDS (default 1800; 0 for no bound)"},
    {"--transfer-timeout", "SECONDS", "stop one transfer after SECONDS (default 600; 0 for no bound)"},
    {"--max-text-size", "MB",
     "save an HTML document or style sheet longer than MB megabytes unchanged, without analysing it "
     "(default 64)"},
    kEngineOption,
    kScriptsOption,
    kHelpOption,
};

const OptionUsage kInfoOptions[] = {kEngineOption, kScriptsOption, kHelpOption};

const OptionUsage kRegistrationOptions[] = {
    {"--browser", "chromium|firefox|all",
     "also register the browser extension's native host with the user's Chromium or Firefox, or both (its "
     "manifest in ~/.config/chromium/NativeMessagingHosts or ~/.mozilla/native-messaging-hosts); unregister "
     "removes exactly that file"},
    {"-q, --quiet", nullptr, "print nothing but errors"},
    kHelpOption,
};

const OptionUsage kHelpOnly[] = {kHelpOption};

const OptionUsage kAboutOptions[] = {
    {"--console", nullptr, "show the box on the terminal even where there is a desktop"},
    kHelpOption,
};

constexpr char kPageArguments[] = "[URL...] [-i FILE] [-o FILE | -P DIR] [OPTION...]";

const CommandUsage kCommandUsages[] = {
    {"save", kPageArguments, "save the page at URL, complete or as a .mht web archive",
     "Loads the page at URL (an http: or https: address, a file: address or a local file's path) as a "
     "browser does and saves it, asking where and how in the save dialog (the desktop's file chooser where "
     "there is a desktop, else on the terminal), the way of the browser's toolbar button. A complete page "
     "is the page's file and a folder beside it named after the file with \"_files\", holding its images, style sheets, scripts, movies and frame documents, with the links "
     "rewritten to the local copies; a web archive is one .mht file. A local file that is no HTML page is "
     "copied unchanged. Several addresses (or -i) make a batch: each page is saved into DIR (or the "
     "current folder) as -P says, several at once, and one closing line tells how many were saved.",
     kPageOptions},
    {"menu", kPageArguments, "the same, the way of the browser's context menu",
     "Saves the page as save does, the way of the browser's context menu: the module's class is created by "
     "its ProgID, so the module must be registered (pagestower register).",
     kPageOptions},
    {"info", "URL [--engine chromium|builtin] [--scripts|--no-scripts]", "print what a save of the page will find",
     "Loads the page at URL and prints, as XML on standard output, the page-info document the save's "
     "analysers write for it: every frame with its images, style sheets, scripts, the other files it "
     "loads, its HTML text, element tree and embedded players.",
     kInfoOptions},
    {"register", "[--browser chromium|firefox|all] [--quiet]",
     "register the module, so that its class is found by its ProgID",
     "Registers the module, so that its class is found by its ProgID, which the menu command and the "
     "browser extension's context-menu entry need. The keys go to HKEY_CLASSES_ROOT.reg in "
     "$XDG_CONFIG_HOME/pagestower.",
     kRegistrationOptions},
    {"unregister", "[--browser chromium|firefox|all] [--quiet]", "remove the module's registration",
     "Removes the module's registration.", kRegistrationOptions},
    {"native-host", "ORIGIN | MANIFEST ID", "serve the browser extension (its browser starts it)",
     "Serves the Pagestower extension of Chromium or Firefox over native messaging: the extension hands over "
     "the page its tab shows (each frame's document after its scripts, the cookies of its origins), which is "
     "then saved the way of the toolbar button or the context menu, with the desktop's windows. The browser "
     "starts it, as pagestower-native-host, for the extension alone: Chromium passes the caller's ORIGIN, "
     "Firefox the host's MANIFEST and the caller's ID.",
     kHelpOnly},
    {"about", "[--console]", "show the product's name, version and maker",
     "Shows the product's name, version and maker: in a window on the desktop, else on the terminal; "
     "without either, prints them.",
     kAboutOptions},
    {"help", "[COMMAND]", "show the usage and options of a command",
     "Shows the program's usage, or the usage and options of COMMAND.", kHelpOnly},
};

// `text` broken into lines of at most `width - indent` characters at its
// blanks, each line after the first indented by `indent` blanks. Blanks
// inside [...] do not break, so a bracketed option stays whole.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width = kWidth)
{
    // The first line is held to width - indent too, because the caller has already printed
    // something as wide as the indent in front of it. The indent must be smaller than the width:
    // the subtraction is unsigned and would wrap round to a huge limit.
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // The next word: up to a blank outside brackets.
        std::size_t end = start;
        int depth = 0;
        // "[--type htm|mht]" is thus one word of 16 characters. The brackets in a text must pair
        // up: after an unclosed one, the rest of the text counts as a single word.
        while (end < text.size() && (text[end] != ' ' || depth > 0)) {
            if (text[end] == '[') ++depth;
            if (text[end] == ']') --depth;
            ++end;
        }
        const std::string_view word = text.substr(start, end - start);
        // The 1 is the blank before the word. With indent 7 a line holds 72 characters: after 60,
        // a word of 11 still fits and one of 12 moves down. A word longer than a whole line is not
        // split; it stands alone and runs over.
        if (lineLength > 0 && lineLength + 1 + word.size() > width - indent) {
            wrapped += "\n" + std::string(indent, ' ');
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        // A run of blanks becomes a single break, and blanks at the end are dropped.
        start = text.find_first_not_of(' ', end);
        if (start == std::string_view::npos) break;
    }
    return wrapped;
}

} // namespace

// The spellings of an option: "-o, --output" gives "-o" and "--output".
bool IsSpellingOf(const OptionUsage& option, std::string_view arg)
{
    std::string_view names = option.names;
    while (!names.empty()) {
        const std::size_t comma = names.find(", ");
        // For "-h, --help" the comma is at 2, so "-h" is compared first and the rest starts at 4.
        // At the last spelling the comma is npos, and substr takes all that remains. Only an exact
        // match counts: "--output=FILE" is no spelling of "--output".
        if (names.substr(0, comma) == arg) return true;
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
    }
    return false;
}

std::span<const CommandUsage> CommandUsages() { return kCommandUsages; }

const CommandUsage* FindCommandUsage(std::string_view name)
{
    for (const auto& command : kCommandUsages)
        if (name == command.name) return &command;
    return nullptr;
}

const CommandUsage& UsageOf(std::string_view name)
{
    const CommandUsage* command = FindCommandUsage(name);
    // A missing name here is a mistake in the program, not in what the user typed; names from the
    // command line go through FindCommandUsage, which returns null instead.
    if (!command) throw std::logic_error("no usage for the command " + std::string(name));
    return *command;
}

void PrintUsageLine(std::FILE* out, const CommandUsage& command)
{
    const std::string line = "pagestower " + std::string(command.name) +
                             (*command.arguments ? " " + std::string(command.arguments) : "");
    // 7 is the length of "usage: ", so the following lines begin under the program's name.
    std::fprintf(out, "usage: %s\n", Wrap(line, 7).c_str());
}

void PrintCommandHelp(std::FILE* out, const CommandUsage& command)
{
    PrintUsageLine(out, command);
    std::fprintf(out, "\n%s\n\nOptions:\n", Wrap(command.description, 0).c_str());
    for (const auto& option : command.options) {
        std::string names = std::string("  ") + option.names + (option.value ? std::string(" ") + option.value : "");
        // At least two blanks must separate the names from the text. "  -o, --output FILE" has 19
        // characters and is padded with 7; "  --transfer-timeout SECONDS" has 28, so its text
        // starts on the next line at the same column.
        names += names.size() + 2 > kOptionColumn ? "\n" + std::string(kOptionColumn, ' ')
                                                  : std::string(kOptionColumn - names.size(), ' ');
        std::fprintf(out, "%s%s\n", names.c_str(), Wrap(option.text, kOptionColumn).c_str());
    }
}

void PrintProgramUsage(std::FILE* out)
{
    std::fprintf(out,
        "Usage: pagestower COMMAND [ARGS]\n"
        "       pagestower help [COMMAND]\n"
        "       pagestower --help | --version\n"
        "\n"
        "Saves a web page to disk: as a complete page (the HTML file and a\n"
        "<name>_files folder with its images, style sheets, scripts, movies\n"
        "and frame documents, links rewritten) or as a single-file web archive.\n"
        "\n"
        "Commands:\n");
    // The longest name, "unregister", has 10 characters, which leaves two blanks before the
    // summary.
    for (const auto& command : kCommandUsages) std::fprintf(out, "  %-12s%s\n", command.name, command.summary);
    std::fprintf(out,
        "\n"
        "Options:\n"
        "  -h, --help  show this text\n"
        "  --version   show the version\n"
        "\n"
        "pagestower help COMMAND shows a command's options; man pagestower tells all.\n");
}

bool AsksForHelp(const CommandUsage& command, const CommandArgs& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (IsSpellingOf(kHelpOption, args[i])) return true;
        const auto takesValue = [&](const OptionUsage& option) { return option.value && IsSpellingOf(option, args[i]); };
        // Steps over the option's value: in "URL -o --help" the last word is the file's name, so
        // no help is asked for, while in "URL -q --help" it is, as -q takes no value. When the
        // value is missing, the index just passes the end and the loop stops.
        if (std::any_of(command.options.begin(), command.options.end(), takesValue)) ++i;
    }
    return false;
}

int RunHelpCommand(const CommandArgs& args)
{
    if (args.empty()) {
        PrintProgramUsage(stdout);
        return 0;
    }
    // More than one argument also gives null, so it ends in the usage line and status 2, but
    // without the message about an unknown command.
    const CommandUsage* command = args.size() == 1 ? FindCommandUsage(args[0]) : nullptr;
    if (!command) {
        if (args.size() == 1) std::fprintf(stderr, "pagestower help: unknown command '%s'\n", args[0].c_str());
        PrintUsageLine(stderr, UsageOf("help"));
        return 2;
    }
    PrintCommandHelp(stdout, *command);
    return 0;
}

/*
 * Turns the arguments of one command into a SaveArgs, or into a reason for refusing them.
 * ParseSaveArgs walks the arguments once: it finds an option in the command's usage by its
 * spelling, then its handler in kHandlers by the names text, and calls that with the value.
 * Handlers write into the SaveArgs or into the global net::CurrentTransferOptions() and
 * net::CurrentContentLimits(), so part of the result lies outside the return value. Agree checks
 * the combination last. `problem` has to be empty on entry, since an empty one is read as success
 * in places.
 */
#include "host/save_options.h"

#include "host/command_usage.h"
#include "platform/net/content_limits.h"
#include "platform/net/transfer_options.h"
#include "ui/save_dialog.h"

#include <algorithm>
#include <cstdint>

namespace {

// What an option does with its value (empty for an option that takes
// none); false with the reason in `problem` for a value it refuses. The
// reason never repeats a value that may carry a secret (a request line).
using Handler = bool (*)(SaveArgs& parsed, const std::string& spelling, const std::string& value,
                         std::string& problem);

struct OptionHandler {
    // HandlerOf compares this as one string with the names in the usage, commas and spaces
    // included, so a change to either text must be made in both. An option left without a match is
    // refused as an unexpected argument.
    const char* names;  // the option's names, as its usage gives them
    bool perPage;       // handed to each page's save of a batch
    Handler handle;
};

// A whole number of at most `max` from `text`; false for anything else.
bool ParseNumber(const std::string& text, long max, long& value)
{
    // At most nine digits keep the value below 1000000000, which fits a 32-bit long, so std::stol
    // cannot go out of range. Signs and spaces are refused too. "0" passes, and a caller that
    // cannot take it has to check for itself.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stol(text);
    return value <= max;
}

// Quotes the value in the reason, so it serves the numeric options only. It returns false so that
// a handler can return the call itself.
bool BadValue(const std::string& spelling, const std::string& value, std::string& problem)
{
    problem = "bad value '" + value + "' for " + spelling;
    return false;
}

// A value that goes into a request as it stands: one line.
bool OneLine(const std::string& spelling, const std::string& value, std::string& problem)
{
    if (value.find_first_of("\r\n") == std::string::npos) return true;
    problem = spelling + " takes one line of text";
    return false;
}

bool Needs(const std::string& spelling, const std::string& value, const char* what, std::string& problem)
{
    if (!value.empty()) return true;
    problem = spelling + " needs " + what;
    return false;
}

// "Name: value", the name a token of RFC 9110 (letters, digits and
// !#$%&'*+-.^_`|~).
bool IsRequestLine(const std::string& line)
{
    // The first colon ends the name and later ones belong to the value: in "X-Time: 10:30" it is
    // at 6, and the six characters before it are tested. A colon at 0 would mean an empty name.
    // Nothing after the colon is required.
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    const auto tokenChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    return std::all_of(line.begin(), line.begin() + static_cast<long>(colon), tokenChar) &&
           line.find_first_of("\r\n") == std::string::npos;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer of Handler.
// Where an entry covers a switch and its opposite, the handler tells them apart by `spelling`. A
// false return ends the parse and the SaveArgs filled so far is dropped, so a handler may store a
// value there before checking it.
const OptionHandler kHandlers[] = {
    {"-o, --output", false,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         parsed.answers.fileName = value;
         return Needs(spelling, value, "a file name", problem);
     }},
    {"-P, --directory-prefix", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         parsed.folder = value;
         return Needs(spelling, value, "a folder", problem);
     }},
    {"-i, --input-file", false,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         parsed.inputFile = value;
         return Needs(spelling, value, "a file of addresses (- for standard input)", problem);
     }},
    {"-j, --jobs", false,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         long jobs = 0;
         // ParseNumber sets only the upper bound, so 0 is refused separately: 1 and 64 pass, 0 and
         // 65 do not.
         if (!ParseNumber(value, 64, jobs) || jobs < 1) return BadValue(spelling, value, problem);
         parsed.jobs = static_cast<int>(jobs);
         return true;
     }},
    {"--no-clobber", true,
     [](SaveArgs& parsed, const std::string&, const std::string&, std::string&) {
         parsed.noClobber = true;
         return true;
     }},
    {"--report", false,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         parsed.reportFile = value;
         return Needs(spelling, value, "a file (- for standard output)", problem);
     }},
    {"--type", true,
     [](SaveArgs& parsed, const std::string&, const std::string& value, std::string& problem) {
         if (value != "htm" && value != "mht") {
             problem = "unknown type '" + value + "' (htm or mht)";
             return false;
         }
         parsed.answers.fileType = value;
         return true;
     }},
    {"--date-stamp, --no-date-stamp", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string&, std::string&) {
         // Pairs the check box's text with the state wanted: --date-stamp adds true,
         // --no-date-stamp adds false. Giving both adds two entries, in the order given.
         parsed.answers.checks.emplace_back(CSaveDialog::kDateStampText, spelling == "--date-stamp");
         return true;
     }},
    {"--time-stamp, --no-time-stamp", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string&, std::string&) {
         parsed.answers.checks.emplace_back(CSaveDialog::kTimeStampText, spelling == "--time-stamp");
         return true;
     }},
    {"--overwrite", true,
     [](SaveArgs& parsed, const std::string&, const std::string&, std::string&) {
         parsed.answers.replaceExisting = true;
         return true;
     }},
    {"-q, --quiet", false,
     [](SaveArgs& parsed, const std::string&, const std::string&, std::string&) {
         parsed.quiet = true;
         return true;
     }},
    {"--console", false,
     [](SaveArgs& parsed, const std::string&, const std::string&, std::string&) {
         parsed.console = true;
         return true;
     }},
    {"--load-cookies", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         net::CurrentTransferOptions().cookieFile = value;
         return Needs(spelling, value, "a cookies.txt file", problem);
     }},
    {"--header", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         if (!IsRequestLine(value)) {
             problem = spelling + " needs a request line, \"Name: value\"";
             return false;
         }
         // Appended, so a repeated --header adds another line, while a repeated --referer replaces
         // the earlier one.
         net::CurrentTransferOptions().headers.push_back(value);
         return true;
     }},
    {"-U, --user-agent", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         net::CurrentTransferOptions().userAgent = value;
         return Needs(spelling, value, "a text", problem) && OneLine(spelling, value, problem);
     }},
    {"--referer", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         net::CurrentTransferOptions().referer = value;
         return Needs(spelling, value, "an address", problem) && OneLine(spelling, value, problem);
     }},
    {"--ca-certificate", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         net::CurrentTransferOptions().caFile = value;
         return Needs(spelling, value, "a file of certificates", problem);
     }},
    {"--no-check-certificate", true,
     [](SaveArgs& parsed, const std::string&, const std::string&, std::string&) {
         parsed.checkCertificates = false;
         net::CurrentTransferOptions().verifyPeer = false;
         return true;
     }},
    {"--timeout", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         constexpr long kYear = 365L * 24 * 3600;
         // 0 is accepted and means no bound; the longest bound is 31536000 seconds.
         return ParseNumber(value, kYear, parsed.timeoutSeconds) || BadValue(spelling, value, problem);
     }},
    {"--transfer-timeout", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         constexpr long kYear = 365L * 24 * 3600;
         return ParseNumber(value, kYear, net::CurrentTransferOptions().totalTimeoutSeconds) ||
                BadValue(spelling, value, problem);
     }},
    {"--engine", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string& value, std::string& problem) {
         std::size_t i = 0;
         // TakePageEngineArg reads from an argument list at an index, so the option and its value
         // are put back into a list of two. Success is judged by `problem` staying empty, not by
         // the return value.
         TakePageEngineArg({spelling, value}, i, parsed.engine, problem);
         return problem.empty();
     }},
    {"--scripts, --no-scripts", true,
     [](SaveArgs& parsed, const std::string& spelling, const std::string&, std::string& problem) {
         std::size_t i = 0;
         return TakePageEngineArg({spelling}, i, parsed.engine, problem);
     }},
    {"--max-text-size", true,
     [](SaveArgs&, const std::string& spelling, const std::string& value, std::string& problem) {
         long megabytes = 0;
         if (!ParseNumber(value, 1L << 20, megabytes) || megabytes == 0) return BadValue(spelling, value, problem);
         // Shifting by 20 turns megabytes into bytes: 2 becomes 2097152. The cast to 64 bits comes
         // first because the largest value accepted, 1048576, gives 2^40 bytes.
         net::CurrentContentLimits().maxTextBytes = static_cast<std::uint64_t>(megabytes) << 20;
         return true;
     }},
};

// What an option's value is, in words: "a file name" for FILE.
std::string ValueInWords(std::string_view value)
{
    static const std::pair<std::string_view, const char*> kWords[] = {
        {"FILE", "a file name"}, {"DIR", "a folder"},  {"N", "a number"},     {"SECONDS", "a number of seconds"},
        {"MB", "a number of megabytes"}, {"LINE", "a request line"}, {"TEXT", "a text"}, {"URL", "an address"},
    };
    for (const auto& [name, words] : kWords)
        if (name == value) return words;
    // A placeholder outside the table is taken to be the list of choices itself and goes into the
    // reason as written.
    return "one of " + std::string(value);
}

const OptionHandler* HandlerOf(const OptionUsage& option)
{
    for (const auto& handler : kHandlers)
        if (std::string_view(handler.names) == option.names) return &handler;
    return nullptr;
}

const OptionUsage* OptionSpelt(const CommandUsage& usage, const std::string& spelling)
{
    for (const auto& option : usage.options)
        if (IsSpellingOf(option, spelling)) return &option;
    return nullptr;
}

// What the options say together; false with the reason in `problem`.
bool Agree(const SaveArgs& parsed, std::string& problem)
{
    // The checks form one chain, so only the first conflict is reported. When none applies
    // `problem` is left as it was, which is why it must come in empty.
    if (parsed.urls.empty() && parsed.inputFile.empty()) problem = "no address given (give URL, or -i FILE)";
    else if (parsed.answers.fileName && !parsed.folder.empty()) problem = "give -o FILE or -P DIR, not both";
    else if (parsed.answers.fileName && parsed.IsBatch())
        problem = "-o names one file; give -P DIR to save several pages";
    else if ((!parsed.folder.empty() || parsed.IsBatch()) && !parsed.answers.checks.empty())
        problem = "-P names each file as the dialog proposes it, without stamps; give the stamps with -o";
    return problem.empty();
}

} // namespace

const char* CommandName(Way way) { return way == Way::ToolbarButton ? "save" : "menu"; }

std::optional<SaveArgs> ParseSaveArgs(Way way, const CommandArgs& args, std::string& problem)
{
    const CommandUsage& usage = UsageOf(CommandName(way));
    SaveArgs parsed;
    parsed.way = way;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" every argument is an address, whatever it begins with.
        if (arg == "--") {
            parsed.urls.insert(parsed.urls.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (arg.empty() || arg[0] != '-') {
            parsed.urls.push_back(arg);
            continue;
        }
        // "--name=value" or "--name value".
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // Only an argument beginning with "--" is split, and at its first "=": --header=X: a=b
        // gives the value "X: a=b". Otherwise `equals` is npos and substr returns the whole
        // argument, so -o=a is looked up as it stands.
        const std::string spelling = arg.substr(0, equals);
        const OptionUsage* option = OptionSpelt(usage, spelling);
        const OptionHandler* handler = option ? HandlerOf(*option) : nullptr;
        // An unknown option, one without a handler and a plain switch given a value with "=" are
        // refused alike. A handler is found only for a known option, so `option` is not null once
        // the first test has passed.
        if (!handler || (equals != std::string::npos && !option->value)) {
            problem = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (option->value) {
            if (i + 1 == args.size()) {
                problem = spelling + " needs " + ValueInWords(option->value) + " (" + spelling + " " + option->value + ")";
                return std::nullopt;
            }
            // The next argument is the value whatever it begins with, and advancing `i` keeps the
            // loop from reading it again as an option or address.
            value = args[++i];
        }
        if (!handler->handle(parsed, spelling, value, problem)) return std::nullopt;
        if (!handler->perPage) continue;
        // Spelling and value become two elements even when they came as one: --timeout=30 is kept
        // as --timeout, then 30.
        parsed.pageArgs.push_back(spelling);
        if (option->value) parsed.pageArgs.push_back(value);
    }
    // Has to wait for the end of the loop, because options and addresses may come in any order.
    if (!Agree(parsed, problem)) return std::nullopt;
    return parsed;
}

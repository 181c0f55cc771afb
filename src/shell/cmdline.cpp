/*
 * Reads the command line into one CommandLine and, as a separate step, copies part of that into
 * the program's settings. Parser walks the arguments once from left to right and hands each to the
 * reader for its form: a source file, a long option, a cluster of short ones or the slash syntax.
 * The readers share line_, whose action steers the walk: the first error or request for help ends
 * it. What options need of one another is checked after the last argument, so their order does not
 * matter for that. cmdline_apply then carries the result to the settings.
 */
#include "shell/cmdline.h"

#include <cctype>
#include <vector>

#include "platform/system/file.h"
#include "state/hex.h"
#include "state/settings.h"
#include "ui/window.h"

namespace {

// cmdline_usage gives these lines in either form; the conventional ones below follow only when
// asked for.
const char* const USAGE_LINES[] = {
    "TALOX source [/L:x] [/B] [/R]",
    "",
    "source      Specifies the file to load.",
    "/L:x        Specifies the load address in hexadecimal.",
    "/B          Starts TALOX using black-and-white color scheme.",
    "/R          Remains in TALOX after loading source. By default, the",
    "            program exits after loading the file.",
};

const char* const CONVENTIONAL_LINES[] = {
    "",
    "Conventional forms:",
    "  -L ADDR, --load-address=ADDR   same as /L:ADDR",
    "  -f FORMAT, --format=FORMAT     load this run's source as binary, intel,",
    "                                 motorola, external, elf or auto (by its",
    "                                 content; default: the format last chosen in",
    "                                 Load Setup)",
    "  -b, --mono                     same as /B",
    "  -r, --remain                   same as /R",
    "  -q, --quiet                    no progress lines on standard error",
    "  --no-mouse                     leave the mouse to the terminal this run",
    "  --mouse=on|off                 use the mouse from now on, or not (stored",
    "                                 with the settings; default on)",
    "  -h, --help                     this text",
    "  --version                      the program's version",
    "  --                             every later argument is a source file",
    "",
    "Actions for build scripts (run in this order, then exit):",
    "  --set NAME=VALUE               set what a dialog sets, as it does, and store",
    "                                 it (repeatable; the names: man talox)",
    "  --show-setup                   print the set-up as NAME=VALUE lines for",
    "                                 --set, and what the boards report as # lines",
    "  --fill=XX                      fill memory (or --from..--to) with byte XX",
    "  source...                      load the source (the last one given)",
    "  --merge                        load every source in the order given, each",
    "                                 writing only the bytes its records hold;",
    "                                 the rest of memory stays as it is",
    "  --poke=ADDR=HEXBYTES           write bytes at ADDR (repeatable), verified",
    "                                 when Verify Load is on",
    "  --compare=FILE                 compare memory with what loading FILE would",
    "                                 give (-f, -L as for the source)",
    "  --dump[=FROM-TO]               print memory (or FROM..TO) as xxd does,",
    "                                 with memory addresses",
    "  --save=FILE --from=ADDR --to=ADDR [--save-format=FORMAT] [--swap]",
    "                                 save a range (format: binary, intel,",
    "                                 motorola or external; default as stored)",
    "  --crc                          print the CRC-32 of memory (or --from..--to)",
    "  --reset[=MS]                   hold the target in reset MS ms (default 100)",
    "  --report                       after a HEX, S-record or ELF load, the ranges",
    "                                 its records or segments covered",
    "  --watch                        load the source again whenever it changes",
    "  --strict                       a load that cuts data at the end of memory,",
    "                                 folds records onto other data or finds no",
    "                                 data records exits with status 4",
    "",
    "Exit status: 0 done, 1 an action failed (a load failed, was aborted or its",
    "address was out of range; the emulator could not be opened), 2 command-line",
    "error or a --set refused, 3 --compare found differences, 4 with --strict a",
    "load lost data.",
};

// Compares without regard to case. The loop stops at the end of the shorter text, so both must
// have ended for a match: "B" against "BW" stops after one character and fails.
bool iequals(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == 0;
}

// A piece of a slash argument without its '/'. Since the slash is gone, positional is what still
// tells "fw.hex" from "/fw.hex".
struct Token {
    std::string text;
    bool positional;  // began at the argument's first character
};

// Cut at '/' as strtok does: empty pieces vanish.
std::vector<Token> tokenize(const std::string& arg) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < arg.size()) {
        if (arg[i] == '/') {
            ++i;
            continue;
        }
        size_t end = arg.find('/', i);
        if (end == std::string::npos) end = arg.size();
        // "fw.hex/R" gives "fw.hex", positional, and "R", not. "/B//R" gives "B" and "R", neither
        // positional, because i has already moved past the first slash.
        out.push_back({arg.substr(i, end - i), i == 0});
        i = end;
    }
    return out;
}

// Only the part before the first colon counts: "L:1000" and "l:" match, "LX:5" does not. Whether
// the address itself is good is left to address.
bool is_address_switch(const std::string& token) {
    size_t colon = token.find(':');
    return colon != std::string::npos && iequals(token.substr(0, colon), "L");
}

bool is_known_switch(const std::string& token) {
    return is_address_switch(token) || iequals(token, "B") || iequals(token, "S") || iequals(token, "R") ||
           token == "?";
}

// A switch, or a load address not understood ("L1000", "LX:5"), which gets
// the switch's message rather than being taken for part of a path.
bool looks_like_switch(const std::string& token) {
    if (is_known_switch(token)) return true;
    // A lone "L" is no address attempt, so it is left to be a path piece or an invalid switch.
    if (token.size() < 2 || std::toupper(static_cast<unsigned char>(token[0])) != 'L') return false;
    if (token.find(':') != std::string::npos) return true;
    // "L1000" and "LAB" are all hexadecimal after the L and count as attempts; "LIB" does not, so
    // a directory of that name can still be part of a path.
    for (size_t i = 1; i < token.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(token[i]))) return false;
    return true;
}

// Not only switches, and with a second '/' or a '.' in a piece.
bool looks_like_absolute_path(const std::string& arg, const std::vector<Token>& tokens) {
    // "/B/R" has a second slash but holds only switches, so it is no path. "/tmp/fw" is one by its
    // second slash and "/fw.hex" by its dot. "/X" has neither and ends as an invalid switch.
    bool all_switches = true;
    bool dotted = false;
    for (const Token& token : tokens) {
        all_switches = all_switches && looks_like_switch(token.text);
        dotted = dotted || (!looks_like_switch(token.text) && token.text.find('.') != std::string::npos);
    }
    return !all_switches && (arg.find('/', 1) != std::string::npos || dotted);
}

// Good for one run: line_ and only_sources_ are not put back to their starting values.
class Parser {
public:
    Parser(int argc, const char* const* argv, PathExists exists) : argc_(argc), argv_(argv), exists_(exists) {}

    CommandLine run() {
        // The index is a member because next_value moves it on when an option takes the following
        // argument as its value.
        for (index_ = 1; index_ < argc_ && line_.action == CommandLine::Action::Run; ++index_) {
            const std::string arg = argv_[index_];
            // An existing file wins over every other reading, so a file named "-b" or "--crc" is
            // loaded, and an absolute path is not cut at its slashes. After "--" the file need not
            // exist; the load will name it.
            if (only_sources_ || exists_(arg)) {
                source(arg);
            } else if (arg == "--") {
                // Comes after the file test, so a file named "--" would be taken as a source
                // instead.
                only_sources_ = true;
            } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
                long_option(arg);
            } else if (arg.size() > 1 && arg[0] == '-') {
                // A lone "-" is too short for this branch and goes on to dos_argument, which takes
                // it as a source name.
                short_options(arg);
            } else {
                dos_argument(arg);
            }
        }
        check_actions();
        return line_;
    }

private:
    // Overwrites any message already there. Callers therefore test action before adding a more
    // general message to one that may have been set further down.
    void fail(std::string message) {
        line_.action = CommandLine::Action::Error;
        line_.message = std::move(message);
    }

    // Every source is kept in order for --merge, while source_path holds just the last one given.
    void source(const std::string& path) {
        line_.source_path = path;
        line_.sources.push_back(path);
        line_.source_given = 1;
    }

    // text must be hexadecimal digits, at most eight once leading zeros are gone:
    // a longer address would otherwise wrap round to a low one.
    void address(const std::string& text, const std::string& shown_as) {
        // An empty text fails here, so "/L:" is an error and not address 0.
        bool ok = !text.empty();
        for (char c : text) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        // "0000001000" has ten digits but only four that count, and passes. "100000000" has nine
        // and is refused. All zeros find no such digit and are address 0.
        size_t first = text.find_first_not_of('0');
        if (ok && first != std::string::npos && text.size() - first > 8) ok = false;
        if (!ok) {
            fail("Invalid address - " + shown_as + text);
            return;
        }
        std::string upper;
        for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        line_.load_start = hex_to_u32(upper.c_str());
    }

    // One of the format names into format (elf only where loads is set); false
    // when it is none.
    bool format_name(const std::string& text, int16_t& format, bool loads = false) {
        // The place in this table is the format number stored, so its order must match the FORMAT_
        // constants: "intel" is at place 1 and stores 1. With loads unset the loop ends before
        // "elf".
        static const char* const NAMES[] = {"binary", "intel", "motorola", "external", "elf"};
        for (int16_t f = 0; f <= (loads ? FORMAT_ELF : FORMAT_EXTERNAL); ++f) {
            if (iequals(text, NAMES[f])) {
                format = f;
                return true;
            }
        }
        return false;
    }

    // A later format replaces an earlier one completely: "auto" drops the number, and a named
    // format switches auto off again. A name that is not known leaves both fields as they were.
    void format(const std::string& text) {
        if (iequals(text, "auto")) {
            line_.format_auto = true;
            line_.file_format = -1;
        } else if (format_name(text, line_.file_format, true)) {
            line_.format_auto = false;
        } else {
            fail("Invalid format - " + text + " (binary, intel, motorola, external, elf or auto)");
        }
    }

    // --name=VALUE or --name VALUE; false when arg is not that option (or its value is missing).
    bool option_value(const std::string& arg, const std::string& name, std::string& value, const char* what) {
        // Only the first '=' is cut off, so "--set=NAME=VALUE" gives "NAME=VALUE". Nothing after
        // the '=' gives an empty value, which is left for the caller to judge.
        if (arg.compare(0, name.size() + 1, name + "=") == 0) {
            value = arg.substr(name.size() + 1);
            return true;
        }
        // When the value is missing, next_value has already set the error, so a false answer needs
        // no further message.
        return arg == name && next_value(arg, value, what);
    }

    // An address of an action: hexadecimal, at most eight significant digits.
    bool action_address(const std::string& option, const std::string& text, uint32_t& value,
                        const char* separator = " ") {
        // address writes to load_start, which is borrowed here for its checks and then put back.
        // Without that, "--from=100" would also move the load address.
        const uint32_t saved = line_.load_start;
        address(text, option + separator);
        value = line_.load_start;
        line_.load_start = saved;
        // After a refused address, value holds the old load_start and must not be used; the false
        // answer says so.
        return line_.action == CommandLine::Action::Run;
    }

    // True means the option was recognised, even when its value was missing or wrong. long_option
    // then leaves the message already set alone and does not report an invalid option over it.
    bool action_option(const std::string& arg) {
        ScriptActions& s = line_.script;
        std::string value;
        // Matches the whole name or the name followed by '=', so "--save-format" is not taken for
        // "--save".
        auto is = [&](const std::string& name) {
            return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
        };
        if (is("--save")) {
            if (option_value(arg, "--save", value, "file")) {
                s.save = true;
                s.save_path = value;
            }
        } else if (is("--compare")) {
            if (option_value(arg, "--compare", value, "file")) {
                s.compare = true;
                s.compare_path = value;
            }
        } else if (is("--from")) {
            // has_from becomes true only with a good address, so check_actions can rely on from
            // wherever it is set.
            if (option_value(arg, "--from", value, "address")) s.has_from = action_address("--from", value, s.from);
        } else if (is("--to")) {
            if (option_value(arg, "--to", value, "address")) s.has_to = action_address("--to", value, s.to);
        } else if (is("--save-format")) {
            // loads is left unset, so "elf" is refused here although --format takes it.
            if (option_value(arg, "--save-format", value, "format") && !format_name(value, s.save_format))
                fail("Invalid format - " + value + " (binary, intel, motorola or external)");
        } else if (is("--fill")) {
            if (option_value(arg, "--fill", value, "fill value")) fill_value(value);
        } else if (is("--set")) {
            if (option_value(arg, "--set", value, "setting")) setup_item(value);
        } else if (arg == "--show-setup") {
            s.show_setup = true;
        } else if (arg == "--swap") {
            s.save_swap = true;
        } else if (arg == "--crc") {
            s.crc = true;
        } else if (arg == "--report") {
            s.report = true;
        } else if (arg == "--watch") {
            s.watch = true;
        } else if (arg == "--strict") {
            s.strict = true;
        } else if (!memory_option(arg)) {
            return reset_option(arg);
        }
        return true;
    }

    // --reset[=MS]; false when arg is not that option.
    bool reset_option(const std::string& arg) {
        ScriptActions& s = line_.script;
        if (arg == "--reset") {
            s.reset = true;
        } else if (arg.compare(0, 8, "--reset=") == 0) {
            // Only the '=' form carries a time. In "--reset 50" the 50 is a separate argument and
            // would be read as a source.
            reset_ms(arg.substr(8));
        } else {
            return false;
        }
        return true;
    }

    // Each good item is added in the order given. The parser of the items writes the message for a
    // bad one, which is passed on unchanged.
    void setup_item(const std::string& text) {
        SetupItem item;
        std::string error;
        if (setup_item_parse(text, item, error))
            line_.script.setup.push_back(item);
        else
            fail(error);
    }

    // --merge, --poke=ADDR=HEXBYTES and --dump[=FROM-TO]; false when arg is none of them.
    bool memory_option(const std::string& arg) {
        ScriptActions& s = line_.script;
        if (arg == "--merge") {
            s.merge = true;
        } else if (arg == "--dump") {
            s.dump = true;
        } else if (arg.compare(0, 7, "--dump=") == 0) {
            dump_range(arg.substr(7));
        } else if (arg.compare(0, 7, "--poke=") == 0) {
            poke(arg.substr(7));
        } else {
            return false;
        }
        return true;
    }

    void dump_range(const std::string& text) {
        ScriptActions& s = line_.script;
        // The first dash divides the range: "100-1FF" gives 0x100 and 0x1FF. A single address
        // without a dash is refused.
        const size_t dash = text.find('-');
        if (dash == std::string::npos) {
            fail("Invalid range - --dump=" + text + " (FROM-TO, in hexadecimal)");
            return;
        }
        // The text before each address is passed along for the message, so a bad second half of
        // "100-XY" is shown as "--dump=100-XY". The second address is not read once the first has
        // failed.
        if (!action_address("--dump=", text.substr(0, dash), s.dump_from, "") ||
            !action_address("--dump=" + text.substr(0, dash) + "-", text.substr(dash + 1), s.dump_to, ""))
            return;
        // Equal ends are accepted.
        if (s.dump_from > s.dump_to) {
            fail("Invalid range - --dump=" + text + " (FROM must not be above TO)");
            return;
        }
        // Set last, so a refused range leaves neither flag on.
        s.dump = true;
        s.has_dump_range = true;
    }

    // "1000=DEAD" gives address 0x1000 and the bytes DE and AD, in the order written. The poke is
    // added only when all of it is good, and repeated ones keep their order.
    void poke(const std::string& text) {
        const size_t equals = text.find('=');
        Poke p;
        if (equals == std::string::npos || !action_address("--poke=", text.substr(0, equals), p.address, "")) {
            // A bad address already has its own message, which this more general one must not
            // replace.
            if (line_.action == CommandLine::Action::Run) fail("Invalid poke - --poke=" + text + " (ADDR=HEXBYTES)");
            return;
        }
        const std::string digits = text.substr(equals + 1);
        // An odd count would leave a last byte with half its digits, so "ABC" is refused instead
        // of guessed at.
        bool ok = !digits.empty() && digits.size() % 2 == 0;
        for (char c : digits) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) {
            fail("Invalid bytes - --poke=" + text + " (pairs of hex digits)");
            return;
        }
        for (size_t i = 0; i < digits.size(); i += 2)
            p.bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        line_.script.pokes.push_back(std::move(p));
    }

    void fill_value(const std::string& text) {
        // One digit is enough: "F" fills with 0x0F. The checks also keep std::stoul from throwing
        // on empty or strange text, and the value within a byte.
        bool ok = !text.empty() && text.size() <= 2;
        for (char c : text) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) {
            fail("Invalid fill value - " + text + " (one or two hex digits)");
            return;
        }
        line_.script.fill = true;
        line_.script.fill_value = static_cast<uint8_t>(std::stoul(text, nullptr, 16));
    }

    void reset_ms(const std::string& text) {
        // Five digits at most keep std::stoul well inside its range, so the limit test after it
        // sees the true number: 60000 passes, 60001 does not. 0 is accepted.
        bool ok = !text.empty() && text.size() <= 5;
        for (char c : text) ok = ok && std::isdigit(static_cast<unsigned char>(c));
        if (!ok || std::stoul(text) > 60000) {
            fail("Invalid reset time - " + text + " (0 to 60000 milliseconds)");
            return;
        }
        line_.script.reset = true;
        line_.script.reset_ms = static_cast<unsigned>(std::stoul(text));
    }

    // What one action needs of the others, once every argument is read.
    void check_actions() {
        const ScriptActions& s = line_.script;
        // An earlier error keeps its message, and help or version is given even if the options
        // before it do not fit together.
        if (line_.action != CommandLine::Action::Run) return;
        // The branches run from the most specific message to the more general, and the first that
        // applies is the one shown. With --save and neither end given, --from is named.
        if (s.save && (!s.has_from || !s.has_to)) {
            fail(std::string("Missing ") + (s.has_from ? "--to" : "--from") + " for --save");
        } else if (s.has_from != s.has_to) {
            fail(std::string("Missing ") + (s.has_from ? "--to" : "--from") + " (--from and --to go together)");
        } else if (s.has_from && !s.save && !s.fill && !s.crc) {
            // Both ends are known to be there by now. --dump is not in this list, since it takes
            // its range in its own value.
            fail("--from and --to go with --save, --fill or --crc");
        } else if (s.has_from && s.from > s.to) {
            fail("\"--from\" must not be above \"--to\"");
        } else if ((s.save_format >= 0 || s.save_swap) && !s.save) {
            // A save_format of 0 or more means that one was named.
            fail("--save-format and --swap go with --save");
        } else if ((s.watch || s.report || s.strict || s.merge) && !line_.source_given) {
            // Only one option is named when several lack a source, in the order --watch, --report,
            // --strict, --merge.
            fail(std::string(s.watch ? "--watch" : s.report ? "--report" : s.strict ? "--strict" : "--merge") +
                 " needs a source file");
        }
    }

    // The argument after an option, or a message naming the option.
    bool next_value(const std::string& option, std::string& value, const char* what = "address") {
        if (index_ + 1 >= argc_) {
            fail(std::string("Missing ") + what + " after " + option);
            return false;
        }
        // The next argument is taken whatever it looks like: in "--from --to", "--to" becomes the
        // address and is refused as one. Moving index_ keeps run from reading it again as an
        // argument of its own.
        value = argv_[++index_];
        return true;
    }

    // Options are matched by their full names, with no shortened forms, and case counts.
    void long_option(const std::string& arg) {
        static const std::string LOAD = "--load-address";
        static const std::string FORMAT = "--format";
        if (arg == "--help") {
            line_.action = CommandLine::Action::Help;
        } else if (arg == "--version") {
            line_.action = CommandLine::Action::Version;
        } else if (arg == "--mono") {
            line_.force_mono = 1;
        } else if (arg == "--quiet") {
            line_.quiet = true;
        } else if (arg == "--remain") {
            line_.remain_after_load = 1;
        } else if (arg == "--no-mouse") {
            line_.no_mouse = true;
        } else if (arg == "--mouse=on" || arg == "--mouse=off") {
            // Any other value, such as "--mouse=yes", matches nothing here and ends as an invalid
            // option.
            line_.mouse_set = arg == "--mouse=on" ? 1 : 0;
        } else if (arg.compare(0, LOAD.size() + 1, LOAD + "=") == 0) {
            address(arg.substr(LOAD.size() + 1), LOAD + "=");
        } else if (arg == LOAD) {
            std::string value;
            if (next_value(arg, value)) address(value, LOAD + " ");
        } else if (arg.compare(0, FORMAT.size() + 1, FORMAT + "=") == 0) {
            format(arg.substr(FORMAT.size() + 1));
        } else if (arg == FORMAT) {
            std::string value;
            // The word given here appears in the message when the value is missing, in place of
            // the usual "address".
            if (next_value(arg, value, "format")) format(value);
        } else if (!action_option(arg)) {
            fail("Invalid option - " + arg);
        }
    }

    // A cluster such as -br; -L takes the rest of the argument or the next one.
    void short_options(const std::string& arg) {
        // Stops at the first letter that sets an error or asks for help, so "-hx" gives the help
        // and never reaches the x.
        for (size_t i = 1; i < arg.size() && line_.action == CommandLine::Action::Run; ++i) {
            switch (arg[i]) {
            case 'b':
            case 'B': line_.force_mono = 1; break;
            case 'r':
            case 'R': line_.remain_after_load = 1; break;
            case 'h':
            case 'H': line_.action = CommandLine::Action::Help; break;
            case 'q': line_.quiet = true; break;
            // Like -L, it takes all that is left of the cluster: "-bfintel" sets mono and the
            // format intel, while "-fb" asks for a format named "b".
            case 'f': {
                std::string value;
                if (i + 1 < arg.size())
                    format(arg.substr(i + 1));
                else if (next_value("-f", value, "format"))
                    format(value);
                return;
            }
            case 'L':
            case 'l': {
                // The letter is kept as typed for the message, so "-l" is not reported as "-L".
                std::string option = "-" + std::string(1, arg[i]);
                if (i + 1 < arg.size()) {
                    address(arg.substr(i + 1), option);
                } else {
                    std::string value;
                    if (next_value(option, value)) address(value, option + " ");
                }
                return;
            }
            default: fail("Invalid option - -" + std::string(1, arg[i])); break;
            }
        }
    }

    // Decides whether the slashes divide switches or belong to a path, then hands the pieces to
    // dos_token. An argument made of slashes alone gives no pieces and has no effect.
    void dos_argument(const std::string& arg) {
        std::vector<Token> tokens = tokenize(arg);
        // "fw.hex/R" is a source and a switch, but "out/fw.hex" is a path: an
        // argument that does not start with '/' is cut only when everything
        // after its first piece is a switch (or a malformed one).
        if (!tokens.empty() && tokens.front().positional && tokens.size() > 1) {
            bool all_switches = true;
            for (size_t t = 1; t < tokens.size(); ++t) all_switches = all_switches && looks_like_switch(tokens[t].text);
            // The whole argument becomes one piece again, slashes included, and dos_token takes it
            // as the source.
            if (!all_switches) tokens = {{arg, true}};
        }
        // "/nonexistent.hex" or "/tmp/fw": an absolute path that is not
        // there, which the load names, not a switch nobody meant.
        if (!tokens.empty() && !tokens.front().positional && looks_like_absolute_path(arg, tokens)) {
            source(arg);
            return;
        }
        for (const Token& token : tokens) {
            // An earlier piece may have failed or asked for the usage, and the later ones must not
            // overwrite that.
            if (line_.action != CommandLine::Action::Run) return;
            dos_token(token);
        }
    }

    void dos_token(const Token& token) {
        const std::string& t = token.text;
        // Needs the slash: "L:1000" without one is taken as a source name. B, S and R below count
        // as switches even without it, unless a file of that name exists or "--" came before.
        if (!token.positional && is_address_switch(t)) {
            address(t.substr(t.find(':') + 1), "/L:");
        } else if (iequals(t, "B")) {
            line_.force_mono = 1;
        } else if (iequals(t, "S")) {
            line_.scan_item_enabled = 1;
        } else if (iequals(t, "R")) {
            line_.remain_after_load = 1;
        } else if (token.positional) {
            // Comes after the switch letters, so that in "fw.hex/R" only the first piece can
            // become the source.
            source(t);
        } else if (t == "?") {
            line_.action = CommandLine::Action::Usage;
        } else {
            // Also "/L1000" and "/LX:5": a load address that was meant but not
            // understood must not load at address 0 unannounced.
            fail("Invalid switch - /" + t);
        }
    }

    int argc_;
    const char* const* argv_;
    PathExists exists_;
    int index_ = 1;
    bool only_sources_ = false;
    // What run returns. Its action stays Run for as long as nothing has failed and no help, usage
    // or version was asked for.
    CommandLine line_;
};

// Each line gets its own newline, the last one too, so two tables can be joined without adding
// anything between them.
std::string join_lines(const char* const* lines, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += lines[i];
        out += '\n';
    }
    return out;
}

}  // namespace

// The caller decides what counts as an existing file, and that answer can change how an argument
// is read. The shorter form below asks the real file system.
CommandLine cmdline_parse(int argc, const char* const* argv, PathExists exists) {
    return Parser(argc, argv, exists).run();
}

CommandLine cmdline_parse(int argc, const char* const* argv) { return cmdline_parse(argc, argv, file_exists); }

std::string cmdline_usage(bool conventional) {
    std::string text = join_lines(USAGE_LINES, std::size(USAGE_LINES));
    // std::size counts the table's lines, so one added there needs no change here.
    if (conventional) text += join_lines(CONVENTIONAL_LINES, std::size(CONVENTIONAL_LINES));
    return text;
}

std::string cmdline_version() { return std::string("talox ") + TALOX_VERSION + "\n"; }

// Each setting is written whether or not its option was given, so a value from before does not
// survive. action is not looked at, so the caller must do that first. The format, the script
// actions, quiet and the mouse choices are not copied and stay in line.
void cmdline_apply(const CommandLine& line) {
    force_mono = line.force_mono;
    scan_item_enabled = line.scan_item_enabled;
    remain_after_load = line.remain_after_load;
    source_given = line.source_given;
    source_path = line.source_path;
    load_start = line.load_start;
}

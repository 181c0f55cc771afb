#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/display_terminal.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "shell/cmdline.h"
#include "shell/script.h"
#include "shell/startup.h"
#include "ui/message_box.h"

namespace {

void put(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// Plain lines on standard error; the load polls for quit signals once a step.
void console_start(const CommandLine& line) {
    console_quiet_set(line.quiet);
    reporter_set(stderr_reporter());
    signals_install();
}

// The terminal for the screen; a batch run without one reports in plain lines.
bool start_screen(const CommandLine& line) {
    std::string error;
    // A build script that collects standard error wants plain lines there.
    // A watch is a long log of lines on standard output: it has no use for the screen.
    if (line.batch() && (!stderr_is_terminal() || line.script.watch)) {
        console_start(line);
        return true;
    }
    if (terminal_start(line.force_mono != 0, error)) return true;
    if (line.batch()) {
        console_start(line);
        return true;
    }
    put(stderr, "talox: " + error + ": the Talox screen needs a terminal (a batch load runs without one)\n");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    screen_reporter_register();
    const CommandLine line = cmdline_parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Usage: put(stdout, cmdline_usage(false)); return EXIT_OK;
    case CommandLine::Action::Help: put(stdout, cmdline_usage(true)); return EXIT_OK;
    case CommandLine::Action::Version: put(stdout, cmdline_version()); return EXIT_OK;
    case CommandLine::Action::Error: put(stderr, "talox: " + line.message + "\n"); return EXIT_USAGE;
    case CommandLine::Action::Run: break;
    }

    RunHooks hooks;
    hooks.start_screen = [&line] { return start_screen(line); };
    hooks.leave = [](int status) {
        terminal_stop();
        std::exit(script_output_flush(status));
    };
    const int status = talox_run(line, hooks);
    terminal_stop();
    return script_output_flush(status);
}

#include "shell/startup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/external_setup.h"
#include "dialogs/size_dialog.h"
#include "dialogs/bench_settings.h"
#include "hardware/cards.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/display/screen.h"
#include "platform/keys/keyboard.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "platform/system/text.h"
#include "shell/commands.h"
#include "shell/critical_error.h"
#include "shell/main_screen.h"
#include "shell/reminder.h"
#include "shell/script.h"
#include "shell/setup_line.h"
#include "shell/units.h"
#include "state/bench_setup.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/load.h"
#include "ui/message_box.h"
#include "ui/window.h"

int16_t settings_loaded;

namespace {

constexpr uint8_t LIGHT_SHADE = 0xB0;

// What start-up has changed so far: the shutdown sequence undoes exactly that.
struct RunState {
    bool batch = false;
    bool work_block = false;
    bool screen = false;
    bool dir_saved = false;
    std::string start_dir;
    bool settings_known = false;  // read (or found missing): writing them back loses nothing
    bool verify_saved = false;
    int16_t stored_format = -1;  // the setting a -f/--format run keeps for the file
    int16_t run_format = -1;     // the format -f/--format gave this run
    bool start_verify = false;
    WindowPtr backdrop;
    std::function<void(int)> leave;
};

RunState run;

void put_line(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void clear_screen() {
    std::vector<Cell> blank(static_cast<size_t>(screen_columns) * screen_rows, 0x0720);
    screen_put(1, 1, screen_columns, screen_rows, blank.data());
}

void save_user_screen() {
    SavedScreen& s = saved_screen[1];
    screen_get(1, 1, screen_columns, screen_rows, s.cells);
    int column = 0, row = 0;
    video_cursor_get(column, row);
    s.cursor_column = static_cast<int16_t>(column);
    s.cursor_row = static_cast<int16_t>(row);
}

void restore_user_screen() {
    const SavedScreen& s = saved_screen[1];
    screen_put(1, 1, screen_columns, screen_rows, s.cells);
    video_cursor_set(s.cursor_column, s.cursor_row);
}

// The light-shade backdrop shown while the units are found, as tall as the screen.
void backdrop_layout(Window* w) {
    window_resize(w, 80, screen_rows);
    w->x = w->y = 1;
    for (int row = 1; row < screen_rows - 1; ++row) canvas_fill_chars(w->canvas, 0, row, 80, LIGHT_SHADE);
}

void backdrop_open() {
    clear_screen();
    cursor_hide();
    run.backdrop = window_create({0, 0, 80, screen_rows}, {.frame = FRAME_BLOCK, .scheme = SCHEME_BACKDROP}, "");
    if (!run.backdrop) return;
    run.backdrop->layout = backdrop_layout;
    backdrop_layout(run.backdrop.get());
    window_open(run.backdrop.get());
}

// Settings that claim memory the boards lack are told once, and nothing is
// loaded until Size has set what the boards hold or the user goes on as set.
void memory_mismatch_offer() {
    while (!memory_mismatch.empty()) {
        if (message_box(memory_mismatch.c_str(), "OK runs Size now; Cancel goes on as set.", BUTTONS_OK_CANCEL) != 1) {
            memory_mismatch.clear();
            return;
        }
        size_dialog();
        memory_check();
    }
}

// Steps from the destruction of the main window on; interactive says whether
// the Reminder belongs to this way out.
int shutdown(int status, bool interactive) {
    tick_handler_set(nullptr);
    quit_handler_set(nullptr);
    main_screen_close();
    window_destroy(run.backdrop);
    if (interactive) reminder();
    if (run.dir_saved) dir_change(run.start_dir);
    if (run.verify_saved) verify_flag_set(run.start_verify);
    // A format the user chose in the run itself is kept like any other setting.
    if (run.stored_format >= 0 && file_format == run.run_format) file_format = run.stored_format;
    std::string not_written;
    if (run.settings_known) {
        // The file keeps the Out: lines as the hardware left them.
        target_lines_store(target_lines());
        if (!settings_write(inf_path, &not_written)) not_written = printable_text(inf_path) + ": " + not_written;
    }
    critical_error_hook_set(nullptr);
    error_window_destroy();
    if (run.screen) {
        restore_user_screen();
        screen_restore();
    }
    // Said once the user's screen is back, where it stays readable.
    if (!not_written.empty()) {
        put_line(stderr, "talox: Unable to write:");
        put_line(stderr, "talox: " + not_written);
    }
    if (run.work_block) work_block_free();
    run = RunState{};
    return status;
}

// A quit signal ends the run at once, through the same sequence.
void on_quit_signal() {
    std::function<void(int)> leave = run.leave;
    // A watch ends on a signal as it is meant to, even in the middle of a reload.
    const int watching = script_watch_status();
    const std::string what = watching >= 0 ? "Reload stopped by " : "Stopped by ";
    // Without the screen the last line would otherwise be a progress line.
    reporter().ending((what + signal_name(signal_quit_taken()) + ".").c_str());
    const int status = shutdown(watching >= 0 ? watching : run.batch ? EXIT_BATCH_FAILED : EXIT_OK, false);
    if (leave) leave(status);
}

}  // namespace

int talox_run(const CommandLine& line, const RunHooks& hooks) {
    run = RunState{};
    run.batch = line.batch();
    run.leave = hooks.leave;

    std::string error;
    if (!board_open(error)) {
        put_line(stderr, "talox: " + printable_text(error));
        return EXIT_BATCH_FAILED;
    }

    const VideoInfo video = video_info();
    // The screen may grow to the terminal's height.
    if (!work_block_allocate(static_cast<size_t>(std::max(video.rows, SCREEN_MAX_ROWS)) * video.columns * sizeof(Cell))) {
        put_line(stdout, "Not enough memory!");
        return EXIT_BATCH_FAILED;
    }
    run.work_block = true;

    settings_defaults();
    registers_defaults();
    cmdline_apply(line);

    if (hooks.start_screen && !hooks.start_screen()) return shutdown(EXIT_USAGE, false);
    quit_handler_set(on_quit_signal);
    screen_init();
    run.screen = true;
    save_user_screen();
    cursor_hide();

    if (error_window_create()) critical_error_hook_set(critical_error_handler);

    run.start_dir = dir_current();
    run.dir_saved = !run.start_dir.empty();

    inf_path = settings_default_path();
    const int read = settings_read(inf_path);
    bench_follow_settings();
    target_lines_set(target_lines_from_settings());
    settings_loaded = read == 1 ? 1 : 0;
    // A file that is there but cannot be read is the user's: it is not
    // replaced by this run's defaults.
    run.settings_known = read >= 0;
    if (read < 0) message_box("Settings file not used (left as it is):", inf_path.c_str(), BUTTONS_OK);
    if (line.mouse_set >= 0) mouse_setting_set(line.mouse_set != 0);
    // The screen takes the mouse for an interactive run only: a batch load
    // leaves the terminal's own selection alone.
    if (!run.batch && !line.no_mouse && mouse_setting_on()) display_mouse(true);
    if (line.file_format >= 0) {
        run.stored_format = file_format;
        run.run_format = line.file_format;
        file_format = line.file_format;
    }

    run.start_verify = verify_flag_get();
    run.verify_saved = true;
    verify_flag_set(verify_save != 0);

    external_ready_update();

    if (!run.batch) backdrop_open();
    if (!units_start()) return shutdown(run.batch ? EXIT_BATCH_FAILED : EXIT_OK, false);
    window_destroy(run.backdrop);

    memory_check();
    if (!line.script.setup.empty()) {
        // A refused setting stores nothing of the run's settings.
        if (!setup_apply(line.script.setup)) {
            run.settings_known = false;
            return shutdown(EXIT_USAGE, false);
        }
        // A format set here is the one stored; -f still gives this run's.
        const bool format_set = std::any_of(line.script.setup.begin(), line.script.setup.end(),
                                            [](const SetupItem& item) { return item.name == SetupName::Format; });
        if (format_set && run.stored_format >= 0) {
            run.stored_format = file_format;
            file_format = run.run_format;
        }
        memory_check();
    }
    if (!run.batch) memory_mismatch_offer();
    scope_set(memory_kb);

    int status = EXIT_OK;
    if (source_given || line.script.any()) {
        status = script_run(line);
        if (run.batch) return shutdown(status, false);
    }

    transfer_commands_install();
    if (!main_screen_open()) return shutdown(status, false);
    // A first run, without a configuration file, is greeted with the About
    // box, before the In: panel is kept current.
    if (!settings_loaded) {
        command_busy = 1;
        command_dialogs.about_box();
        command_busy = 0;
    }
    main_screen_run();
    return shutdown(status, true);
}

#include "shell/critical_error.h"

#include <string>

#include "platform/system/file.h"
#include "ui/control.h"
#include "ui/message_box.h"

const char* const critical_error_texts[CRITICAL_ERROR_CODES] = {
    ": Write protected.",  ": Unknown unit.",
    ": Not ready.",        ": Unknown command.",
    ": Data error (CRC).", ": Bad request.",
    ": Seek error.",       ": Unknown media type.",
    ": Sector not found.", ": printer out of paper",
    ": Write fault.",      ": Read fault.",
    ": General failure.",  ": reserved",
    ": reserved",          ": Invalid disk change.",
};

WindowPtr error_window;

namespace {

constexpr int BOX_WIDTH = 40;
constexpr int BOX_HEIGHT = 8;
constexpr int TEXT_COLUMN = 3;
constexpr int TEXT_WIDTH = BOX_WIDTH - 2 * TEXT_COLUMN + 1;  // up to the column before the frame
constexpr int CANCEL = 0;
constexpr int RETRY = 1;

const char* error_text(int code) {
    return code >= 0 && code < CRITICAL_ERROR_CODES ? critical_error_texts[code] : ": Unknown error.";
}

// The end of the path is what tells files apart; a long one loses its front.
std::string path_shown(const std::string& path) {
    if (path.size() <= static_cast<size_t>(TEXT_WIDTH - 1)) return path;
    return "..." + path.substr(path.size() - static_cast<size_t>(TEXT_WIDTH - 4));
}

// A device that is not a disk (a printer, a serial line): nothing to retry
// from a box, the call fails at once.
bool not_a_disk(const std::string& path) {
    return file_exists(path) && !file_is_regular(path) && !file_is_directory(path);
}

PushButton* button(int index) { return static_cast<PushButton*>(error_window->controls[index].control.get()); }

}  // namespace

bool error_window_create() {
    error_window = window_create({0, 0, BOX_WIDTH, BOX_HEIGHT}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Error ");
    if (!error_window) return false;
    button_create(24, 5, "   Cancel   ", 3, BUTTON_SHADOW, error_window.get());
    button_create(10, 5, "   Retry   ", 3, BUTTON_SHADOW, error_window.get());
    return error_window->control_count() == 2;
}

void error_window_destroy() { window_destroy(error_window); }

bool critical_error_handler(int code, const std::string& path, bool retry_allowed) {
    if (not_a_disk(path)) return false;
    // The path and the error on their own lines: the box names the file
    // where a drive letter once stood.
    const char* text = error_text(code) + 2;
    const std::string line = path + ": " + text;
    if (!error_window) {
        console_line(line.c_str());
        return false;
    }
    Canvas& canvas = error_window->canvas;
    canvas_fill_chars(canvas, TEXT_COLUMN, 2, TEXT_WIDTH, ' ');
    canvas_fill_chars(canvas, TEXT_COLUMN, 3, TEXT_WIDTH, ' ');
    canvas_text(canvas, TEXT_COLUMN, 2, path_shown(path).c_str(), TEXT_WIDTH);
    canvas_text(canvas, TEXT_COLUMN, 3, text, TEXT_WIDTH);

    // Cancel always fails the call, so it is always offered.
    if (retry_allowed)
        button_enable(button(RETRY));
    else
        button_disable(button(RETRY));
    button_enable(button(CANCEL));
    error_window->focus_index = static_cast<int16_t>(retry_allowed ? RETRY : CANCEL);

    WindowQuestion question(*error_window);
    const int16_t answer = reporter().ask(question, line.c_str());
    return retry_allowed && answer == RETRY;
}

/*
 * Runs a converter between a save and a restore of the screen, then words its status for the user.
 * The picture and cursor are kept in the shared saved_screen[0], so whatever that slot held before
 * is overwritten.
 */
#include "transfer/converter.h"

#include <vector>

#include "platform/terminal/screen.h"
#include "platform/system/program.h"
#include "state/work_block.h"

namespace {

// The switch field may hold several words, as a command tail would.
void add_words(std::vector<std::string>& args, const std::string& text) {
    // Only spaces separate words and quotes have no special meaning; "-a  -b" gives two words, a
    // blank text none.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end > i) args.push_back(text.substr(i, end - i));
        i = end;
    }
}

}  // namespace

int run_converter(const std::string& program, const std::string& switch_text, const std::string& input,
                   const std::string& output) {
    std::vector<std::string> args;
    add_words(args, switch_text);
    // The paths are added whole, so spaces in them do not split them.
    args.push_back(input);
    args.push_back(output);

    const VideoInfo video = video_info();
    SavedScreen& own = saved_screen[0];
    // Without cells or after a failed read the program still runs; only the picture is not put
    // back, while the cursor is.
    const bool saved = own.cells && video_read(1, 1, video.columns, video.rows, own.cells);
    int column = 0;
    int row = 0;
    video_cursor_get(column, row);
    own.cursor_column = static_cast<int16_t>(column);
    own.cursor_row = static_cast<int16_t>(row);

    const int status = program_run(program, args);

    if (saved) video_write(1, 1, video.columns, video.rows, own.cells);
    video_cursor_set(own.cursor_column, own.cursor_row);
    video_flush();
    return status;
}

std::string converter_outcome(const std::string& program, int status) {
    if (program.empty()) return "No converter program is set.";
    if (status < 0) return program + " could not be started.";
    return program + " exited with status " + std::to_string(status) + ".";
}

#include "dialogs/file_dialog.h"

#include <linux/limits.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "dialogs/setup_dialog.h"
#include "platform/terminal/locale_text.h"
#include "platform/system/directory.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "state/settings.h"
#include "ui/edit_field.h"
#include "ui/grid_list.h"
#include "ui/list_box.h"
#include "ui/message_box.h"

std::string display_name;

namespace {

std::string chosen_path;   // whole, however long
std::string setting_then;  // file_path as that choice left it

KeyHook help_hook = nullptr;

enum FileControl : int16_t {
    CONTROL_DIRECTORY_LINE = 0,
    CONTROL_FILES = 1,
    CONTROL_PLACES = 2,
    CONTROL_DIRECTORIES = 3,
    CONTROL_NAME = 4,
    CONTROL_ACCEPT = 5,
    CONTROL_CANCEL = 6,
    CONTROL_FREE_LINE = 7,
};

constexpr int RECORD = 256;  // a whole Linux name and its NUL
constexpr int GRID_ROWS = 11;
constexpr int LINE_WIDTH = 53;

// Result codes of applying a typed or given path.
constexpr int16_t APPLY_OK = 0;
constexpr int16_t APPLY_NO_DIRECTORY = 2;

struct PathParts {
    std::string directory;  // up to and with the last '/'
    std::string name;
    std::string extension;  // from the last dot of the rest on
};

PathParts path_split(const std::string& text) {
    PathParts parts;
    const size_t slash = text.find_last_of('/');
    if (slash != std::string::npos) parts.directory = text.substr(0, slash + 1);
    const std::string rest = text.substr(parts.directory.size());
    const size_t dot = rest.find_last_of('.');
    parts.name = rest.substr(0, dot);
    if (dot != std::string::npos) parts.extension = rest.substr(dot);
    return parts;
}

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// The name and extension of text as a pattern; nothing or a pattern without
// an extension lists every extension. A plain name lists only itself: many
// files have no extension.
std::string name_pattern(const std::string& text) {
    PathParts parts = path_split(text);
    if (parts.name.empty()) parts.name = "*";
    if (parts.extension.empty() && has_wildcard(parts.name)) parts.extension = ".*";
    return parts.name + parts.extension;
}

struct Applied {
    int16_t result = APPLY_OK;
    std::string pattern;
    bool wildcard = false;  // the text was a pattern, not a file's name
    std::string typed;      // the name and extension as given
};

// Goes to the directory of text and works out the pattern it stands for. At
// the start only the extension counts, so every file of that kind is listed.
// Only a text with '*' or '?' is a pattern; any other name is a file's.
Applied path_apply(std::string text, bool start) {
    Applied applied;
    // A directory's name without its '/' still means the directory, never a
    // file to load from or save over.
    if (!text.empty() && text.back() != '/' && !has_wildcard(text) && file_is_directory(text)) text += '/';
    PathParts parts = path_split(text);
    applied.typed = parts.name + parts.extension;
    applied.wildcard = has_wildcard(text);
    if (!parts.directory.empty()) {
        std::string directory = parts.directory;
        if (directory.size() > 1) directory.pop_back();
        if (!file_is_directory(directory) || !dir_change(directory)) {
            applied.result = APPLY_NO_DIRECTORY;
            applied.pattern = "*.*";
            applied.wildcard = true;
            return applied;
        }
    }
    if (parts.name.empty() || start) {
        parts.name = "*";
        applied.wildcard = true;
    }
    if (parts.extension.empty() && applied.wildcard) parts.extension = ".*";
    applied.pattern = parts.name + parts.extension;
    return applied;
}

// Names as fixed-size records for the list controls.
std::vector<char> records_of(const std::vector<std::string>& names) {
    std::vector<char> records(names.size() * RECORD, 0);
    for (size_t i = 0; i < names.size(); ++i) names[i].copy(&records[i * RECORD], RECORD - 1);
    return records;
}

struct FileDialog {
    // The records outlive the window whose lists point into them.
    std::vector<char> file_records;
    std::vector<char> directory_records;
    std::vector<char> place_records;
    std::vector<std::string> place_names;
    WindowPtr window;
    FileMode mode = FILE_LOAD;
    StaticText* directory_line = nullptr;
    GridList* files = nullptr;
    ListBox* places = nullptr;
    ListBox* directories = nullptr;
    EditField* name = nullptr;
    StaticText* free_line = nullptr;
};

bool build(FileDialog& d) {
    d.window = window_create({0, 0, 55, 21}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG),
                             d.mode == FILE_SAVE ? " Save File " : " Load File ", help_hook);
    if (!d.window) return false;
    Window* w = d.window.get();
    d.directory_line = static_text_create(1, 18, LINE_WIDTH, 1, -1, w);
    d.files = grid_list_create({.x = 3,
                                .y = 6,
                                .width = 33,
                                .height = GRID_ROWS,
                                .visible_columns = 2,
                                .visible_rows = GRID_ROWS,
                                .wrap_down = 1,
                                .column_major = 1,
                                .label = "File",
                                .hot_index = 0},
                               w);
    d.place_names = drive_list();
    d.place_records = records_of(d.place_names);
    d.places = list_box_create({.x = 39,
                                .y = 8,
                                .width = 13,
                                .height = 3,
                                .count = static_cast<int>(d.place_names.size()),
                                .record_size = RECORD,
                                .records = d.place_records.data(),
                                .label = "Drive",
                                .hot_index = 0},
                               w);
    d.directories = list_box_create({.x = 39,
                                     .y = 13,
                                     .width = 13,
                                     .height = 4,
                                     .record_size = RECORD,
                                     .label = "Directory",
                                     .hot_index = 2},
                                    w);
    // Names keep the case they are typed in.
    d.name = edit_field_create({.x = 3, .y = 3, .width = 33, .label = "Name", .hot_index = 0, .max_length = RECORD}, w);
    button_create(39, 3, d.mode == FILE_SAVE ? "    Save    " : "    Load    ", 4, BUTTON_SHADOW, w);
    button_create(39, 5, "   Cancel   ", 3, BUTTON_SHADOW, w);
    d.free_line = static_text_create(1, 19, LINE_WIDTH, 1, -1, w);
    return d.directory_line && d.files && d.places && d.directories && d.name && d.free_line &&
           w->control_count() == CONTROL_FREE_LINE + 1;
}

// The place the current directory lies in: the longest one that holds it.
void place_select(FileDialog& d) {
    const std::string current = dir_current();
    int best = -1;
    size_t best_length = 0;
    for (size_t i = 0; i < d.place_names.size(); ++i) {
        const std::string& place = d.place_names[i];
        const bool holds = place == "/" || current == place || current.rfind(place + "/", 0) == 0;
        if (holds && place.size() >= best_length) {
            best = static_cast<int>(i);
            best_length = place.size();
        }
    }
    if (best >= 0) list_box_select(d.places, best);
}

void refresh(FileDialog& d, const std::string& pattern, const std::string& select) {
    const std::string current = dir_current();
    std::vector<DirEntry> entries;
    dir_list(current, entries);
    std::vector<std::string> file_names;
    std::vector<std::string> directory_names;
    constexpr size_t most = std::numeric_limits<int16_t>::max();
    for (const DirEntry& entry : entries) {
        if (entry.hidden) continue;
        if (entry.directory) {
            if (directory_names.size() < most) directory_names.push_back(entry.name);
        } else if (file_names.size() < most && wildcard_match(pattern, entry.name)) {
            file_names.push_back(entry.name);
        }
    }

    std::vector<char> files = records_of(file_names);
    const int count = static_cast<int>(file_names.size());
    grid_list_set_items(d.files, (count + GRID_ROWS - 1) / GRID_ROWS, GRID_ROWS, count, RECORD, files.data());
    d.file_records = std::move(files);
    grid_list_show_from(d.files, 0);
    std::vector<char> directories = records_of(directory_names);
    list_box_set_items(d.directories, static_cast<int>(directory_names.size()), RECORD, 0, directories.data());
    d.directory_records = std::move(directories);
    list_box_show_from(d.directories, 0);

    const auto found = std::find(file_names.begin(), file_names.end(), select);
    if (!select.empty() && found != file_names.end())
        grid_list_select(d.files, static_cast<int>(found - file_names.begin()));

    // A long directory is shown by its end, the part that tells where one is.
    static_text_set_name(d.directory_line, 1, current.c_str());
    const std::string free_text = std::to_string(disk_free(current)) + " bytes free";
    static_text_set(d.free_line, static_cast<int>(LINE_WIDTH - 1 - free_text.size()), free_text.c_str());
}

std::string name_text(const FileDialog& d) {
    char text[RECORD + 1] = {};
    edit_field_get_text(d.name, text);
    return text;
}

// Yes when name does not exist in the current directory, else the user's answer.
bool overwrite_agreed(const FileDialog& d, const std::string& name) {
    if (!file_exists(name)) return true;
    return dialog_message(d.window.get(), "Overwrite existing file:", name.c_str(), BUTTONS_OK_CANCEL) == ANSWER_OK;
}

void accept(std::string& path, std::string& name, const std::string& chosen) {
    const std::string current = dir_current();
    path = current + (!current.empty() && current.back() == '/' ? "" : "/") + chosen;
    name = chosen;
}

// Enter in the Name field or on the Load/Save button. True when a file was chosen.
bool name_entered(FileDialog& d, std::string& path, std::string& name) {
    const Applied applied = path_apply(name_text(d), false);
    if (applied.result == APPLY_NO_DIRECTORY) {
        dialog_message(d.window.get(), "Invalid directory.");
        return false;
    }
    edit_field_set_text(d.name, applied.pattern.c_str());
    refresh(d, applied.pattern, applied.typed);
    if (applied.wildcard) return false;
    if (d.mode == FILE_SAVE && !overwrite_agreed(d, applied.typed)) return false;
    accept(path, name, applied.typed);
    return true;
}

// After a move to another place or directory: the Name field keeps its name
// and extension as a pattern, which lists the new directory.
void moved(FileDialog& d) {
    const std::string pattern = name_pattern(name_text(d));
    edit_field_set_text(d.name, pattern.c_str());
    refresh(d, pattern, "");
}

// Acts on Enter in a control; true when a file was chosen.
bool entered(FileDialog& d, int16_t control, std::string& path, std::string& name) {
    switch (control) {
    case CONTROL_FILES: {
        const int i = grid_list_current(d.files);
        if (i < 0) return false;
        const std::string chosen = grid_list_text(d.files, i);
        edit_field_set_text(d.name, chosen.c_str());
        if (d.mode == FILE_SAVE && !overwrite_agreed(d, chosen)) return false;
        accept(path, name, chosen);
        return true;
    }
    case CONTROL_PLACES: {
        const int i = list_current(d.places);
        if (i < 0) return false;
        const std::string& place = d.place_names[static_cast<size_t>(i)];
        if (!file_is_directory(place) || !dir_change(place)) return false;
        moved(d);
        return false;
    }
    case CONTROL_DIRECTORIES: {
        const int i = list_current(d.directories);
        if (i < 0) return false;
        const std::string directory = list_box_text(d.directories, i);
        if (!dir_change(directory)) {
            dialog_message(d.window.get(), "Invalid directory:", directory.c_str());
            return false;
        }
        moved(d);
        return false;
    }
    case CONTROL_NAME:
    case CONTROL_ACCEPT: return name_entered(d, path, name);
    default: return false;
    }
}

}  // namespace

// A setting changed since (read, reset or set) wins over the choice.
std::string last_path() { return !chosen_path.empty() && setting_then == file_path ? chosen_path : file_path; }

void last_path_set(const std::string& path) {
    chosen_path = path;
    // A path too long for the setting is not stored cut: the setting keeps the last one that fit.
    text_field_set(file_path, path);
    setting_then = file_path;
}

void file_names_reserve() {
    chosen_path.reserve(PATH_MAX);
    setting_then.reserve(sizeof file_path);
    display_name.reserve(NAME_MAX);
}

void file_dialog_help_set(KeyHook hook) { help_hook = hook; }

FileChoice file_dialog(std::string& path, FileMode mode, std::string& name) {
    FileDialog d;
    d.mode = mode;
    if (!build(d)) return FILE_CANCELLED;
    Window* w = d.window.get();
    list_box_show_from(d.places, 0);
    place_select(d);

    const Applied start = path_apply(path, true);
    edit_field_set_text(d.name, start.typed.c_str());
    if (start.result == APPLY_OK) {
        refresh(d, start.pattern, start.typed);
        edit_field_focus(d.name);
    } else {
        list_box_focus(d.places);
    }
    window_open(w);
    window_activate(w);

    for (;;) {
        const DialogResult r = dialog_run(w);
        if (r.control < 0 || r.control == CONTROL_CANCEL) return FILE_CANCELLED;
        if (r.code == 1 && entered(d, r.control, path, name)) return FILE_CHOSEN;
    }
}

std::string file_title(const std::string& name, size_t width) {
    const int cells = static_cast<int>(std::min<size_t>(width, 1024));
    const std::string whole = " " + name + " ";
    if (text_width(whole) <= cells || cells < 5) return std::string(text_fit(whole, cells));
    return " " + std::string(text_fit(name, cells - 5)) + "... ";
}

#include "state/settings.h"

#include <cstring>

#include "platform/system/file.h"
#include "platform/system/path.h"

int16_t reserved_a;
int16_t verify_load;
int16_t verify_save;
int16_t display_swap;
int16_t rom_range_only;
int16_t ignore_case;
int16_t search_entire_scope;
int16_t blank_fill;
int16_t reserved_b;
uint8_t data_width;
int16_t reserved_c;
char file_path[TEXT_FIELD];
uint16_t memory_kb;
uint16_t io_base[4];
int16_t show_all_chars;
uint8_t slot_config[2];
int16_t slot_rom[2];
uint8_t blank_value;
int16_t out_gbit[4];
int16_t out_reset[4];
int16_t out_user[4];
int16_t split_mode;
int16_t reset_hold_ms;
int8_t reset_mode;
uint16_t unit_count;
int16_t swap_bytes;
int16_t reminder_off;
int16_t file_format;
char ext_load_program[TEXT_FIELD];
char ext_save_program[TEXT_FIELD];
char ext_switch[TEXT_FIELD];

uint32_t load_start;
uint32_t save_from;
uint32_t save_to;
uint8_t slot_index[2];
uint8_t slot_bank[2];
int16_t slot_doubler;
int16_t ext_load_ready;
int16_t ext_save_ready;
std::string hex_history;
std::string ascii_history;
int16_t memory_modified;
int16_t command_busy;

int16_t scan_item_enabled;
int16_t remain_after_load;
int16_t source_given;
char source_path[TEXT_FIELD];
std::string inf_path;

namespace {

struct Field {
    void* data;
    size_t size;
};

// The file's fields in order; each is read and written straight from the setting.
const Field fields[] = {
    {&reserved_a, 2},       {&verify_load, 2},     {&verify_save, 2},    {&display_swap, 2},
    {&rom_range_only, 2},   {&ignore_case, 2},     {&search_entire_scope, 2},
    {&blank_fill, 2},       {&reserved_b, 2},      {&data_width, 1},     {&reserved_c, 2},
    {file_path, TEXT_FIELD}, {&memory_kb, 2},      {io_base, 8},         {&show_all_chars, 2},
    {slot_config, 2},       {slot_rom, 4},         {&blank_value, 1},    {out_gbit, 8},
    {out_reset, 8},         {out_user, 8},         {&split_mode, 2},     {&reset_hold_ms, 2},
    {&reset_mode, 1},       {&unit_count, 2},      {&swap_bytes, 2},     {&reminder_off, 2},
    {&file_format, 2},      {ext_load_program, TEXT_FIELD}, {ext_save_program, TEXT_FIELD},
    {ext_switch, TEXT_FIELD},
};

static_assert(sizeof(int16_t) == 2 && sizeof(uint16_t) == 2);

// The file is little-endian, as is every host this builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

bool text_terminated(const char* field) { return std::memchr(field, 0, TEXT_FIELD) != nullptr; }

// A damaged file must not crash or mislead the program: fields the rest of the
// program cannot work with fall back to their defaults.
void settings_sanitize() {
    if (unit_count < 1 || unit_count > 4) unit_count = 1;
    if (data_width != 8 && data_width != 16) data_width = 8;
    if (memory_kb == 0 || memory_kb > 8192u * unit_count) memory_kb = 2;
    if (file_format < 0 || file_format > 3) file_format = 0;
    if (split_mode < 0 || split_mode > 1) split_mode = 0;
    if (reset_mode < -1 || reset_mode > 1) reset_mode = -1;
    if (!text_terminated(file_path)) text_field_set(file_path, "*.*");
    if (!text_terminated(ext_load_program)) text_field_set(ext_load_program, "");
    if (!text_terminated(ext_save_program)) text_field_set(ext_save_program, "");
    if (!text_terminated(ext_switch)) text_field_set(ext_switch, "");
}

}  // namespace

bool text_field_set(char* field, const std::string& text) {
    if (text.size() > static_cast<size_t>(TEXT_FIELD - 1) || text.find('\0') != std::string::npos) return false;
    std::memset(field, 0, TEXT_FIELD);
    std::memcpy(field, text.data(), text.size());
    return true;
}

void settings_defaults() {
    reserved_a = 0;
    verify_load = 1;
    verify_save = 1;
    display_swap = 0;
    rom_range_only = 1;
    ignore_case = 1;
    search_entire_scope = 1;
    blank_fill = 0;
    reserved_b = 1;
    data_width = 8;
    reserved_c = 0;
    text_field_set(file_path, "*.*");
    memory_kb = 2;
    io_base[0] = 0x300;
    io_base[1] = io_base[2] = io_base[3] = 0;
    show_all_chars = 0;
    slot_config[0] = 0x40;
    slot_config[1] = 0x6D;
    slot_rom[0] = slot_rom[1] = 1;
    blank_value = 0xFF;
    for (int i = 0; i < 4; ++i) out_gbit[i] = out_reset[i] = out_user[i] = 0;
    split_mode = 0;
    reset_hold_ms = 1;
    reset_mode = -1;
    unit_count = 1;
    swap_bytes = 0;
    reminder_off = 0;
    file_format = 0;
    text_field_set(ext_load_program, "");
    text_field_set(ext_save_program, "");
    text_field_set(ext_switch, "");

    load_start = save_from = save_to = 0;
    slot_index[0] = slot_index[1] = 0;
    slot_bank[0] = 0;
    slot_bank[1] = 1;
    slot_doubler = 0;
    ext_load_ready = ext_save_ready = 0;
    hex_history.clear();
    ascii_history.clear();
    memory_modified = 0;
    command_busy = 0;

    scan_item_enabled = 0;
    remain_after_load = 0;
    source_given = 0;
    text_field_set(source_path, "");
}

int settings_read(const std::string& path) {
    auto file = File::open(path, File::Mode::Read);
    if (!file) return 0;
    for (const Field& f : fields) file->read(f.data, f.size);
    settings_sanitize();
    return 1;
}

int settings_write(const std::string& path) {
    // Written beside the old file and renamed over it, so a crash never
    // leaves half a file.
    std::string temp;
    if (!dir_create(path_dirname(path))) return 0;
    auto file = temp_file_create(path_dirname(path), ".tmp", temp);
    if (!file) return 0;
    bool ok = true;
    for (const Field& f : fields) ok = file->write(f.data, f.size) == static_cast<long>(f.size) && ok;
    ok = file->sync() && ok;
    file.reset();
    if (!ok || !file_rename(temp, path)) {
        file_delete(temp);
        return 0;
    }
    return 1;
}

std::string settings_default_path() {
    std::string named = env_get("TALOX_INF");
    if (!named.empty()) return named;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    std::string base = env_get("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') base = path_join(home_dir(), ".config");
    return path_join(path_join(base, "talox"), "talox.inf");
}

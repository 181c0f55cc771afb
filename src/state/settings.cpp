#include "state/settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
int16_t merge_load;
uint32_t save_from;
uint32_t save_to;
int16_t ext_load_ready;
int16_t ext_save_ready;
std::string hex_history;
std::string ascii_history;
int16_t memory_modified;
int16_t command_busy;

int16_t scan_item_enabled;
int16_t remain_after_load;
int16_t source_given;
std::string source_path;
std::string inf_path;

namespace {

struct Field {
    void* data;
    size_t size;
};

// The file's fields in order; each is read and written straight from the setting.
const Field fields[] = {
    {&reserved_a, 2},
    {&verify_load, 2},
    {&verify_save, 2},
    {&display_swap, 2},
    {&rom_range_only, 2},
    {&ignore_case, 2},
    {&search_entire_scope, 2},
    {&blank_fill, 2},
    {&reserved_b, 2},
    {&data_width, 1},
    {&reserved_c, 2},
    {file_path, TEXT_FIELD},
    {&memory_kb, 2},
    {io_base, 8},
    {&show_all_chars, 2},
    {slot_config, 2},
    {slot_rom, 4},
    {&blank_value, 1},
    {out_gbit, 8},
    {out_reset, 8},
    {out_user, 8},
    {&split_mode, 2},
    {&reset_hold_ms, 2},
    {&reset_mode, 1},
    {&unit_count, 2},
    {&swap_bytes, 2},
    {&reminder_off, 2},
    {&file_format, 2},
    {ext_load_program, TEXT_FIELD},
    {ext_save_program, TEXT_FIELD},
    {ext_switch, TEXT_FIELD},
};

static_assert(sizeof(int16_t) == 2 && sizeof(uint16_t) == 2);

// The file is little-endian, as is every host this builds for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

bool text_terminated(const char* field) { return std::memchr(field, 0, TEXT_FIELD) != nullptr; }

bool flag(int16_t value) { return value == 0 || value == 1; }

bool flags(const int16_t* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!flag(values[i])) return false;
    return true;
}

bool power_of_two_between(uint32_t value, uint32_t low, uint32_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// The totals the Size dialog can set: a power of two per unit (at least 16 KB
// when there are several units); for one unit also those of Advanced Setup,
// where slot 0 covers 2048 or 4096 KB and slot 1 adds a power of two.
bool memory_size_possible(uint32_t kb, uint32_t units) {
    if (kb % units == 0 && power_of_two_between(kb / units, units > 1 ? 16 : 2, 8192)) return true;
    if (units != 1) return false;
    return power_of_two_between(kb - 2048, 2, 2048) || power_of_two_between(kb - 4096, 2, 4096);
}

bool io_base_possible(uint16_t base) { return base == 0 || (base >= 0x300 && base <= 0x330 && (base & 0xF) == 0); }

constexpr uint8_t SLOT_OFF_BYTE = 0x6D;
constexpr uint8_t SLOT_CODE_BITS = 0x1F;
constexpr uint8_t SLOT_CODE_LAST = 24;  // the highest combined code, 25 - 1
constexpr uint8_t SLOT_MODE_BITS = 0x60;

// Off, or a size or combined code with the write-protect and flag-5 bits.
bool slot_byte_possible(uint8_t value) {
    return value == SLOT_OFF_BYTE ||
           ((value & ~(SLOT_CODE_BITS | SLOT_MODE_BITS)) == 0 && (value & SLOT_CODE_BITS) <= SLOT_CODE_LAST);
}

// A damaged file must not crash or mislead the program: every field falls
// back to its default unless it holds a value the program's own dialogs could
// have stored. The reserved words are carried as they are.
void settings_sanitize() {
    struct Flag {
        int16_t* value;
        int16_t fallback;
    };
    const Flag single_flags[] = {{&verify_load, 1}, {&verify_save, 1},         {&display_swap, 0}, {&rom_range_only, 1},
                                 {&ignore_case, 1}, {&search_entire_scope, 1}, {&blank_fill, 0},   {&show_all_chars, 0},
                                 {&swap_bytes, 0},  {&reminder_off, 0}};
    for (const Flag& f : single_flags)
        if (!flag(*f.value)) *f.value = f.fallback;
    if (unit_count < 1 || unit_count > 4) unit_count = 1;
    bool bases_ok = true;
    for (uint16_t base : io_base) bases_ok = bases_ok && io_base_possible(base);
    // Two units at one base would be one board holding the memory of two.
    for (size_t u = 0; u < std::size(io_base); ++u)
        for (size_t v = 0; v < u; ++v) bases_ok = bases_ok && (io_base[u] == 0 || io_base[v] != io_base[u]);
    if (!bases_ok) {
        unit_count = 1;
        io_base[0] = 0x300;
        io_base[1] = io_base[2] = io_base[3] = 0;
    }
    if (data_width != 8 && data_width != 16) data_width = 8;
    if (!memory_size_possible(memory_kb, unit_count)) memory_kb = 2;
    if (!slot_byte_possible(slot_config[0]) || !slot_byte_possible(slot_config[1])) {
        slot_config[0] = 0x40;
        slot_config[1] = SLOT_OFF_BYTE;
    }
    if (!flags(slot_rom, 2)) slot_rom[0] = slot_rom[1] = 1;
    for (int16_t* lines : {out_gbit, out_reset, out_user})
        if (!flags(lines, 4)) std::fill(lines, lines + 4, int16_t{0});
    if (file_format < 0 || file_format > FORMAT_EXTERNAL) file_format = 0;
    // Auto-Split is offered only for two or four units.
    if (split_mode != 0 && !(split_mode == 1 && (unit_count == 2 || unit_count == 4))) split_mode = 0;
    if (reset_hold_ms < 0 || reset_hold_ms > 9999) reset_hold_ms = 1;
    if (reset_mode < -1 || reset_mode > 1) reset_mode = -1;
    if (!text_terminated(file_path)) text_field_set(file_path, "*.*");
    if (!text_terminated(ext_load_program)) text_field_set(ext_load_program, "");
    if (!text_terminated(ext_save_program)) text_field_set(ext_save_program, "");
    if (!text_terminated(ext_switch)) text_field_set(ext_switch, "");
}

size_t settings_size() {
    size_t n = 0;
    for (const Field& f : fields) n += f.size;
    return n;
}

// The file's bytes for the settings as they stand.
std::string settings_bytes() {
    std::string bytes;
    for (const Field& f : fields) bytes.append(static_cast<const char*>(f.data), f.size);
    return bytes;
}

// Whether the regular file at path holds exactly bytes.
bool file_holds(const std::string& path, const std::string& bytes) {
    auto file = File::open(path, File::Mode::Read);
    if (!file || file->size() != bytes.size()) return false;
    std::string had(bytes.size(), '\0');
    return file->read(had.data(), had.size()) == static_cast<long>(had.size()) && had == bytes;
}

}  // namespace

bool mouse_setting_on() { return (reserved_a & MOUSE_OFF_BIT) == 0; }

void mouse_setting_set(bool on) {
    reserved_a = static_cast<int16_t>(on ? reserved_a & ~MOUSE_OFF_BIT : reserved_a | MOUSE_OFF_BIT);
}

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
    merge_load = 0;
    ext_load_ready = ext_save_ready = 0;
    hex_history.clear();
    ascii_history.clear();
    memory_modified = 0;
    command_busy = 0;

    scan_item_enabled = 0;
    remain_after_load = 0;
    source_given = 0;
    source_path.clear();
}

int settings_read(const std::string& path) {
    if (!file_exists(path)) return 0;
    auto file = File::open(path, File::Mode::Read);
    if (!file) return -1;
    // One read for the whole file; a short file leaves the later settings as they were.
    std::string bytes(settings_size(), '\0');
    const long got = file->read(bytes.data(), bytes.size());
    size_t at = 0;
    for (const Field& f : fields) {
        if (got <= 0 || at >= static_cast<size_t>(got)) break;
        const size_t n = std::min(f.size, static_cast<size_t>(got) - at);
        std::memcpy(f.data, bytes.data() + at, n);
        at += n;
    }
    settings_sanitize();
    return 1;
}

int settings_write(const std::string& path, std::string* reason) {
    const auto refused = [reason](const std::string& why) {
        if (reason) *reason = why;
        return 0;
    };
    // Through links to the file they name, as a save does, so a link kept by
    // a dotfile manager stays a link; only a regular file is replaced.
    WriteTarget target;
    if (!write_target_find(path, target)) return refused(file_error_text());
    const bool existed = file_exists(target.path);
    if (existed && !file_is_regular(target.path)) return refused("not a regular file");
    const std::string bytes = settings_bytes();
    // Most runs change nothing: the file on disk is already the result.
    if (existed && file_holds(target.path, bytes)) return 1;
    // Written beside the old file and put in its place, so a crash never
    // leaves half a file.
    const std::string dir = path_dirname(target.path);
    std::string temp;
    if (!dir_create(dir)) return refused(file_error_text());
    auto file = temp_file_create(dir, ".tmp", temp);
    if (!file) return refused(file_error_text());
    if (file->write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size()) ||
        !file_replace(file.get(), temp, target, true)) {
        const std::string why = file_error_text();
        file.reset();
        file_delete(temp);
        return refused(why);
    }
    return 1;
}

std::string settings_default_path() {
    std::string named = env_get("TALOX_INF");
    if (!named.empty()) return named;
    return path_join(path_join(xdg_base_dir("XDG_CONFIG_HOME", ".config"), "talox"), "talox.inf");
}

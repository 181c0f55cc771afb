#pragma once
// The set-up on the command line: --set NAME=VALUE for what the dialogs set,
// applied as they apply it, and --show-setup, which prints the set-up as
// lines --set takes back and what the boards report as '#' comments.
#include <cstdint>
#include <string>
#include <vector>

// In the order they are applied and shown: the units before the size that
// depends on their number, the slot sizes after the size whose bytes they
// replace, the programs before the format that needs one.
enum class SetupName : uint8_t {
    Bases,
    Width,
    Size,
    Slot0Size,
    Slot1Size,
    Mode,
    Slot0Mode,
    Slot1Mode,
    Split,
    Swap,
    BlankFill,
    BlankValue,
    VerifyLoad,
    VerifySave,
    ResetLine,
    ResetHold,
    LoadProgram,
    SaveProgram,
    Switch,
    Format,
};
constexpr int SETUP_NAME_COUNT = static_cast<int>(SetupName::Format) + 1;

struct SetupItem {
    SetupName name = SetupName::Bases;
    int32_t number = 0;         // every value but the bases and the texts
    uint16_t bases[4] = {};     // Bases: unit 0..3, 0 for none
    std::string text;           // the programs and the switch
};

// "NAME=VALUE" into item; false with the command-line message naming the
// valid names or values.
bool setup_item_parse(const std::string& arg, SetupItem& item, std::string& error);
// Every name, comma-separated.
std::string setup_names_text();

// Applies the items (a later one of a name wins) with the dialogs' checks and
// messages; false as soon as one is refused.
bool setup_apply(const std::vector<SetupItem>& items);
// The set-up as NAME=VALUE lines, then '#' lines: units, cards and sizes.
std::vector<std::string> setup_show_lines();

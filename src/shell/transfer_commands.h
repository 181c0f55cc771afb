#pragma once
// The transfer dialogs as the main screen's File commands and the
// Environment's External button.

// Fills their entries of command_dialogs and gives the file dialog the Help
// window on F1.
void transfer_commands_install();

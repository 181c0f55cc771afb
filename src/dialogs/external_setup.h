#pragma once
// The " External Setup " dialog: the converter programs run before an
// External load and after an External save, and their common switch.

// Changes the three settings and the ready flags only on OK.
void external_setup_dialog();

// ext_load_ready and ext_save_ready from the two program settings: ready when
// the program is named and is an executable file under exactly that name.
void external_ready_update();

#pragma once
// The " Memory Scan " window.

// Runs the scan and shows the " Memory Scan " window until OK or Esc.
void scan_dialog();

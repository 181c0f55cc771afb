#pragma once
// The power-down Reminder shown at the end of an interactive run.

// Shows it unless reminder_off is set; its check box may set reminder_off.
void reminder();

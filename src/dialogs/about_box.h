#pragma once
// The " About " box: the program's banner, version and notice.

void about_box();

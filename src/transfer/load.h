#pragma once
// The load engine: one file into emulation memory from load_start on.
#include <cstdint>
#include <memory>
#include <string>

// 1 loaded (verified and filled as set); 0 nothing loaded, memory unchanged;
// -1 ESC or a verify error after memory was partly written. loaded, when
// given, receives the bytes of the file's image put into memory (not the fill).
int16_t load_file(const std::string& path, uint32_t* loaded = nullptr);

class File;
class TempFile;
// The image loading path gives, read from its start: the source itself for a
// binary load (kept in source), else the image its conversion made in temp.
// Null, with the message shown (none after ESC), when there is none.
File* load_image_open(const std::string& path, std::unique_ptr<File>& source, TempFile& temp);

// The batch use of the command line: loads source_path at load_start (or shows
// "Load address out of range." and sets load_start to 0), then recomputes the
// scope. Returns the exit status: 0 when the file was loaded, 1 when the load
// failed, was aborted or the address was out of range.
int batch_load();

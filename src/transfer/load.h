#pragma once
// The load engine: one file into emulation memory from the request's start on.
#include <cstdint>
#include <memory>
#include <string>

#include "state/transfer_request.h"

// Loaded: verified and filled as asked. Nothing: nothing loaded, memory
// unchanged. Aborted: ESC or a verify error after memory was partly written.
enum class LoadResult { Loaded, Nothing, Aborted };

// loaded, when given, receives the bytes of the file's image put into memory
// (not the fill).
LoadResult load_file(const LoadRequest& request, uint32_t* loaded = nullptr);

class File;
class TempFile;
// The image loading request.path gives, read from its start: the source itself
// for a binary load (kept in source), else the image its conversion made in
// temp. Null, with the message shown (none after ESC), when there is none.
File* load_image_open(const LoadRequest& request, std::unique_ptr<File>& source, TempFile& temp);

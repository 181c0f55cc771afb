#include "transfer/hex_read.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/system/file.h"
#include "platform/system/parallel.h"
#include "report/report.h"
#include "transfer/decoded_image.h"
#include "transfer/hex_decode.h"
#include "transfer/record_runs.h"

namespace {

using namespace hex_records;

constexpr size_t SOURCE_CHUNK_BYTES = 65536;

enum class Format { Intel, Motorola };

// Reads count bytes of the source at offset: fewer at its end, -1 on error.
using SourceRead = std::function<long(uint64_t offset, char* buffer, size_t count)>;

// Read past a look-back window's end, for the lines that start in it.
constexpr size_t BASE_LINE_TAIL = 64;

// Where a source is read into, kept by each thread from one piece to the
// next: freed and made again, its memory would be fresh every time.
struct SourceChunk {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(SOURCE_CHUNK_BYTES + BASE_LINE_TAIL);
};

// The lines of the source that start from begin to end (exclusive), read
// whole whatever their length, in large chunks; a line that lies within a
// chunk is handed out in place. Reading ends at the length the source had
// when it was opened, so a growing file cannot keep it going.
//
// A record line is taken to end where its count says, when an LF (or CR LF)
// is there, without a search for the first LF; such a line (line.guessed) that
// does not decode is to be taken again by search (again()), since it may hold
// an LF before that.
class LineReader {
public:
    LineReader(Format format, SourceRead read, SourceChunk& chunk, uint64_t begin, uint64_t end, uint64_t length)
        : format_(format),
          read_(std::move(read)),
          chunk_(chunk.bytes.get()),
          end_(end),
          length_(length),
          next_read_(begin > 0 ? begin - 1 : 0),
          chunk_offset_(next_read_) {}

    // Goes to the first line that starts from begin on: the line the byte
    // before begin belongs to is an earlier piece's. A reader from 0 is there.
    void start(uint64_t begin) {
        if (begin == 0) return;
        for (;;) {
            if (at_ == have_ && !refill()) return;
            const uint64_t left = end_ - consumed();
            const auto span = static_cast<size_t>(std::min<uint64_t>(have_ - at_, left));
            const auto* lf = static_cast<const char*>(std::memchr(chunk_ + at_, '\n', span));
            if (lf) {
                at_ = static_cast<size_t>(lf - chunk_) + 1;
                return;
            }
            at_ += span;
            if (span == left) return;  // no line starts before end
        }
    }

    // False past the last line, or when the source cannot be read (failed()).
    bool next(Line& line) {
        line.overlong = false;
        line.guessed = false;
        if (consumed() >= end_) return false;
        if (guess(line)) return true;
        return search(line);
    }

    // The line next() guessed, taken again up to its first LF.
    void again(Line& line) {
        at_ = guessed_at_;
        line.guessed = false;
        search(line);
    }

    // The offset in the source of what comes next.
    uint64_t consumed() const { return chunk_offset_ + at_; }
    bool failed() const { return failed_; }

private:
    bool guess(Line& line) {
        const char* p = chunk_ + at_;
        const size_t available = have_ - at_;
        size_t length = 0;
        if (format_ == Format::Intel) {
            if (available < 3 || p[0] != ':') return false;
            const unsigned count = hex_pair(static_cast<unsigned char>(p[1]), static_cast<unsigned char>(p[2]));
            if (count & NOT_HEX) return false;
            length = 11 + 2 * size_t{count};
        } else {
            // Only the types that are decoded: one of the others holding an
            // LF would be skipped whole, the line after it with it.
            if (available < 4 || p[0] != 'S' || p[1] < '0' || p[1] > '9' || p[1] == '4') return false;
            const unsigned count = hex_pair(static_cast<unsigned char>(p[2]), static_cast<unsigned char>(p[3]));
            if (count & NOT_HEX) return false;
            length = 4 + 2 * size_t{count};
        }
        if (length + 1 >= available) return false;
        if (p[length] == '\r' && p[length + 1] == '\n') {
            ++length;
        } else if (p[length] != '\n') {
            return false;
        }
        line.text = p;
        line.length = length;
        line.guessed = true;
        guessed_at_ = at_;
        at_ += length + 1;
        return true;
    }

    bool search(Line& line) {
        size_t kept = 0;
        bool any = false;
        for (;;) {
            if (at_ == have_ && !refill()) {
                line.text = carry_.get();
                line.length = kept;
                return any;
            }
            const char* begin = chunk_ + at_;
            const size_t available = have_ - at_;
            const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
            const size_t part = lf ? static_cast<size_t>(lf - begin) : available;
            const size_t step = lf ? part + 1 : part;
            at_ += step;
            if (lf && !any) {
                line.text = begin;
                line.length = std::min(part, LINE_KEEP);
                line.overlong = part > LINE_KEEP;
                return true;
            }
            any = true;
            // The line goes on in the next chunk: keep what fits of it.
            if (!carry_) carry_ = std::make_unique_for_overwrite<char[]>(LINE_KEEP);
            const size_t room = LINE_KEEP - kept;
            std::memcpy(carry_.get() + kept, begin, std::min(part, room));
            kept += std::min(part, room);
            line.overlong = line.overlong || part > room;
            if (lf) {
                line.text = carry_.get();
                line.length = kept;
                return true;
            }
        }
    }

    bool refill() {
        const long got = next_read_ >= length_
                             ? 0
                             : read_(next_read_, chunk_,
                                     static_cast<size_t>(std::min<uint64_t>(SOURCE_CHUNK_BYTES, length_ - next_read_)));
        if (got < 0) failed_ = true;
        if (got <= 0) return false;
        chunk_offset_ = next_read_;
        at_ = 0;
        have_ = static_cast<size_t>(got);
        next_read_ += have_;
        return true;
    }

    Format format_;
    SourceRead read_;
    char* chunk_;
    std::unique_ptr<char[]> carry_;  // made for the first line that needs it
    size_t at_ = 0;
    size_t have_ = 0;
    size_t guessed_at_ = 0;
    uint64_t end_;
    uint64_t length_;
    uint64_t next_read_;
    uint64_t chunk_offset_;  // of chunk_[0] in the source
    bool failed_ = false;
};

// The progress of a conversion, its bar scaled to at most 4096 steps.
class Progress {
public:
    Progress(const char* title, uint64_t source_length) : window_(title, steps(source_length, shift_)) {}

    // After each line: true when ESC asks to stop.
    bool poll(uint64_t position) {
        if (reporter_.escape()) return true;
        window_.set(static_cast<int>(position >> shift_));
        return false;
    }

private:
    static int steps(uint64_t source_length, unsigned& shift) {
        while ((source_length >> shift) > 4096) ++shift;
        return static_cast<int>(source_length >> shift);
    }

    unsigned shift_ = 0;
    ProgressWindow window_;
    // Looked up once, not at every line's poll.
    Reporter& reporter_ = reporter();
};

uint32_t address_mask(const RecordOptions& options) {
    return static_cast<uint32_t>(std::bit_ceil(static_cast<uint64_t>(options.memory_kb) * 1024) - 1);
}

// The base of an Intel file's record addresses, and whether it is known: a
// piece of the file decoded on its own learns it at its first base record.
struct IntelBase {
    uint32_t value = 0;
    bool known = true;
};

// Consecutive records as one run: one that goes on where the run ended, on
// the same side of every fold of the address mask.
struct Run {
    uint32_t address = 0;
    uint32_t count = 0;
};

void run_add(std::vector<Run>& runs, uint32_t address, uint32_t count, uint32_t mask) {
    if (!runs.empty() && record_follows(runs.back().address, runs.back().count, address, count, mask)) {
        runs.back().count += count;
    } else {
        runs.push_back({address, count});
    }
}

// The state of one conversion read line by line: placing records into the
// image. The observer hears of them run by run, the last at the end.
class Conversion {
public:
    Conversion(DecodedImage& image, const RecordOptions& options)
        : image_(image), observer_(options.observer), mask_(address_mask(options)) {}
    ~Conversion() {
        if (pending_) observer_(run_.address, run_.count);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Places count bytes at record address (masked). A memory size that is
    // not a power of two masks with the next one, so addresses within the
    // memory stay where they are; the image ends with the memory.
    void place(uint32_t address, const uint8_t* data, size_t count) {
        if (observer_) tell(address, static_cast<uint32_t>(count));
        image_.place(address & mask_, data, count);
    }
    void place(const IntelBase& base, uint32_t address, const uint8_t* data, size_t count) {
        place(base.value + address, data, count);
    }

private:
    void tell(uint32_t address, uint32_t count) {
        if (pending_ && record_follows(run_.address, run_.count, address, count, mask_)) {
            run_.count += count;
            return;
        }
        if (pending_) observer_(run_.address, run_.count);
        run_ = {address, count};
        pending_ = true;
    }

    DecodedImage& image_;
    const RecordObserver& observer_;
    uint32_t mask_;
    Run run_;  // not told yet
    bool pending_ = false;
};

enum class LineAction { Next, Stop, Failed };

// What a piece of the source decoded on its own gave: its records went into
// the image as they came, those before its first base record (an Intel file's
// base from an earlier piece) are kept aside until that base is known.
struct Piece {
    uint64_t lines = 0;
    LineAction action = LineAction::Next;
    Fault fault = FAULT_NONE;
    bool read_failed = false;
    // Kept aside more than a base can reach: all the same bytes again and
    // again, for the file's order to sort out.
    bool tangled = false;
    IntelBase base{0, false};
    std::vector<Run> runs;
    std::vector<Run> early;  // addresses without the base
    std::vector<uint8_t> early_bytes;
};

// What 16-bit addresses and one record's count reach from one base.
constexpr size_t EARLY_BYTES_MOST = 0x10000 + 0xFF;

class PieceSink {
public:
    PieceSink(DecodedImage& image, Piece& piece, uint32_t mask) : image_(image), piece_(piece), mask_(mask) {}

    void place(uint32_t address, const uint8_t* data, size_t count) {
        run_add(piece_.runs, address, static_cast<uint32_t>(count), mask_);
        image_.write(address & mask_, data, count);
    }
    void place(const IntelBase& base, uint32_t address, const uint8_t* data, size_t count) {
        if (base.known) {
            place(base.value + address, data, count);
            return;
        }
        piece_.early.push_back({address, static_cast<uint32_t>(count)});
        piece_.early_bytes.insert(piece_.early_bytes.end(), data, data + count);
        if (piece_.early_bytes.size() > EARLY_BYTES_MOST) piece_.tangled = true;
    }

private:
    DecodedImage& image_;
    Piece& piece_;
    uint32_t mask_;
};

struct LineResult {
    LineAction action = LineAction::Next;
    Fault fault = FAULT_NONE;
};

template <typename Sink>
LineResult intel_line(const Line& line, Sink& sink, IntelBase& base) {
    LineResult result;
    if (line.length == 0 || line.text[0] != ':') return result;
    Record record;
#if defined(HEX_RECORDS_AVX2)
    // A long data record, whole and right, the short way.
    if (record_wide(line, 1, 0, record) && record.bytes[3] == 0x00 && record.count == 5u + record.bytes[0]) {
        sink.place(base, static_cast<uint32_t>(record.bytes[1]) << 8 | record.bytes[2], record.bytes + 4,
                   record.bytes[0]);
        return result;
    }
#endif
    // count, two address bytes, type and checksum
    result.fault = take_apart(line, 1, 5, record);
    // The sum of every byte, the checksum included, is 0.
    if (result.fault == FAULT_NONE) result.fault = check_record(record, 5, 0);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    const uint8_t count = record.bytes[0];
    const uint32_t address = static_cast<uint32_t>(record.bytes[1]) << 8 | record.bytes[2];
    const uint8_t* data = record.bytes + 4;
    switch (record.bytes[3]) {
    case 0x00: sink.place(base, address, data, count); break;
    case 0x01: result.action = LineAction::Stop; break;
    case 0x02:
    case 0x04:
        if (count < 2) {
            result.fault = "count too small.";
            result.action = LineAction::Failed;
            break;
        }
        base.value =
            (static_cast<uint32_t>(data[0]) << 8 | data[1]) * (record.bytes[3] == 0x02 ? 16u : 65536u) + address;
        base.known = true;
        break;
    default: break;
    }
    return result;
}

// Takes a line for its base alone.
struct BaseOnly {
    void place(const IntelBase&, uint32_t, const uint8_t*, size_t) {}
};

// Whether a line starting at text is, by its type, a base record (02 or 04).
bool base_record_start(const char* text, const char* end) {
    return end - text >= 9 && text[0] == ':' && text[7] == '0' && (text[8] == '2' || text[8] == '4');
}

// How far before a piece its base is looked for: base records come every
// 64 KB of data at most, about 180 KB of text in 16-byte records.
constexpr uint64_t BASE_LOOK_BACK_BYTES = 256 << 10;
// The base in effect where a piece of an Intel file begins: that of the last
// base record line before begin, or 0 where none is from the file's start.
// False where none lies within the look-back, or the one found does not
// decode (the piece holding it fails on it then): the piece keeps its records
// aside until its base is known.
bool intel_base_before(const SourceRead& read, SourceChunk& chunk, uint64_t begin, IntelBase& base) {
    char* const buffer = chunk.bytes.get();
    uint64_t end = begin;  // the window's lines start before end
    while (begin - end < BASE_LOOK_BACK_BYTES) {
        const uint64_t start = end > SOURCE_CHUNK_BYTES ? end - SOURCE_CHUNK_BYTES : 0;
        const long got = read(start, buffer, static_cast<size_t>(end - start) + BASE_LINE_TAIL);
        if (got < static_cast<long>(end - start)) return false;
        const char* text = buffer;
        const char* held_end = text + got;
        // Line starts from the last one before end back to the window's first
        // (one at end itself lies in the window after, or is the piece's own).
        size_t before = static_cast<size_t>(end - start);
        for (;;) {
            const auto* lf = static_cast<const char*>(memrchr(text, '\n', before));
            const char* line_start = lf ? lf + 1 : (start == 0 ? text : nullptr);
            if (!line_start) break;
            if (base_record_start(line_start, held_end) && start + static_cast<uint64_t>(line_start - text) < begin) {
                const auto* line_end =
                    static_cast<const char*>(std::memchr(line_start, '\n', static_cast<size_t>(held_end - line_start)));
                if (!line_end) return false;
                const Line line{line_start, static_cast<size_t>(line_end - line_start)};
                IntelBase found{0, false};
                BaseOnly ignored;
                if (intel_line(line, ignored, found).action == LineAction::Failed || !found.known) return false;
                base = found;
                return true;
            }
            if (!lf) break;
            before = static_cast<size_t>(lf - text);
        }
        if (start == 0) {
            base = IntelBase{0, true};
            return true;
        }
        end = start;
    }
    return false;
}

template <typename Sink>
LineResult s_record_line(const Line& line, Sink& sink) {
    LineResult result;
    if (line.length < 2) return result;
    const char type = line.text[1];
    const bool data_record = type >= '1' && type <= '3';
    if (line.text[0] != 'S') {
        if (data_record) {
            result.fault = "record does not start with S.";
            result.action = LineAction::Failed;
        }
        return result;
    }
    // Address bytes by record type; S4 is reserved and skipped like any text.
    static constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    if (type < '0' || type > '9' || address_bytes[type - '0'] == 0) return result;
    const size_t width = static_cast<size_t>(address_bytes[type - '0']);
    Record record;
#if defined(HEX_RECORDS_AVX2)
    // A long data record, whole and right, the short way.
    if (data_record && record_wide(line, 2, 0xFF, record) && record.count == 1u + record.bytes[0]) {
        uint32_t address = 0;
        for (size_t i = 0; i < width; ++i) address = address << 8 | record.bytes[1 + i];
        sink.place(address, record.bytes + 1 + width, record.bytes[0] - width - 1);
        return result;
    }
#endif
    result.fault = take_apart(line, 2, 1, record);
    if (result.fault == FAULT_NONE && record.bytes[0] < width + 1) result.fault = "count too small.";
    // The count covers the address, the data and the checksum; the sum of all
    // bytes, the checksum included, is FFh.
    if (result.fault == FAULT_NONE) result.fault = check_record(record, 1, 0xFF);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    if (data_record) {
        uint32_t address = 0;
        for (size_t i = 0; i < width; ++i) address = address << 8 | record.bytes[1 + i];
        const size_t count = record.bytes[0] - width - 1;
        sink.place(address, record.bytes + 1 + width, count);
    }
    return result;
}

template <typename Sink>
LineResult line_take(Format format, LineReader& reader, Line& line, Sink& sink, IntelBase& base) {
    const auto take = [&] { return format == Format::Intel ? intel_line(line, sink, base) : s_record_line(line, sink); };
    const LineResult result = take();
    // A fault places nothing: the line can be taken as a search finds it.
    if (result.action != LineAction::Failed || !line.guessed) return result;
    reader.again(line);
    return take();
}

// Only a regular file has an end to read to.
std::unique_ptr<File> source_open(const std::string& source_path) {
    return file_is_regular(source_path) ? File::open(source_path) : nullptr;
}

const char* progress_title(Format format) {
    return format == Format::Intel ? " Processing Intel " : " Processing Motorola ";
}

std::string line_fault(uint64_t line_number, Fault fault) {
    return "Line " + std::to_string(line_number) + ": " + fault;
}

// The whole source line by line on this thread.
int16_t decode_in_order(Format format, File& source, DecodedImage& image, const RecordOptions& options,
                        std::string* detail) {
    const uint64_t source_length = source.size();
    Conversion conversion(image, options);
    // Read in order from the start, through the file's own position.
    SourceChunk chunk;
    LineReader reader(
        format, [&source](uint64_t, char* buffer, size_t count) { return source.read(buffer, count); }, chunk, 0,
        source_length, source_length);
    Progress progress(progress_title(format), source_length);
    IntelBase base;
    uint64_t line_number = 0;
    Line line;
    while (reader.next(line)) {
        ++line_number;
        const LineResult result = line_take(format, reader, line, conversion, base);
        if (result.action == LineAction::Failed) {
            if (detail) *detail = line_fault(line_number, result.fault);
            return CONVERT_BAD_FORMAT;
        }
        // The end record is a line like any other: an ESC pressed by then
        // must end the conversion, not be left for the copy that follows.
        if (progress.poll(reader.consumed())) return CONVERT_ABORTED;
        if (result.action == LineAction::Stop) break;
    }
    return reader.failed() ? CONVERT_NO_SOURCE : CONVERT_OK;
}

// Pieces of the source decoded on several threads at once, straight into
// the image; the outcome is that of decode_in_order, which it falls back on
// where the pieces do not settle it alone: records of two pieces landing on
// the same bytes (the later must win), data after an end record, a read that
// failed.
class PieceDecode {
public:
    PieceDecode(Format format, File& source, DecodedImage& image, const RecordOptions& options, DecodeSplit split)
        : format_(format),
          source_(source),
          image_(image),
          options_(options),
          mask_(address_mask(options)),
          length_(source.size()),
          piece_bytes_(split.piece_bytes),
          pieces_(static_cast<size_t>((length_ + piece_bytes_ - 1) / piece_bytes_)),
          limit_(pieces_.size()),
          threads_(split.threads) {}

    int16_t run(std::string* detail) {
        {
            Progress progress(progress_title(format_), length_);
            bool aborted = false;
            run_parallel(threads_, [&](unsigned thread) {
                if (thread == 0) {
                    aborted = !take_pieces(&progress);
                } else {
                    take_pieces(nullptr);
                }
            });
            // An ESC pressed while the last pieces were decoded on other threads.
            if (aborted || progress.poll(length_)) return CONVERT_ABORTED;
            int16_t code = CONVERT_OK;
            if (settle(detail, code)) return code;
        }
        // Read again line by line, with a progress of its own.
        image_.clear();
        if (!source_.seek(0)) return CONVERT_NO_SOURCE;
        return decode_in_order(format_, source_, image_, options_, detail);
    }

private:
    // Decodes pieces in turn until none is left; with progress (the calling
    // thread only), polls ESC at every line. False when ESC stopped it.
    bool take_pieces(Progress* progress) {
        SourceChunk chunk;
        for (;;) {
            const size_t k = next_.fetch_add(1);
            if (k >= pieces_.size() || k > limit_.load() || stop_.load(std::memory_order_relaxed)) return true;
            if (!decode_piece(k, progress, chunk)) {
                stop_ = true;
                return false;
            }
            done_bytes_ += std::min(piece_bytes_, length_ - k * piece_bytes_);
        }
    }

    // False when ESC stopped it.
    bool decode_piece(size_t k, Progress* progress, SourceChunk& chunk) {
        Piece& piece = pieces_[k];
        const SourceRead read = [this](uint64_t offset, char* buffer, size_t count) {
            return source_.read_at(offset, buffer, count);
        };
        const uint64_t begin = k * piece_bytes_;
        const uint64_t end = std::min(begin + piece_bytes_, length_);
        // The first piece starts where the file does, with base 0.
        piece.base.known = k == 0;
        if (k > 0 && format_ == Format::Intel) intel_base_before(read, chunk, begin, piece.base);
        LineReader reader(format_, read, chunk, begin, end, length_);
        PieceSink sink(image_, piece, mask_);
        reader.start(begin);
        Line line;
        while (reader.next(line)) {
            ++piece.lines;
            const LineResult result = line_take(format_, reader, line, sink, piece.base);
            if (result.action != LineAction::Next) {
                piece.action = result.action;
                piece.fault = result.fault;
                // What follows in later pieces no longer counts.
                size_t limit = limit_.load();
                while (k < limit && !limit_.compare_exchange_weak(limit, k)) {}
                break;
            }
            if (piece.tangled) break;
            if (progress && progress->poll(done_bytes_.load(std::memory_order_relaxed) + reader.consumed() - begin))
                return false;
            if (stop_.load(std::memory_order_relaxed)) break;
        }
        piece.read_failed = reader.failed();
        return true;
    }

    // The pieces' outcome in file order into code; false where only reading
    // line by line settles it.
    bool settle(std::string* detail, int16_t& code) {
        size_t last = pieces_.size() - 1;
        uint64_t lines_before = 0;
        for (size_t k = 0; k < pieces_.size(); ++k) {
            const Piece& piece = pieces_[k];
            if (piece.read_failed || piece.tangled) return false;
            if (piece.action == LineAction::Failed) {
                if (detail) *detail = line_fault(lines_before + piece.lines, piece.fault);
                code = CONVERT_BAD_FORMAT;
                return true;
            }
            if (piece.action == LineAction::Stop) {
                last = k;
                break;
            }
            lines_before += piece.lines;
        }
        // Pieces after an end record were decoded all the same.
        for (size_t k = last + 1; k < pieces_.size(); ++k) {
            if (!pieces_[k].runs.empty()) return false;
        }
        // Each piece's base from the one before: where its first records go.
        std::vector<uint32_t> inherited(last + 1, 0);
        for (size_t k = 1; k <= last; ++k) {
            const IntelBase& before = pieces_[k - 1].base;
            inherited[k] = before.known ? before.value : inherited[k - 1];
        }
        // Where every run lands, by piece and kind: those of two apart
        // overlapping need the file's order.
        struct Landing {
            uint64_t from, to;
            size_t group;
        };
        std::vector<Landing> landings;
        uint64_t length = 0;
        const auto land = [&](uint32_t address, uint32_t count, size_t group) {
            const uint64_t from = address & mask_;
            if (from >= image_.capacity()) return;
            const uint64_t to = std::min<uint64_t>(from + count, image_.capacity());
            length = std::max(length, to);
            if (to > from) landings.push_back({from, to, group});
        };
        // The records kept aside as runs, now that their base is known.
        std::vector<std::vector<Run>> early(last + 1);
        for (size_t k = 0; k <= last; ++k) {
            for (const Run& run : pieces_[k].early) run_add(early[k], inherited[k] + run.address, run.count, mask_);
            for (const Run& run : early[k]) land(run.address, run.count, 2 * k);
            for (const Run& run : pieces_[k].runs) land(run.address, run.count, 2 * k + 1);
        }
        std::sort(landings.begin(), landings.end(), [](const Landing& a, const Landing& b) { return a.from < b.from; });
        uint64_t reach = 0;
        size_t reach_group = 0;
        for (const Landing& l : landings) {
            if (l.from < reach && l.group != reach_group) return false;
            if (l.to > reach) {
                reach = l.to;
                reach_group = l.group;
            }
        }
        for (size_t k = 0; k <= last; ++k) {
            const uint8_t* bytes = pieces_[k].early_bytes.data();
            for (const Run& run : pieces_[k].early) {
                image_.write((inherited[k] + run.address) & mask_, bytes, run.count);
                bytes += run.count;
            }
        }
        std::vector<std::pair<uint64_t, uint64_t>> written;
        for (const Landing& l : landings) ranges_extend(written, l.from, l.to);
        image_.settle(written, length);
        if (options_.observer) {
            for (size_t k = 0; k <= last; ++k) {
                for (const Run& run : early[k]) options_.observer(run.address, run.count);
                for (const Run& run : pieces_[k].runs) options_.observer(run.address, run.count);
            }
        }
        code = CONVERT_OK;
        return true;
    }

    Format format_;
    File& source_;
    DecodedImage& image_;
    const RecordOptions& options_;
    uint32_t mask_;
    uint64_t length_;
    uint64_t piece_bytes_;
    std::vector<Piece> pieces_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> limit_;  // no piece after it counts
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> done_bytes_{0};
    unsigned threads_;
};

// Sources from this length on are shared out over the processors.
constexpr uint64_t SPLIT_FROM_BYTES = 2 << 20;
constexpr uint64_t PIECE_BYTES = 1 << 20;
constexpr unsigned THREADS_MOST = 8;

DecodeSplit split_for(uint64_t length, DecodeSplit split) {
    if (split.threads == 0) {
        split.threads = length >= SPLIT_FROM_BYTES ? std::min(processors_available(), THREADS_MOST) : 1;
    }
    if (split.piece_bytes == 0) split.piece_bytes = PIECE_BYTES;
    return split;
}

int16_t decode(Format format, File& source, DecodedImage& image, const RecordOptions& options, std::string* detail,
               DecodeSplit split) {
    split = split_for(source.size(), split);
    if (split.threads <= 1 || source.size() <= split.piece_bytes) {
        return decode_in_order(format, source, image, options, detail);
    }
    return PieceDecode(format, source, image, options, split).run(detail);
}

int16_t decode_file(Format format, const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                    std::string* detail, DecodeSplit split) {
    if (detail) detail->clear();
    const std::unique_ptr<File> source = source_open(source_path);
    if (!source) return CONVERT_NO_SOURCE;
    return decode(format, *source, image, options, detail, split);
}

// The decoded image written to an empty file.
int16_t convert(Format format, const std::string& source_path, File& temp, const RecordOptions& options,
                std::string* detail) {
    if (detail) detail->clear();
    const std::unique_ptr<File> source = source_open(source_path);
    if (!source) return CONVERT_NO_SOURCE;
    // Never an existing file's contents.
    if (temp.size() != 0) return CONVERT_NO_TEMP;
    DecodedImage image(static_cast<uint64_t>(options.memory_kb) * 1024, options.gap_value);
    // What came before a fault is written all the same, as the lines were
    // read: in order.
    const int16_t code = decode_in_order(format, *source, image, options, detail);
    const auto length = static_cast<size_t>(image.length());
    const bool written = temp.write(image.bytes(), length) == static_cast<long>(length);
    return code != CONVERT_OK || written ? code : CONVERT_WRITE_FAILED;
}

int16_t convert_path(Format format, const std::string& source_path, const std::string& temp_path,
                     const RecordOptions& options, std::string* detail) {
    if (detail) detail->clear();
    if (!file_is_regular(source_path)) return CONVERT_NO_SOURCE;
    // The caller's freshly made temporary file, or a new one.
    const std::unique_ptr<File> temp =
        file_exists(temp_path) ? File::open(temp_path, File::Mode::ReadWrite) : File::create_new(temp_path);
    if (!temp) return CONVERT_NO_TEMP;
    return convert(format, source_path, *temp, options, detail);
}

}  // namespace

int16_t decode_intel_hex(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail, DecodeSplit split) {
    return decode_file(Format::Intel, source_path, image, options, detail, split);
}

int16_t decode_s_records(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail, DecodeSplit split) {
    return decode_file(Format::Motorola, source_path, image, options, detail, split);
}

int16_t convert_intel_hex(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail) {
    return convert(Format::Intel, source_path, image, options, detail);
}

int16_t convert_s_records(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail) {
    return convert(Format::Motorola, source_path, image, options, detail);
}

int16_t convert_intel_hex(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail) {
    return convert_path(Format::Intel, source_path, temp_path, options, detail);
}

int16_t convert_s_records(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail) {
    return convert_path(Format::Motorola, source_path, temp_path, options, detail);
}

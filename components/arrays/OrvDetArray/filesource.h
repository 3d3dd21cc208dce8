#pragma once
// The deterministic array's file source: a file read into an X and a Y array.
// The reader goes by the name's extension: ".dtu" and ".dtn" results tables,
// ".ana" signal archives, ".wav" sound files; any other file (and a ".dtu" or
// ".dtn" that holds no table) is a list of numbers. Runs on the reader thread;
// touches nothing of the component.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace detarray {

// The most values an array holds.
inline constexpr std::size_t kMaxValues = 500000;

struct FileArrays {
    std::vector<float> x;
    std::vector<float> y;
    // Samples of a sound file or an archive: their count becomes the table size.
    bool samples = false;
};

enum class FileKind { Table, SignalArchive, Sound, NumberList };
// The reader for the name, by its extension (case aside).
FileKind KindOfName(std::string_view path);

// Reads the file. False when it cannot be read or holds nothing to send (an
// unknown sample layout, no sampling rate, a sound channel the file lacks, a
// text without a single row); a stop request ends it early, false too. A
// text is read in blocks, never whole, and only as far as kMaxValues rows
// take it; the reading looks at the stop request at every block.
// column is the field of a text row taken as Y; channel (1 to 6) the channel
// of a sound file.
bool ReadArrayFile(const std::string& path, int column, int channel, std::stop_token stop, FileArrays& out);

// A PCM sound file: the samples of one channel (1 to 6), scaled to ±1 full
// scale, at most kMaxValues values read from the file; X in seconds.
bool ReadSound(const std::string& path, int channel, FileArrays& out);

}  // namespace detarray

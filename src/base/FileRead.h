#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvenda {

// How long a pipe given as a file (a FIFO, `<(gpg -d …)`) may take to deliver its content.
constexpr int PIPE_WAIT_MS = 30000;
// After this long without data from a pipe, the operator is told what the program waits for.
constexpr int PIPE_NOTICE_MS = 1000;

struct FileRead {
    std::optional<std::string> bytes;  // the whole content; nullopt with `error` set
    std::string error;
    bool regular = false;    // a plain file: only such a file may be copied, renamed over or backed up
    bool too_large = false;  // refused for its size
};

// Reads a file once. The size bound is enforced while reading, since devices and pipes report no size; a pipe
// works as a source and is waited on for at most pipe_wait_ms. A folder is named as such.
FileRead read_file_bounded(const std::string& path, std::size_t max_bytes, int pipe_wait_ms = PIPE_WAIT_MS);

}  // namespace orvenda

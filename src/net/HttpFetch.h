#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orvenda {

class StopToken;

inline constexpr const char* DIRECTORY_USER_AGENT = "Orvenda/11.0";
// Directory files are a few hundred kilobytes; a reply far beyond that is refused rather than held in memory.
inline constexpr std::size_t MAX_DOWNLOAD_BYTES = 64u * 1024u * 1024u;

struct FetchResult {
    std::string body;   // UTF-8 text on success
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Blocking HTTP(S) GET for a background thread: certificate and host name verified, redirects followed only to
// http/https, the time-out applies to connecting and to every pause in the reply. Fails on HTTP status >= 400,
// on a body larger than max_bytes and on a body that is not UTF-8. A stop requested on stop cancels the transfer.
FetchResult http_get_text(const std::string& url, std::chrono::milliseconds timeout,
                          std::size_t max_bytes = MAX_DOWNLOAD_BYTES, const StopToken* stop = nullptr);

}  // namespace orvenda

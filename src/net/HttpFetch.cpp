/*
 * Performs one blocking HTTP GET through libcurl and returns either a UTF-8 body or an error text.
 * A Transfer on the stack of http_get_text carries the limits into the two callbacks and brings
 * the body and the abort reasons back. A callback can end a transfer only through its return
 * value, so it leaves a flag behind, which is turned into a message once curl_easy_perform has
 * returned.
 */
#include "net/HttpFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/Json.h"
#include "base/ThreadSet.h"

namespace orvenda {

namespace {

struct Transfer {
    std::string body;
    std::size_t max_bytes = 0;
    bool too_large = false;
    bool stalled = false;
    const StopToken* stop = nullptr;
    std::chrono::milliseconds timeout{0};
    // Starts at -1 so that the first progress call, even with 0 bytes received, counts as progress
    // and starts the stall clock.
    curl_off_t last_bytes = -1;
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never grows past max_bytes. The count is of
    // decompressed bytes, which an announced length says nothing about.
    if (t->body.size() + n > t->max_bytes) {
        t->too_large = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

// A reply that pauses longer than the time-out is abandoned, like a read time-out on a socket.
int on_progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop && t->stop->stop_requested()) return 1;
    const auto now = std::chrono::steady_clock::now();
    // The count stays 0 while waiting for the first byte, so that wait is bounded by the same
    // clock.
    if (now_down != t->last_bytes) {
        t->last_bytes = now_down;
        t->last_progress = now;
        return 0;
    }
    if (now - t->last_progress > t->timeout) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

FetchResult http_get_text(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_bytes,
                          const StopToken* stop) {
    global_init();
    FetchResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "HTTP-Client nicht verfügbar";
        return result;
    }
    Transfer t;
    t.max_bytes = max_bytes;
    t.timeout = timeout;
    t.stop = stop;
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, DIRECTORY_USER_AGENT);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this libcurl may time out name lookups with SIGALRM, which is unsafe in a program
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // Example: 10000 ms allows 10 s for connecting and 240 s for the whole transfer; up to 5000 ms
    // the floor of 120 s applies.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    // Bound the whole transfer too, so a server that drips a byte now and then cannot hold the thread forever.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(timeout.count() * 24, 120000)));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // libcurl calls on_progress only with this switched off; otherwise neither a stop request nor
    // a stall would be noticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Aborts by a callback reach us as general libcurl codes, so the specific reasons are
        // tested before falling back to libcurl's own text.
        if (stop && stop->stop_requested())
            result.error = "abgebrochen";
        else if (t.stalled)
            result.error = "Zeitüberschreitung nach " + std::to_string(timeout.count()) + " ms";
        else if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            result.error = "Antwort größer als " + std::to_string(max_bytes / (1024 * 1024)) + " MB";
        else
            result.error = error_text[0] ? error_text : curl_easy_strerror(rc);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        result.error = "HTTP " + std::to_string(status);
        return result;
    }
    if (!is_valid_utf8(t.body)) {
        result.error = "Antwort ist kein gültiges UTF-8";
        return result;
    }
    result.body = std::move(t.body);
    return result;
}

}  // namespace orvenda

/*
 * Cleans text for the terminal and writes it as whole pieces. The writes share one mutex and flush
 * before releasing it, so two threads' calls cannot interleave. Console and output lines go
 * through printable first, while output_text sends its text unfiltered.
 */
#include "app/Console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace orvenda {

namespace {
std::mutex g_console_mutex;
std::atomic<bool> g_use_stderr{false};

void write_locked(FILE* out, const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(g_console_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}
}  // namespace

void console_use_stderr(bool on) {
    g_use_stderr = on;
}

bool is_bidi_control(char16_t u) {
    return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f || u == 0x061c;
}

QString strip_bidi(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!is_bidi_control(c.unicode())) out += c;
    return out;
}

QString printable(const QString& text) {
    QString out = strip_bidi(text);
    for (QChar& c : out) {
        const ushort u = c.unicode();
        // A newline counts as a control too: "a", newline, "b" keeps its length but shows U+FFFD
        // in the middle, so a text cannot start a second line.
        if ((u < 0x20 && u != '\t') || (u >= 0x7f && u <= 0x9f)) c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

void output_text(const QString& text) {
    write_locked(stdout, text.toUtf8());
}

void output_line(const QString& line) {
    write_locked(stdout, printable(line).toUtf8() + '\n');
}

void console_line(const QString& text) {
    write_locked(g_use_stderr ? stderr : stdout, printable(text).toUtf8() + '\n');
}

}  // namespace orvenda

#pragma once

#include <QString>

namespace orvenda {

// Bidirectional overrides, embeddings, isolates and marks: in a callsign or a log line they reorder what
// follows them on the screen, so a line can be made to read as something it is not.
bool is_bidi_control(char16_t u);
// The text without those.
QString strip_bidi(const QString& text);

// The text with every control character (C0 but the tab, DEL, C1 including the one-byte CSI U+009B) replaced
// by U+FFFD and the bidirectional controls removed: text from the network must not clear the screen, retitle
// the window, forge a line or turn it around.
QString printable(const QString& text);

// Diagnostic lines for the operator's terminal. Each call writes one whole line, even from several threads,
// with control characters replaced (see printable).
void console_line(const QString& text);

// Output the operator asked for (the headless client's results), always on standard output, never torn
// by a console line written at the same time.
void output_text(const QString& text);
// One line of output, with control characters replaced (see printable).
void output_line(const QString& line);

// Lines are written on a thread of their own, in the order given: a stream nobody reads never holds up the
// caller. Waits (up to 2 s) until what was written so far is out; exit does the same.
void console_flush();

// The headless client keeps standard output for its own machine-readable lines and sends these to stderr.
void console_use_stderr(bool on);

}  // namespace orvenda

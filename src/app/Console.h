#pragma once

#include <QString>

namespace orvenda {

// Diagnostic lines for the operator's terminal. Each call writes one whole line, even from several threads.
void console_line(const QString& text);

// Output the operator asked for (the headless client's results), always on standard output, never torn
// by a console line written at the same time.
void output_text(const QString& text);
inline void output_line(const QString& line) {
    output_text(line + QLatin1Char('\n'));
}

// The headless client keeps standard output for its own machine-readable lines and sends these to stderr.
void console_use_stderr(bool on);

}  // namespace orvenda

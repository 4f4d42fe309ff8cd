#pragma once

#include <QString>

namespace orvenda {

// Diagnostic lines for the operator's terminal. Each call writes one whole line, even from several threads.
void console_line(const QString& text);

// The headless client keeps standard output for its own machine-readable lines and sends these to stderr.
void console_use_stderr(bool on);

}  // namespace orvenda

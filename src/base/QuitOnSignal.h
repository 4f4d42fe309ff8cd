#pragma once

namespace orvenda {

// SIGINT and SIGTERM (console close on Windows) end the Qt event loop normally, so windows close
// and settings are saved as on any other exit. Call after the application object exists.
void quit_on_termination_signals();

// Ends the Qt event loop after `seconds`, also beyond the ~24.8 days a single Qt timer can wait.
void quit_after(double seconds);

}  // namespace orvenda

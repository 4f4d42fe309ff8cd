#pragma once

namespace orvenda {

// SIGINT and SIGTERM (console close on Windows) end the Qt event loop normally, so windows close
// and settings are saved as on any other exit. Call after the application object exists.
void quit_on_termination_signals();

}  // namespace orvenda

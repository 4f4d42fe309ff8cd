#pragma once

#include <QString>

namespace orvenda {

class SettingsStore;

// --say: speaks the text with the settings' language and volume and returns once it is spoken.
// Exit code 0 when spoken, 1 without a speech program or when the program failed.
int run_say(const QString& text, const SettingsStore& settings);

}  // namespace orvenda

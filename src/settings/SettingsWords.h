#pragma once

#include <QString>
#include <optional>

#include "settings/Settings.h"

namespace orvenda {

// The words the settings file stores for the enums, and back; nullopt for a word no version wrote.
QString settings_word(ChatStatus status);
QString settings_word(ChatSound sound);
QString settings_word(MidiKind kind);
QString settings_word(const TransmitTimeout& tot);
std::optional<ChatStatus> chat_status_from_word(const QString& word);
std::optional<ChatSound> chat_sound_from_word(const QString& word);
std::optional<MidiKind> midi_kind_from_word(const QString& word);
// "AUS", or the whole number before the first blank ("2 Min"); a text without one is off.
TransmitTimeout transmit_timeout_from_word(const QString& word);

}  // namespace orvenda

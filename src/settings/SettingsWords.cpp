/*
 * Translates the enums and the transmit timeout of the settings to the words stored in the file
 * and back. Each enum has one table that both directions read, so a new value needs one row there.
 * The timeout is handled apart, as its text carries a number.
 */
#include "settings/SettingsWords.h"

#include <QStringList>
#include <utility>

namespace orvenda {

namespace {

// Compares exactly, case included: "busy" is found, "Busy" is not.
template <typename E, std::size_t N>
std::optional<E> find_word(const std::pair<E, const char*> (&table)[N], const QString& word) {
    for (const auto& [value, text] : table)
        if (word == QLatin1String(text)) return value;
    return std::nullopt;
}

// A value without a row gets the word of the first row, so the order of a table matters: "online",
// "off" and "any" are the fallbacks.
template <typename E, std::size_t N>
QString word_of(const std::pair<E, const char*> (&table)[N], E value) {
    for (const auto& [v, text] : table)
        if (v == value) return QString::fromLatin1(text);
    return QString::fromLatin1(table[0].second);
}

const std::pair<ChatStatus, const char*> CHAT_STATUS_WORDS[] = {
    {ChatStatus::Online, "online"}, {ChatStatus::Busy, "busy"}, {ChatStatus::Offline, "offline"}};
const std::pair<ChatSound, const char*> CHAT_SOUND_WORDS[] = {{ChatSound::Off, "off"},
                                                              {ChatSound::IcqMsg, "icq_msg"},
                                                              {ChatSound::IcqMsg1, "icq_msg1"},
                                                              {ChatSound::Bling, "bling"}};
const std::pair<MidiKind, const char*> MIDI_KIND_WORDS[] = {
    {MidiKind::Any, "any"}, {MidiKind::Note, "note"}, {MidiKind::Cc, "cc"}};

}  // namespace

QString settings_word(ChatStatus status) {
    return word_of(CHAT_STATUS_WORDS, status);
}

QString settings_word(ChatSound sound) {
    return word_of(CHAT_SOUND_WORDS, sound);
}

QString settings_word(MidiKind kind) {
    return word_of(MIDI_KIND_WORDS, kind);
}

QString settings_word(const TransmitTimeout& tot) {
    return tot.minutes > 0 ? QStringLiteral("%1 Min").arg(tot.minutes) : QStringLiteral("AUS");
}

std::optional<ChatStatus> chat_status_from_word(const QString& word) {
    return find_word(CHAT_STATUS_WORDS, word);
}

std::optional<ChatSound> chat_sound_from_word(const QString& word) {
    return find_word(CHAT_SOUND_WORDS, word);
}

std::optional<MidiKind> midi_kind_from_word(const QString& word) {
    return find_word(MIDI_KIND_WORDS, word);
}

// "2 Min" is cut to "2" and gives 2 minutes. "AUS" and "2Min" fail in toInt(), and "-3 Min" is not
// above 0; these give 0, which is off.
TransmitTimeout transmit_timeout_from_word(const QString& word) {
    bool ok = false;
    const int minutes = word.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return TransmitTimeout{ok && minutes > 0 ? minutes : 0};
}

}  // namespace orvenda

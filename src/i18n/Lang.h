#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>
#include <string>

namespace orvenda {

using TrArgs = QHash<QString, QVariant>;

// Language code → display name ("flag name"), built-ins first, then external languages in discovery order.
extern QVector<QPair<QString, QString>> LANGUAGES;

// Process-wide interface language. Set up once on the start-up thread; afterwards only read, from any thread.
class Lang {
public:
    // Scans the folders for lang_*.json and appends new languages to LANGUAGES.
    static void discover_external_languages(const QStringList& folders = discovery_folders());
    static void init(const QString& code, const QStringList& folders = load_folders());
    static QString get(const QString& key, const TrArgs& args = {});
    static QString current();

    // Executable folder (and the program's data folder), then the home folder.
    static QStringList discovery_folders();
    // As above with the working folder before the home folder.
    static QStringList load_folders();

    // Restores the built-in state (German, built-in languages only).
    static void reset();
    static int size();
};

// The built-in table of a language ("de" or "en"); empty for others.
const QHash<QString, QString>& builtin_table(const QString& code);

// Replaces {name} placeholders; a missing argument or malformed braces give the text unchanged.
QString format_named(const QString& text, const TrArgs& args);

// A language file's text members; nullopt with a reason when the file is no usable JSON object.
std::optional<QHash<QString, QString>> parse_language_file(const std::string& bytes, std::string& error,
                                                           int* members = nullptr);

// Whether a code can name a language file (letters, digits, '_' and '-' only).
bool is_valid_language_code(const QString& code);

}  // namespace orvenda

// The translate function every part of the program uses. Inside QObject subclasses call ::tr, since QObject has a
// member of the same name that would silently win.
QString tr(const char* key, const orvenda::TrArgs& args = {});

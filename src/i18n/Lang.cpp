/*
 * Looks up the interface's texts by key and fills in their named placeholders. The texts lie in
 * one shared state that Lang::init builds in layers: the German table, the chosen built-in
 * language over it, then the first readable language file from the given folders. Discovery only
 * extends the list of languages on offer and loads no texts. Before init the lookups already work,
 * in German. External files and built-in resources go through the same parser.
 */
#include "i18n/Lang.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/Console.h"
#include "base/Json.h"
#include "base/Paths.h"

// Resources of a static library are registered by hand.
static void init_i18n_resources() {
    // The macro declares a function of the global namespace, which is why this helper stands
    // outside the program's own.
    Q_INIT_RESOURCE(i18n);
}

namespace orvenda {

namespace {

QVector<QPair<QString, QString>> builtin_languages() {
    return {{QStringLiteral("de"), QStringLiteral("🇩🇪 Deutsch")}, {QStringLiteral("en"), QStringLiteral("🇬🇧 English")}};
}

// A resource that is missing or does not parse gives an empty table without a message; lookups
// then fall back to showing the keys.
QHash<QString, QString> load_builtin(const QString& code) {
    init_i18n_resources();
    QFile file(QStringLiteral(":/i18n/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::string error;
    auto table = parse_language_file(file.readAll().toStdString(), error);
    return table ? *table : QHash<QString, QString>{};
}

// The strings are the merged result of all layers, so a lookup needs a single search.
struct State {
    QString current = QStringLiteral("de");
    QHash<QString, QString> strings = builtin_table(QStringLiteral("de"));
};

// Built at the first call, so a text requested during static initialization finds a ready table.
State& state() {
    static State s;
    return s;
}

int language_index(const QString& code) {
    for (int i = 0; i < LANGUAGES.size(); ++i)
        if (LANGUAGES[i].first == code) return i;
    return -1;
}

// A value that cannot become text shows its type's name, or nothing if it has none, so formatting
// does not fail because of it.
QString variant_text(const QVariant& v) {
    if (v.canConvert<QString>()) return v.toString();
    return QString::fromUtf8(v.typeName() ? v.typeName() : "");
}

}  // namespace

// The built-in languages come first, discovered ones are appended, and reset() drops those again.
QVector<QPair<QString, QString>> LANGUAGES = builtin_languages();

// The tables are loaded once and live until the program ends, so the references stay valid. An
// unknown code gets an empty table, which adds nothing when merged.
const QHash<QString, QString>& builtin_table(const QString& code) {
    static const QHash<QString, QString> de = load_builtin(QStringLiteral("de"));
    static const QHash<QString, QString> en = load_builtin(QStringLiteral("en"));
    static const QHash<QString, QString> none;
    if (code == QLatin1String("de")) return de;
    if (code == QLatin1String("en")) return en;
    return none;
}

// The code becomes part of a file name: "pt-BR" passes, "../x" fails on its dots and slash.
bool is_valid_language_code(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return re.match(code).hasMatch();
}

// Returns nothing and sets error if the bytes are too many, not UTF-8 or not a JSON object.
// Members that are not strings are skipped but still counted: {"a":"x","b":1} gives one text and a
// members value of 2.
std::optional<QHash<QString, QString>> parse_language_file(const std::string& bytes, std::string& error, int* members) {
    if (bytes.size() > MAX_CONFIG_FILE_BYTES) {
        error = "Datei zu groß";
        return std::nullopt;
    }
    if (!is_valid_utf8(bytes)) {
        error = "kein gültiges UTF-8";
        return std::nullopt;
    }
    JsonParse parsed = parse_json_text(strip_utf8_bom(bytes));
    if (!parsed.ok()) {
        error = parsed.error;
        return std::nullopt;
    }
    if (!parsed.value.is_object()) {
        error = "kein JSON-Objekt";
        return std::nullopt;
    }
    QHash<QString, QString> out;
    for (auto it = parsed.value.begin(); it != parsed.value.end(); ++it)
        if (it.value().is_string())
            out.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    if (members) *members = static_cast<int>(parsed.value.size());
    return out;
}

// Replaces {name} and turns doubled braces into single ones: "{n} of {{max}}" with n = 3 becomes
// "3 of {max}". If anything is malformed or an argument is missing, the whole text comes back
// unchanged, never half filled.
QString format_named(const QString& text, const TrArgs& args) {
    QString out;
    out.reserve(text.size() + 16);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('{')) {
                out += c;
                ++i;
                continue;
            }
            const int close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) return text;
            const QString name = text.mid(i + 1, close - i - 1);
            // Only plain names are placeholders; anything else (positional, format specs) counts as malformed.
            if (name.isEmpty() || name.contains(QLatin1Char('{')) || name.contains(QLatin1Char(':')) ||
                name.contains(QLatin1Char('!')) || name.contains(QLatin1Char('[')) || name.contains(QLatin1Char('.')))
                return text;
            const auto it = args.constFind(name);
            if (it == args.constEnd()) return text;
            // The value goes straight to the output and is not scanned again, so braces inside it
            // stay as they are.
            out += variant_text(it.value());
            i = close;
        } else if (c == QLatin1Char('}')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                out += c;
                ++i;
                continue;
            }
            return text;
        } else {
            out += c;
        }
    }
    return out;
}

QStringList Lang::discovery_folders() {
    QStringList folders{executable_dir()};
    const QString data = program_data_dir();
    // Compared as directories, not as strings, so two spellings of one folder are not searched
    // twice.
    if (!data.isEmpty() && QDir(data) != QDir(folders.front())) folders << data;
    folders << home_dir();
    return folders;
}

QStringList Lang::load_folders() {
    QStringList folders = discovery_folders();
    // The working directory goes just before the home folder, which discovery_folders puts last.
    // The order decides which file init takes.
    folders.insert(folders.size() - 1, QDir::currentPath());
    return folders;
}

void Lang::discover_external_languages(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists()) continue;
        const QStringList entries =
            dir.entryList({QStringLiteral("lang_*.json")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& entry : entries) {
            // "lang_fr.json" loses its last five characters, then its first five, leaving "fr".
            const QString code = entry.chopped(5).mid(5);
            // A code already listed is skipped, so the first folder wins. A file for a built-in
            // language is not listed again, though init still loads its texts.
            if (!is_valid_language_code(code) || language_index(code) >= 0) continue;
            const QString f = dir.filePath(entry);
            std::string error;
            auto bytes = read_file_limited(f.toStdString(), MAX_CONFIG_FILE_BYTES, error);
            std::optional<QHash<QString, QString>> table;
            if (bytes) table = parse_language_file(*bytes, error);
            if (!table) {
                console_line(
                    QStringLiteral("⚠️ Fehler beim Scannen von %1: %2").arg(f, QString::fromStdString(error)));
                // A broken file does not claim its code; a later folder can still supply it.
                continue;
            }
            const QString name = table->value(QStringLiteral("_language_name"), code.toUpper());
            const QString flag = table->value(QStringLiteral("_language_flag"), QStringLiteral("🏳️"));
            LANGUAGES.append({code, flag + QLatin1Char(' ') + name});
            console_line(QStringLiteral("🌐 Externe Sprache entdeckt: %1 → %2 (%3)").arg(code, name, f));
        }
    }
}

void Lang::init(const QString& code, const QStringList& folders) {
    State& s = state();
    s.current = code;
    // German is the base, so a key missing from the other layers appears in German instead of as a
    // bare key.
    s.strings = builtin_table(QStringLiteral("de"));
    if (code != QLatin1String("de")) {
        const auto& table = builtin_table(code);
        for (auto it = table.cbegin(); it != table.cend(); ++it) s.strings.insert(it.key(), it.value());
    }
    // A code from a damaged settings file must not reach outside the search folders.
    if (is_valid_language_code(code)) {
        const QString file_name = QStringLiteral("lang_%1.json").arg(code);
        for (const QString& folder : folders) {
            const QString lang_file = QDir(folder).filePath(file_name);
            if (!QFileInfo(lang_file).isFile()) continue;
            std::string error;
            int members = 0;
            auto bytes = read_file_limited(lang_file.toStdString(), MAX_CONFIG_FILE_BYTES, error);
            std::optional<QHash<QString, QString>> external;
            if (bytes) external = parse_language_file(*bytes, error, &members);
            if (!external) {
                console_line(QStringLiteral("⚠️ Fehler beim Laden von %1: %2")
                                 .arg(lang_file, QString::fromStdString(error)));
                // After a file that fails, the search goes on in the next folder; after one that
                // loads, it stops.
                continue;
            }
            for (auto it = external->cbegin(); it != external->cend(); ++it) s.strings.insert(it.key(), it.value());
            console_line(QStringLiteral("🌐 Externe Sprachdatei geladen: %1 (%2 Strings)").arg(lang_file).arg(members));
            break;
        }
    }
    const int idx = language_index(code);
    console_line(QStringLiteral("🌐 Sprache: %1 (%2 Strings)")
                     .arg(idx >= 0 ? LANGUAGES[idx].second : code)
                     .arg(s.strings.size()));
}

// An unknown key is returned as its own text. Without arguments nothing is formatted, so doubled
// braces stay doubled.
QString Lang::get(const QString& key, const TrArgs& args) {
    const State& s = state();
    const auto it = s.strings.constFind(key);
    const QString text = it == s.strings.constEnd() ? key : it.value();
    if (args.isEmpty()) return text;
    return format_named(text, args);
}

QString Lang::current() {
    return state().current;
}

void Lang::reset() {
    LANGUAGES = builtin_languages();
    state().current = QStringLiteral("de");
    state().strings = builtin_table(QStringLiteral("de"));
}

int Lang::size() {
    return state().strings.size();
}

}  // namespace orvenda

// Classes derived from QObject have their own tr, which is why the dialog calls this one as ::tr.
QString tr(const char* key, const orvenda::TrArgs& args) {
    return orvenda::Lang::get(QString::fromUtf8(key), args);
}

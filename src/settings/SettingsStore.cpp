/*
 * Holds the settings as one typed value and moves them between that value and a JSON file. load()
 * reads the bytes, parse_settings_bytes() makes an object of them and the mapping fills value_;
 * write() goes the way back through settings_file_text(). Changes go through update() or
 * replace(), which leave saving to the caller. load() has to come before any save: until then
 * value_ holds defaults, which would replace the user's file. save_blocked_, set during loading,
 * makes write() refuse.
 */
#include "settings/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "base/Console.h"
#include "base/Constants.h"
#include "base/Paths.h"
#include "base/Signals.h"
#include "settings/Buddies.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsSchema.h"

namespace orvenda {

namespace {

// True for an empty text too. The cast matters: isspace() is undefined for negative values, which
// bytes above 0x7F become where char is signed.
bool only_white_space(std::string_view text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

const char* json_type_name(const Json& v) {
    switch (v.type()) {
        case Json::value_t::array:
            return "Liste";
        case Json::value_t::string:
            return "Text";
        case Json::value_t::boolean:
            return "Wahrheitswert";
        case Json::value_t::null:
            return "null";
        default:
            return "Zahl";
    }
}

// Fractions inside arrays (splitter sizes from a scaled display) are stored as whole numbers.
Json integral_array(const Json& array) {
    Json out = Json::array();
    for (const Json& item : array) {
        if (item.is_number_float()) {
            const double d = item.get<double>();
            // The cast to long long is undefined beyond about 9.22e18, so larger values,
            // infinities and NaN stay as they are. Otherwise the fraction is cut towards zero:
            // 312.7 becomes 312.
            if (std::isfinite(d) && std::fabs(d) < 9.0e18)
                out.push_back(static_cast<long long>(d));
            else
                out.push_back(item);
        } else if (item.is_array()) {
            out.push_back(integral_array(item));
        } else {
            out.push_back(item);
        }
    }
    return out;
}

void restrict_to_owner(const QString& path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

SettingsParse parse_settings_bytes(const std::string& bytes) {
    SettingsParse out;
    std::string text;
    // UTF-8 is tested first because most byte sequences also decode as cp1252: the UTF-8 bytes C3
    // BC of "ü" would come out as "Ã¼".
    if (is_valid_utf8(bytes)) {
        text = std::string(strip_utf8_bom(bytes));
    } else {
        out.used_cp1252 = true;
        auto decoded = decode_cp1252(bytes);
        if (!decoded) {
            out.kind = SettingsParse::Kind::Corrupt;
            out.error = "weder UTF-8 noch cp1252 lesbar";
            return out;
        }
        text = std::move(*decoded);
    }
    // Blank content is kept apart from Corrupt because load() makes a backup copy for a corrupt
    // file alone.
    if (only_white_space(text)) {
        out.kind = SettingsParse::Kind::Empty;
        return out;
    }
    JsonParse parsed = parse_json_text(text);
    if (!parsed.ok()) {
        out.kind = SettingsParse::Kind::Corrupt;
        out.error = parsed.error;
        return out;
    }
    if (!parsed.value.is_object()) {
        out.kind = SettingsParse::Kind::Corrupt;
        out.error = std::string("oberste Ebene ist kein JSON-Objekt, sondern ") + json_type_name(parsed.value);
        return out;
    }
    out.object = std::move(parsed.value);
    return out;
}

std::string settings_file_text(const Json& record) {
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it)
        out[it.key()] = it.value().is_array() ? integral_array(it.value()) : it.value();
    // The replace handler writes U+FFFD for invalid UTF-8 in a string; the default handler would
    // throw and the save would fail.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Both sides of a key share one name, spelled exactly as in the key table of SetupRules.cpp, so
// ptt_key_code_for_name() finds its code.
QString migrate_ptt_key_name(const QString& name) {
    if (name == QLatin1String("Strg Links") || name == QLatin1String("Strg Rechts"))
        return QStringLiteral("Strg (Ctrl)");
    if (name == QLatin1String("Alt Links") || name == QLatin1String("Alt Rechts")) return QStringLiteral("Alt/Option");
    return name;
}

Json masked_settings(const Json& record) {
    Json out = record;
    // std::function rather than auto, because the lambda calls itself by name. It changes the
    // copy, so the caller's record keeps its secrets.
    std::function<void(Json&)> mask = [&](Json& v) {
        if (v.is_object()) {
            for (auto it = v.begin(); it != v.end(); ++it) {
                // An empty secret stays empty, so the shown text still tells that none is set.
                if (is_secret_settings_key(it.key()) && it.value().is_string() &&
                    !it.value().get<std::string>().empty())
                    it.value() = "********";
                else
                    mask(it.value());
            }
        } else if (v.is_array()) {
            for (Json& item : v) mask(item);
        }
    };
    mask(out);
    return out;
}

// Unlike parse_settings_bytes() this has no cp1252 fallback: a file that is not valid UTF-8 gives
// "de".
QString read_early_language(const QString& settings_path) {
    const FileRead read = read_settings_source(settings_path, MAX_CONFIG_FILE_BYTES);
    if (!read.bytes || !is_valid_utf8(*read.bytes)) return QStringLiteral("de");
    JsonParse parsed = parse_json_text(strip_utf8_bom(*read.bytes));
    if (!parsed.ok() || !parsed.value.is_object()) return QStringLiteral("de");
    const auto it = parsed.value.find("language");
    if (it == parsed.value.end() || !it->is_string() || it->get<std::string>().empty()) return QStringLiteral("de");
    return QString::fromStdString(it->get<std::string>());
}

std::string shown_settings_text(const Settings& settings) {
    return settings_file_text(masked_settings(settings_to_file(settings)));
}

// Opens no file; load() does. value_ is built from the member net_, as the parameter has been
// moved from by then, so net_ must stay declared before value_.
SettingsStore::SettingsStore(QString path, QString old_path, NetworkConfig net, int debounce_ms, QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      old_path_(std::move(old_path)),
      net_(std::move(net)),
      value_(default_settings(net_)),
      debounce_ms_(debounce_ms) {}

// A debounced save still waiting is not written here, as the timer dies with its parent; call
// save_immediate() before destruction to keep it.
SettingsStore::~SettingsStore() = default;

QString SettingsStore::default_path() {
    return QDir(home_dir()).filePath(QStringLiteral(".orvenda_settings.json"));
}

QString SettingsStore::default_old_path() {
    return QDir(home_dir()).filePath(QStringLiteral(".pelmora_settings.json"));
}

QString SettingsStore::temp_path_for(const QString& path) {
    return settings_temp_prefix(settings_save_target(path));
}

// Each return before the mapping leaves value_ untouched, which on the first call means the
// defaults.
void SettingsStore::load() {
    try {
        // The file under the old name counts only while the new one does not exist, so it cannot
        // replace newer settings. It is copied, not moved, and stays where it is.
        if (!QFileInfo::exists(path_) && !old_path_.isEmpty() && QFileInfo::exists(old_path_)) {
            if (QFile::copy(old_path_, path_)) {
                QFile copy(path_);
                const QFileInfo old(old_path_);
                if (copy.open(QIODevice::ReadWrite)) {
                    copy.setFileTime(old.lastModified(), QFileDevice::FileModificationTime);
                    copy.setFileTime(old.lastRead(), QFileDevice::FileAccessTime);
                }
                restrict_to_owner(path_);
                console_line(QStringLiteral("🔄 Settings migriert: %1 → %2").arg(old_path_, path_));
            } else {
                console_line(
                    QStringLiteral("⚠️ Settings-Migration fehlgeschlagen: %1 → %2").arg(old_path_, path_));
            }
        }
        if (!QFileInfo::exists(path_)) {
            console_line(QStringLiteral("ℹ️ Keine Settings-Datei gefunden (%1), verwende Defaults").arg(path_));
            return;
        }
        const FileRead read = read_settings_source(path_, MAX_CONFIG_FILE_BYTES);
        if (!read.bytes) {
            const QString error = QString::fromStdString(read.error);
            console_line(QStringLiteral("⚠️ Settings laden fehlgeschlagen: %1 (%2)").arg(error, path_));
            // What could not be read may still hold the callsign and key: a save must not replace it.
            save_blocked_ = QStringLiteral("%1 ist nicht lesbar (%2)").arg(path_, error);
            return;
        }
        SettingsParse parsed = parse_settings_bytes(*read.bytes);
        if (parsed.used_cp1252) console_line(QStringLiteral("⚠️ Settings UTF-8 Fehler, versuche cp1252..."));
        if (parsed.kind == SettingsParse::Kind::Empty) {
            console_line(QStringLiteral("⚠️ Settings-Datei leer! Verwende Defaults."));
            return;
        }
        if (parsed.kind == SettingsParse::Kind::Corrupt) {
            console_line(QStringLiteral("⚠️ Settings-Datei korrupt: %1").arg(QString::fromStdString(parsed.error)));
            console_line(QStringLiteral("   Verwende Defaults. Bitte Settings neu konfigurieren."));
            // Sets save_blocked_ when the copy fails, so that defaults are not written over the
            // only copy of the damaged content.
            backup_damaged_file(*read.bytes, read.regular);
            return;
        }
        SettingsFromFile from = settings_from_file(parsed.object, net_);
        value_ = std::move(from.value);
        // Kept for update_buddy_set(), which requests the save that brings the migrated list into
        // the file.
        buddies_migrated_ = from.buddies_migrated;

        console_line(QStringLiteral("✅ Settings geladen: %1").arg(path_));
        console_line(QStringLiteral("   %1 Keys geladen").arg(parsed.object.size()));
        console_line(QStringLiteral("   Call: %1 · Server: %2:%3 · Default-TG: %4 · Monitor: %5")
                         .arg(value_.login.call, value_.login.host)
                         .arg(value_.login.port)
                         .arg(value_.talk_groups.default_tg)
                         .arg(value_.talk_groups.monitor));
        console_line(QStringLiteral("   Key: %1")
                         .arg(value_.login.key.isEmpty() ? QStringLiteral("nicht gesetzt")
                                                         : QStringLiteral("gesetzt (verborgen)")));

        DEBUG_AUDIO = value_.audio.debug;
        if (DEBUG_AUDIO) console_line(QStringLiteral("🔊 Audio Debug Modus AKTIV"));
        for (const QString& line : from.migrations) console_line(line);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("⚠️ Settings laden fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())));
    }
}

void SettingsStore::backup_damaged_file(const std::string& bytes, bool regular) {
    // The next save replaces the damaged file; keep its bytes (as read, so never more than the read bound) so
    // nothing the operator had is lost for good. A pipe or device has nothing a save could replace.
    if (!regular) return;
    const QString backup = path_ + QStringLiteral(".damaged");
    QString error;
    if (write_file_atomically(backup, bytes, error)) {
        console_line(QStringLiteral("   Kopie der beschädigten Datei: %1").arg(backup));
        return;
    }
    console_line(QStringLiteral("⚠️ Kopie der beschädigten Datei nicht möglich: %1 (%2)").arg(error, backup));
    // write() refuses as long as this text is set. Nothing in the class clears it, so the refusal
    // lasts for the life of the store.
    save_blocked_ = QStringLiteral("von %1 ließ sich keine Kopie anlegen (%2)").arg(path_, error);
}

// Does not look at suspended_, which save_now() checks, so a direct call writes even while saves
// are suspended. A refusal and a failure both emit save_failed() first, then saved(false).
bool SettingsStore::write() {
    QString error, note;
    bool ok = false;
    if (!save_blocked_.isEmpty()) {
        error = QStringLiteral("%1; die Datei bleibt unverändert").arg(save_blocked_);
    } else {
        try {
            // Through the typed value, so the file always holds what the one mapping writes.
            ok = write_file_atomically(path_, settings_file_text(settings_to_file(value_)), error, &note);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!note.isEmpty()) console_line(QStringLiteral("ℹ️ %1").arg(note));
    if (ok) {
        console_line(QStringLiteral("💾 Settings saved"));
    } else {
        const QString text = QStringLiteral("⚠️ Settings speichern fehlgeschlagen: %1 (%2)").arg(error, path_);
        console_line(text);
        emit save_failed(text);
    }
    emit saved(ok);
    return ok;
}

// Call it after load(), which sets save_blocked_. With hub as the context object, the connection
// ends when hub is destroyed. Each call adds another connection, so a second one would double the
// lines.
void SettingsStore::report_to(Signals* hub) {
    connect(this, &SettingsStore::save_failed, hub,
            [hub](const QString& line) { emit hub->log(line, QStringLiteral("err")); });
    if (!save_blocked_.isEmpty())
        emit hub->log(QStringLiteral("⚠️ Settings werden nicht gespeichert: %1").arg(save_blocked_),
                      QStringLiteral("err"));
}

// A request made while saves are suspended is dropped, not remembered.
void SettingsStore::request_save() {
    if (suspended_) return;
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, &SettingsStore::save_now);
    }
    // start() restarts a running timer, so each request moves the write back: with 500 ms,
    // requests at 0 and 300 ms give one write at 800 ms.
    timer_->start(debounce_ms_);
}

// Stops the timer first, so that a waiting request does not write the same settings a second time.
void SettingsStore::save_immediate() {
    if (timer_) timer_->stop();
    save_now();
}

// Checks suspended_ again because a timer started before the suspension may run out during it.
void SettingsStore::save_now() {
    if (suspended_) return;
    write();
}

bool SettingsStore::save_pending() const {
    return timer_ && timer_->isActive();
}

Json SettingsStore::file_object() const {
    return settings_to_file(value_);
}

void SettingsStore::update(const std::function<void(Settings&)>& change) {
    change(value_);
    emit changed();
}

void SettingsStore::replace(Settings value) {
    value_ = std::move(value);
    emit changed();
}

QStringList SettingsStore::update_buddy_set() {
    // A migration made while loading reaches the file with this save, as a repair made now does.
    const bool loaded_migrated = std::exchange(buddies_migrated_, false);
    // migrate_buddies() works on the file form, so the typed value makes a round trip through a
    // record and is rebuilt only if something was repaired.
    Json record = settings_to_file(value_);
    const bool repaired = migrate_buddies(record);
    if (repaired) value_ = settings_from_record(record, net_);
    if (repaired || loaded_migrated) request_save();
    const QStringList calls = buddy_callsigns(value_.buddies.list);
    if (!calls.isEmpty()) console_line(QStringLiteral("👥 Buddylist: %1").arg(calls.join(QStringLiteral(", "))));
    return calls;
}

}  // namespace orvenda

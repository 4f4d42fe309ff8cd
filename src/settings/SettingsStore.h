#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "settings/Settings.h"

class QTimer;

namespace orvenda {

class Signals;

// Result of turning the settings file's bytes into an object; pure, for loading and fuzzing alike.
struct SettingsParse {
    enum class Kind { Ok, Empty, Corrupt };
    Kind kind = Kind::Ok;
    Json object;               // the file's object when Ok
    std::string error;         // reason when Corrupt
    bool used_cp1252 = false;  // the bytes were not UTF-8 and were read as Windows-1252
};
SettingsParse parse_settings_bytes(const std::string& bytes);

// The text written to the file: indent 2, non-ASCII as is, numbers inside arrays as integers.
std::string settings_file_text(const Json& record);

// Old PTT key names of earlier versions mapped to today's; the name itself when it needs no change.
QString migrate_ptt_key_name(const QString& name);

// The record as shown to the operator: secrets replaced by asterisks, also inside profiles.
Json masked_settings(const Json& record);
// The settings as the file would hold them, secrets masked, for printing.
std::string shown_settings_text(const Settings& settings);

// The interface language read straight from the settings file before anything else; "de" when unknown.
QString read_early_language(const QString& settings_path);

// The one in-memory settings record and its file. Lives on the user-interface thread.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    static constexpr int SAVE_DEBOUNCE_MS = 500;

    SettingsStore(QString path, QString old_path, NetworkConfig net, int debounce_ms = SAVE_DEBOUNCE_MS,
                  QObject* parent = nullptr);
    ~SettingsStore() override;

    static QString default_path();
    static QString default_old_path();
    // The prefix of the temporary files a save writes beside the (link-resolved) file.
    static QString temp_path_for(const QString& path);

    QString path() const { return path_; }
    const NetworkConfig& network() const { return net_; }
    // The settings as they stand; what a save writes is this value's file form.
    const Settings& settings() const { return value_; }
    // The file's object a save would write (for printing and for the settings' own tests).
    Json file_object() const;
    // Changes typed fields; what the change leaves alone stays as the file had it. Saving is the caller's: a
    // debounced request for a toggle or a moved window.
    void update(const std::function<void(Settings&)>& change);
    // Puts a whole value in place (a confirmed dialog); same as an update that assigns it.
    void replace(Settings value);

    void load();
    // Writes the record now through a temporary file and an atomic rename; false when it failed. Refused when
    // the file exists but could not be read, or its damaged content could not be copied aside.
    bool write();
    // Why saves are refused (see write); empty when they are not.
    const QString& save_blocked() const { return save_blocked_; }
    // The window's log shows why saves are refused, now and on every failed save from here on.
    void report_to(Signals* hub);

    // Debounced save: the write happens once, debounce_ms after the last request.
    void request_save();
    void save_immediate();
    // Writes now unless saves are suspended (the debounce timer's end).
    void save_now();
    // While the window is being built, change handlers must not save.
    void set_suspended(bool suspended) { suspended_ = suspended; }
    bool save_pending() const;

    // Buddy migration and repair, then the sorted buddy callsigns (printed when not empty).
    QStringList update_buddy_set();

signals:
    // After every change of the value (not after loading): panels follow the settings through it.
    void changed();
    void saved(bool ok);
    // A failed or refused save, as one line for the operator's log.
    void save_failed(const QString& text);

private:
    void backup_damaged_file(const std::string& bytes, bool regular);

    QString path_;
    QString old_path_;
    NetworkConfig net_;
    Settings value_;
    int debounce_ms_;
    QTimer* timer_ = nullptr;
    bool suspended_ = false;
    QString save_blocked_;
    bool buddies_migrated_ = false;  // the load moved or repaired the buddy list
};

}  // namespace orvenda

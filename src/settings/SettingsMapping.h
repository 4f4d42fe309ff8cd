#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "settings/Settings.h"

namespace orvenda {

// The one place where the typed settings meet the file: every key, its default, where it goes in the file, and
// the migrations of older files.
//
// The file's object holds the keys of the default record in their fixed order, then the other keys (known or
// not) in the places the file gave them, then keys set since, in the table's order. A value the typed field
// cannot read (a text where a number belongs, a word no version wrote) is written back as it was until the
// field is set; the field reads as its default meanwhile.

struct SettingsFromFile {
    Settings value;
    QStringList migrations;         // one line per change a migration made, for the console
    bool buddies_migrated = false;  // the buddy list was moved or repaired
};

// A first start: the defaults, with the installation's reflector host, live server and chat broker.
Settings default_settings(const NetworkConfig& net);

// The file's object with every migration of older files applied.
SettingsFromFile settings_from_file(const Json& object, const NetworkConfig& net);
// An object the program wrote (or holds) itself: no migrations.
Settings settings_from_record(const Json& record, const NetworkConfig& net);
// The object the file is written from.
Json settings_to_file(const Settings& settings);

// An equaliser as the file and the equaliser dialog hold it ({"enabled", "gains"}); off and flat when unreadable.
EqSettings eq_settings_from(const Json& object);
Json eq_settings_json(const EqSettings& eq);

// A known key's value as a reader sees it (its default when absent); null for keys without one and unknown keys.
Json settings_key_value(const Settings& settings, const std::string& key);
// One console line per main value that differs (a secret only by name).
QStringList settings_change_lines(const Settings& was, const Settings& now);
// A known key's value as the file would hold it; null when the file would not hold the key.
Json settings_key_file_value(const Settings& settings, const std::string& key);
// Sets a known key's field from a value in the file's form, as reading the file would, and forgets the value the
// file held for it; false, and nothing changed, when the key is unknown or the field cannot read the value.
bool set_settings_key(Settings& settings, const std::string& key, const Json& value);

}  // namespace orvenda

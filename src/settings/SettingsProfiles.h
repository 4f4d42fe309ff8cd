#pragma once

#include <QString>
#include <QStringList>

#include "base/NetworkConfig.h"
#include "settings/Settings.h"

namespace orvenda {

// Profiles are named snapshots of the setup fields. They stay in the file's form (a profile written by another
// version keeps the keys it holds); these functions are where they meet the typed settings.

// What a profile holds of the settings: the setup fields, and the window layout when it is set.
Json profile_values(const Settings& s);
// The first profile of settings that have none: every key of the file except the station's own lists and
// states (buddies, equalisers, chat status, profiles).
Json first_profile_values(const Settings& s);

// Which device fields the profile named; a profile without one leaves the device chosen in the dialog alone.
struct ProfileTaken {
    bool mic = false;
    bool speaker = false;
};
// Takes a profile's values into the setup fields (and layout) of `s`; a field the profile lacks or holds in a
// form no version wrote gets the value a fresh profile had.
ProfileTaken take_profile(Settings& s, const Json& values, const NetworkConfig& net);

// The profile names, sorted by code point (capitals first).
QStringList profile_names(const ProfileSettings& p);
const Profile* find_profile(const ProfileSettings& p, const QString& name);
// Writes the setup fields of `s` into the named profile (keys it holds besides them stay); adds it when new.
void store_profile(ProfileSettings& p, const QString& name, const Settings& s);
void remove_profile(ProfileSettings& p, const QString& name);

// After a change made outside the setup dialog (a keyboard toggle), the active profile follows the keys that
// changed, so switching profiles later does not undo it.
void follow_in_active_profile(const Settings& before, Settings& after);

// The setup dialog's confirm sets every field it shows: a value the file held in an unreadable form is replaced
// by the field's.
void forget_kept_setup_values(Settings& s);

}  // namespace orvenda

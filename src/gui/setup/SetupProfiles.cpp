// The profile bar of the setup dialog: named copies of the fields inside the dialog's copy of the record.
#include <QComboBox>
#include <QSignalBlocker>

#include "base/Console.h"
#include "base/NetworkConfig.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"

namespace orvenda {

void SetupDialog::_load_profiles() {
    _loading_profile = true;
    ProfileSettings& p = settings_.profiles;
    {
        // Clearing and refilling the list changes its current index several times; blocked signals
        // keep those steps from counting as a choice.
        const QSignalBlocker block(profile_combo);
        profile_combo->clear();
        // A record without profiles gets one built from the current settings, so there is an entry
        // to select.
        if (!p.list.is_set() || p.list.get().empty())
            p.list = std::vector<Profile>{Profile{::tr("profile.default_name"), first_profile_values(settings_)}};
        for (const QString& n : profile_names(p)) profile_combo->addItem(n, n);
        // An active name that is not in the list falls back to the first profile.
        const int active = profile_combo->findData(p.active.get());
        profile_combo->setCurrentIndex(active >= 0 ? active : 0);
    }
    _loading_profile = false;
    if (const Profile* chosen = find_profile(p, profile_combo->currentData().toString())) _apply_profile(*chosen);
}

// Lays the profile's values over what the fields show now, then fills the fields from the result.
// The layout has no field, so it goes straight into the dialog's copy.
void SetupDialog::_apply_profile(const Profile& profile) {
    Settings s = _fields_over(settings_);
    const ProfileTaken devices = take_profile(s, profile.values, network());
    settings_.layout = s.layout;
    _fill_fields(s, Fill::Profile, devices);
    _update_call_hint();
}

void SetupDialog::_on_profile_selected(int index) {
    if (_loading_profile || index < 0) return;
    const QString name = profile_combo->itemData(index).toString();
    if (name.isEmpty()) return;
    ProfileSettings& p = settings_.profiles;
    const QString old = p.active.get();
    // The fields still hold the old profile's values here and must be stored before the new one
    // overwrites them.
    if (!old.isEmpty() && old != name && find_profile(p, old)) {
        store_profile(p, old, _fields_over(settings_));  // keys the fields do not hold stay
        console_line(QStringLiteral("📋 Profil auto-gespeichert: %1").arg(old));
    }
    // Looked up after the store, which may have changed the list the pointer leads into.
    const Profile* chosen = find_profile(p, name);
    if (!chosen) return;
    _loading_profile = true;
    // A temporary copy is passed, so filling the fields does not depend on the list's element.
    _apply_profile(Profile(*chosen));
    _loading_profile = false;
    p.active = name;
    console_line(QStringLiteral("📋 Profil geladen: %1").arg(name));
}

void SetupDialog::_save_profile_as() {
    const auto entry = options_.prompts.ask_text(this, ::tr("profile.save_as"), ::tr("profile.enter_name"), false);
    if (!entry) return;
    const QString name = entry->trimmed();
    if (name.isEmpty()) return;
    ProfileSettings& p = settings_.profiles;
    // Profiles are found by name, so a second one with the same name could not be told apart.
    if (find_profile(p, name)) {
        options_.prompts.warn(this, ::tr("profile.label"), ::tr("profile.name_exists", {{"name", name}}));
        return;
    }
    store_profile(p, name, _fields_over(settings_));
    p.active = name;
    {
        // The fields already hold this profile's values; selecting its entry must not load it
        // again.
        const QSignalBlocker block(profile_combo);
        profile_combo->addItem(name, name);
        profile_combo->setCurrentIndex(profile_combo->count() - 1);
    }
    console_line(QStringLiteral("📋 Neues Profil: %1").arg(name));
}

void SetupDialog::_delete_profile() {
    const QString name = profile_combo->currentData().toString();
    if (name.isEmpty()) return;
    ProfileSettings& p = settings_.profiles;
    // The last profile cannot be deleted, so there is always a next one to select.
    if (p.list.get().size() <= 1) {
        options_.prompts.warn(this, ::tr("profile.label"), ::tr("profile.min_one"));
        return;
    }
    if (!options_.prompts.confirm(this, ::tr("profile.label"), ::tr("profile.confirm_delete", {{"name", name}})))
        return;
    remove_profile(p, name);
    {
        const QSignalBlocker block(profile_combo);
        profile_combo->removeItem(profile_combo->currentIndex());
        profile_combo->setCurrentIndex(0);
    }
    // The first remaining entry takes over: of A, B and C, deleting B selects A. The deleted
    // profile's fields are not stored anywhere.
    const QString next = profile_combo->currentData().toString();
    p.active = next;
    _loading_profile = true;
    if (const Profile* chosen = find_profile(p, next)) _apply_profile(Profile(*chosen));
    _loading_profile = false;
    console_line(QStringLiteral("📋 Profil gelöscht: %1").arg(name));
}

}  // namespace orvenda

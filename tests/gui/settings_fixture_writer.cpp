// Writes the settings fixtures of tests/data/settings with the program's own code: the store as the window and
// the headless client load and save it, the setup dialog with its profile bar, and the station's apply.
// Run once by hand (settings_fixture_writer OUT_DIR); the files it wrote are the bytes later versions must keep.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <cstdio>

#include "../settings/FixtureNetwork.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/setup/SetupDialog.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

using namespace orvenda;

namespace {

QString out_dir;

QString out(const char* name) {
    return QDir(out_dir).filePath(QString::fromLatin1(name));
}

bool copy_file(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

SetupOptions scripted(QStringList& answers) {
    SetupOptions o;
    o.prompts.ask_text = [&answers](QWidget*, const QString&, const QString&, bool) -> std::optional<QString> {
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    };
    o.prompts.confirm = [](QWidget*, const QString&, const QString&) { return true; };
    o.prompts.warn = [](QWidget*, const QString&, const QString&) {};
    o.prompts.open_url = [](const QString&) {};
    return o;
}

StationConfig quiet_station() {
    StationConfig c;
    c.speech = false;
    c.chat_on_connect = false;
    c.save_on_shutdown = false;
    return c;
}

// The window's setup handler: the dialog on a copy, confirmed, its result applied (which saves).
template <typename Edit>
bool confirm_setup(SettingsStore& store, Station& station, QStringList answers, Edit edit) {
    SetupDialog dialog(nullptr, store.settings(), scripted(answers));
    edit(dialog);
    dialog.accept();
    if (dialog.result() != QDialog::Accepted) return false;
    station.apply(dialog.get_settings(store.settings()));
    return true;
}

void select_data(QComboBox* combo, const QVariant& value) {
    combo->setCurrentIndex(combo->findData(value));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_fixture_writer OUT_DIR\n");
        return 2;
    }
    out_dir = QString::fromLocal8Bit(argv[1]);
    set_network(test::fixture_network());
    const QString work = QDir(out_dir).filePath(QStringLiteral("work.json"));
    QFile::remove(work);

    // A first start: no file, the defaults saved (orvenda-cli --save-settings does the same).
    {
        SettingsStore store(work, QString(), network());
        store.load();
        store.update_buddy_set();
        if (!store.write() || !copy_file(work, out("fresh.json"))) return 1;
    }

    Signals hub;
    // The operator fills in the setup dialog on that file and confirms it.
    {
        SettingsStore store(work, QString(), network());
        store.load();
        Station station(&store, &hub, quiet_station());
        const bool ok = confirm_setup(store, station, {}, [](SetupDialog& d) {
            d.e_call->setText(QStringLiteral("N0CALL-TRX"));
            d.e_key->setText(QStringLiteral("geheim"));
            d.e_sysop->setText(QStringLiteral("Jörg"));
            d.e_monitor->setText(QStringLiteral("9, 262+, 2621++"));
            d.sp_default_tg->setValue(262);
            d.sp_idle->setValue(120);
            d.e_location->setText(QStringLiteral("München"));
            d.e_locator->setText(QStringLiteral("jn58vd"));
            d.e_lat->setText(QStringLiteral("48.1"));
            d.e_lon->setText(QStringLiteral("11.5"));
            d.chk_ptt_toggle->setChecked(false);
            d.cb_ptt_key->setCurrentText(QStringLiteral("F5"));
            d.cb_tot->setCurrentText(QStringLiteral("2 Min"));
            select_data(d.cb_bitrate, 16000);
            d.chk_gate->setChecked(true);
            d.sl_gate->setValue(35);
            select_data(d.cb_language, QStringLiteral("en"));
            d.chk_tts->setChecked(true);
            d.sl_tts_volume->setValue(60);
            d.sp_midi_channel->setValue(3);
        });
        station.shutdown();
        if (!ok || !copy_file(work, out("setup_change.json"))) return 1;
    }

    // A second profile made from the fields, edited, and the first one chosen again before confirming.
    {
        SettingsStore store(work, QString(), network());
        store.load();
        Station station(&store, &hub, quiet_station());
        const bool ok = confirm_setup(store, station, {QStringLiteral("Portabel")}, [](SetupDialog& d) {
            d.btn_profile_new->click();
            d.e_call->setText(QStringLiteral("N0CALL-TRX"));
            d.e_host->setText(QStringLiteral("other.example.org"));
            d.e_monitor->setText(QStringLiteral("91"));
            d.cb_tot->setCurrentText(QStringLiteral("AUS"));
            d.profile_combo->setCurrentIndex(d.profile_combo->findData(QStringLiteral("Standard")));
        });
        station.shutdown();
        if (!ok || !copy_file(work, out("profiles.json"))) return 1;
    }

    // A file of the predecessor only, in an older layout: copied, loaded, migrated, saved.
    {
        const QString old = QDir(out_dir).filePath(QStringLiteral("old.json"));
        QFile::remove(work);
        if (!copy_file(out("migration_input.json"), old)) return 1;
        SettingsStore store(work, old, network());
        store.load();
        store.update_buddy_set();
        if (!store.write() || !copy_file(work, out("migrated.json"))) return 1;
        QFile::remove(old);
    }

    // A hand-edited file with keys the program does not know and values of the wrong type.
    {
        if (!copy_file(out("foreign_input.json"), work)) return 1;
        SettingsStore store(work, QString(), network());
        store.load();
        store.update_buddy_set();
        if (!store.write() || !copy_file(work, out("foreign.json"))) return 1;
    }
    QFile::remove(work);
    return 0;
}

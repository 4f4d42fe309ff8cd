// The window's dialogs: setup (and the connect command that may need it), audio and buddies. Each dialog
// works on its own copy of the values and hands the result to the station through the window.
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "base/Signals.h"
#include "gui/AccessibleTexts.h"
#include "gui/FieldSpeech.h"
#include "gui/KeyboardNav.h"
#include "gui/MainWindow.h"
#include "gui/OutsideText.h"
#include "gui/PttCard.h"
#include "gui/ScreenReader.h"
#include "gui/setup/AudioSettingsDialog.h"
#include "gui/setup/BuddySetupDialog.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"
#include "settings/CallSuffix.h"
#include "settings/SettingsProfiles.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// The dialog's fields say what they are when they get the focus, through the station's speech engine.
void announce_fields(QWidget* dialog, FieldSpeech::CheckWords words, const WindowContext& ctx) {
    new FieldSpeech(dialog, words,
                    [ctx](const QString& text, bool interrupt) { speak_focus_read(ctx, text, interrupt); });
}

void raise_dialog(QWidget* d) {
    d->show();
    d->raise();
    d->activateWindow();
}

}  // namespace

void MainWindow::_connect_checked(bool may_open_setup) {
    const LoginSettings login = settings_->settings().login;
    const QString call = login.call.trimmed();
    const QString key = login.key;
    if (call.isEmpty() || key.isEmpty()) {
        if (may_open_setup) {
            open_settings([this] { _connect_checked(false); });
            return;
        }
        const QString missing = call.isEmpty() && key.isEmpty() ? ::tr("main.call_key_missing")
                                : call.isEmpty()                ? ::tr("main.call_missing")
                                                                : ::tr("main.key_missing");
        _warn(QStringLiteral("⚠️ ") + ::tr("main.connect_impossible", {{"missing", missing}}));
        return;
    }
    const CallCheck check = validate_call_suffix(call, login.host.trimmed());
    if (!check.ok) {
        auto* box = new QMessageBox(QMessageBox::Warning, ::tr("main.call_invalid_title"), check.message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("call_invalid_box"));
        // The operator corrects the callsign where it is set.
        connect(box, &QMessageBox::finished, this, [this] { open_settings(); });
        box->open();
        return;
    }
    station_->connect();
}

void MainWindow::open_settings(std::function<void()> after) {
    if (setup_dialog && setup_dialog->isVisible()) {
        raise_dialog(setup_dialog);
        return;
    }
    SetupOptions options;
    options.hub = sig_;
    // The font preview shows in the window while the slider moves; a cancel puts the old scale back.
    options.preview_font = [this](int scale) {
        font_preview_ = scale;
        _apply_font_scale_debounced();
    };
    options.restore_font = [this](int) {
        font_preview_.reset();
        font_scale_timer_->stop();
        apply_font_scale();
    };
    auto* dialog = new SetupDialog(this, settings_->settings(), std::move(options));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    plain_labels(dialog);
    tidy_accessible(dialog);
    announce_fields(dialog, FieldSpeech::CheckWords::German, ctx_);
    setup_dialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog, after] {
        QString failure;
        const auto watch =
            connect(settings_, &SettingsStore::save_failed, this, [&failure](const QString& text) { failure = text; });
        font_preview_.reset();  // from here the settings' own scale is shown
        apply_settings(dialog->get_settings(settings_->settings()));
        disconnect(watch);
        if (!failure.isEmpty()) {
            // The running station follows the new values; the file keeps its old content until a save works.
            auto* box = new QMessageBox(QMessageBox::Warning, ::tr("settings.error_title"),
                                        ::tr("setup.save_failed", {{"error", failure}}), QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("settings_save_failed_box"));
            box->open();
        }
        if (after) after();
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        activateWindow();
        setFocus();
    });
    dialog->open();
    // A connect without callsign or key starts where the login is typed.
    const LoginSettings login = settings_->settings().login;
    if (login.call.trimmed().isEmpty() || login.key.isEmpty()) {
        if (login.host.trimmed().isEmpty())
            dialog->e_host->setFocus();
        else
            dialog->e_call->setFocus();
    }
}

void MainWindow::open_audio_dialog() {
    if (audio_dialog && audio_dialog->isVisible()) {
        raise_dialog(audio_dialog);
        return;
    }
    auto* dialog = new AudioSettingsDialog(this, ptt_card, settings_->settings().ptt.tones.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    plain_labels(dialog);
    tidy_accessible(dialog);
    announce_fields(dialog, FieldSpeech::CheckWords::Interface, ctx_);
    connect(dialog, &AudioSettingsDialog::ptt_tone_changed, this, [this](bool on) {
        Settings next = settings_->settings();
        next.ptt.tones = on;
        follow_in_active_profile(settings_->settings(), next);
        station_->apply(next);
    });
    audio_dialog = dialog;
    raise_dialog(dialog);
    speak_focus_read(ctx_, ::tr("a11y.audio_mode"), true);
}

void MainWindow::open_buddy_dialog() {
    if (buddy_dialog && buddy_dialog->isVisible()) {
        raise_dialog(buddy_dialog);
        return;
    }
    auto* dialog =
        new BuddySetupDialog(this, settings_->settings().buddies.list, settings_->settings().chat.sound_volume / 100.0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    plain_labels(dialog);
    tidy_accessible(dialog);
    announce_fields(dialog, FieldSpeech::CheckWords::German, ctx_);
    connect(dialog, &BuddySetupDialog::buddies_changed, this, [this](const std::vector<Buddy>& buddies) {
        Settings next = settings_->settings();
        next.buddies.list = buddies;
        station_->apply(next);
    });
    buddy_dialog = dialog;
    raise_dialog(dialog);
}

}  // namespace orvenda

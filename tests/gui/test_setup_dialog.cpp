// The setup dialog driven through its widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "SetupFixture.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

// Picks an entry by its item data, so a translated or reworded label does not matter. findData
// gives -1 for unknown data. ASSERT_GE then leaves this helper alone, and the calling test runs on
// with the old selection.
void select_data(QComboBox* c, const QVariant& data) {
    const int i = c->findData(data);
    ASSERT_GE(i, 0) << data.toString().toStdString();
    c->setCurrentIndex(i);
}

// Sends real key events, so validators and live signal handlers see each character as it is typed.
// The selection makes the first key replace the old text. An empty text sends no key at all, so
// Backspace has to delete the selection.
void retype(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClicks(e, text);
    if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
}

}  // namespace

// Fills a dialog from a record and reads it back with no edit in between, so a field that is lost,
// rounded or reformatted on the way shows up under its key.
TEST_F(SetupFixture, FieldsFillFromTheRecordAndComeBackUnchanged) {
    // Values that are easy to damage are included: umlauts and a euro sign, coordinates held as
    // strings, a monitor list with its spacing, and null devices. ptt_key and ptt_key_code have to
    // name the same key, here F5.
    const Json stored = {{"host", "refl.example.net"},
                         {"port", 5310},
                         {"call", "DL1ABC-TRX"},
                         {"key", "k€y"},
                         {"sysop", "Max"},
                         {"default_tg", 262},
                         {"monitor", "262, 2621+"},
                         {"idle", 120},
                         {"location", "München"},
                         {"locator", "JN58VD"},
                         {"lat", "48.1"},
                         {"lon", "11.7"},
                         {"ptt_toggle", false},
                         {"ptt_key", "F5"},
                         {"ptt_key_code", int(Qt::Key_F5)},
                         {"tot", "3 Min"},
                         {"mic", nullptr},
                         {"speaker", nullptr},
                         {"audio_debug", true},
                         {"opus_bitrate", 48000},
                         {"tx_gate_enabled", true},
                         {"tx_gate_threshold", 35},
                         {"dev_mode", true},
                         {"font_scale", 130},
                         {"language", "en"},
                         {"mqtt_live_server", "other"},
                         {"midi_enabled", true},
                         {"midi_device", "Pedal"},
                         {"midi_channel", 3},
                         {"midi_note", 64},
                         {"midi_type", "cc"},
                         {"tts_enabled", true},
                         {"tts_volume", 55}};
    // Only the listed keys are replaced; the others keep what the fixture put into the record.
    for (auto it = stored.begin(); it != stored.end(); ++it) record[it.key()] = it.value();
    const Json out = result(open());
    for (auto it = stored.begin(); it != stored.end(); ++it) EXPECT_EQ(out[it.key()], it.value()) << it.key();
    // The profile keys are not in stored, so the comparison loop above does not cover them.
    EXPECT_EQ(out["active_profile"], "");
    EXPECT_TRUE(out["profiles"].contains("Standard"));
    // The text is built from midi_type "cc" and midi_note 64; the channel, 3, does not appear in
    // it.
    EXPECT_EQ(dialog->lbl_midi_mapping->text(), "✅ PTT → CC 64");
    EXPECT_TRUE(dialog->chk_dev->isChecked());
    // The stored dev_mode is true, so filling has to check the box without the password prompt
    // that a click brings up.
    EXPECT_TRUE(asked.empty()) << "filling asked for the password";
    // Filling moves the font controls to 130, and that must not count as the user trying out a
    // scale.
    EXPECT_TRUE(fonts.empty()) << "filling previewed a font scale";
}

TEST_F(SetupFixture, EditsThroughTheWidgets) {
    // One edit per case, compared through a single key of the resulting record.
    struct Case {
        const char* name;
        std::function<void(SetupDialog&)> edit;
        const char* key;
        Json expected;
    };
    const Case cases[] = {
        {"host", [](SetupDialog& d) { retype(d.e_host, " refl.example.org "); }, "host", "refl.example.org"},
        {"port above the range",
         [](SetupDialog& d) {
             // Without the selection the digits would be added to the port already there. Typing
             // 70000 gets as far as 7000; the last 0 would leave the range and is refused, so the
             // result is 7000 and not the range's upper end.
             d.sp_port->selectAll();
             QTest::keyClicks(d.sp_port, "70000");
         },
         "port", 7000},
        {"callsign", [](SetupDialog& d) { retype(d.e_call, "DL1ABC-TRX"); }, "call", "DL1ABC-TRX"},
        {"locator in upper case", [](SetupDialog& d) { retype(d.e_locator, "jn58vd"); }, "locator", "JN58VD"},
        {"custom live server",
         [](SetupDialog& d) {
             // The custom entry is the last one in the list, after the servers of the
             // installation. The spaces typed around the host must be gone from the result.
             d.cb_live->setCurrentIndex(d.cb_live->count() - 1);
             retype(d.e_live_custom, " mqtt.example.net ");
         },
         "mqtt_live_server", "mqtt.example.net"},
        {"empty custom live server is the home server",
         [](SetupDialog& d) { d.cb_live->setCurrentIndex(d.cb_live->count() - 1); }, "mqtt_live_server", "home"},
        {"bitrate", [](SetupDialog& d) { select_data(d.cb_bitrate, 8000); }, "opus_bitrate", 8000},
        {"language", [](SetupDialog& d) { select_data(d.cb_language, "en"); }, "language", "en"},
        {"time-out", [](SetupDialog& d) { d.cb_tot->setCurrentText("5 Min"); }, "tot", "5 Min"},
        {"gate threshold", [](SetupDialog& d) { d.sl_gate->setValue(80); }, "tx_gate_threshold", 80},
        {"font by number field", [](SetupDialog& d) { d.sp_font->setValue(150); }, "font_scale", 150},
        {"ptt key chosen by hand", [](SetupDialog& d) { d.cb_ptt_key->setCurrentText("F5"); }, "ptt_key_code",
         int(Qt::Key_F5)},
        {"no ptt key", [](SetupDialog& d) { d.cb_ptt_key->setCurrentText("Keine"); }, "ptt_key_code", nullptr},
        {"locator button",
         [](SetupDialog& d) {
             // Worked through the locator grid: 11.789497 + 180 = 191.789497 gives J (9 × 20), 5
             // (5 × 2) and V (1.789497 × 12 = 21.4). 48.145555 + 90 = 138.145555 gives N (13 ×
             // 10), 8 and D (0.145555 × 24 = 3.4). Interleaved, that is JN58VD.
             retype(d.e_lat, "48.145555");
             retype(d.e_lon, "11.789497");
             d.btn_calc_locator->click();
         },
         "locator", "JN58VD"},
        {"locator button with an unreadable latitude",
         [](SetupDialog& d) {
             // A known locator goes in first, so the case can tell "left alone" from "cleared"
             // when the latitude cannot be read.
             retype(d.e_locator, "JO31");
             retype(d.e_lat, "north");
             retype(d.e_lon, "11.7");
             d.btn_calc_locator->click();
         },
         "locator", "JO31"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh default record and a new dialog, so no edit reaches the
        // next case.
        record = default_settings_record(network());
        SetupDialog& d = open();
        c.edit(d);
        EXPECT_EQ(result(d)[c.key], c.expected) << c.name;
    }
}

TEST_F(SetupFixture, ConfirmRefusesBadInputAndKeepsWhatIsGood) {
    struct Case {
        const char* name;
        std::function<void(SetupDialog&)> edit;
        const char* message;  // in the dialog's message; nullptr: accepted at once
        // The monitor field's text after the click, checked in every case: a refusal because of
        // another field must leave the list alone.
        const char* monitor_after;
    };
    // More than one reflector message holds (pasted): refused, with the bound, and the list stays as it was.
    QStringList many;
    for (int tg = 1; tg <= 4096; ++tg) many << QString::number(tg);
    // The case table keeps bare pointers into this string, so it has to live as long as the table
    // does.
    static const std::string too_many = many.join(QStringLiteral(", ")).toStdString();
    const Case cases[] = {
        {"good input", [](SetupDialog&) {}, nullptr, "9, 262, 2621, 26298"},
        {"monitor of 4096 talk groups", [&](SetupDialog& d) { d.e_monitor->setText(QString::fromStdString(too_many)); },
         "Monitor TGs: 4096 Talkgroups, höchstens 4095", too_many.c_str()},
        {"location of 3000 umlauts", [](SetupDialog& d) { d.e_location->setText(QString(3000, QChar(0xfc))); },
         "Standort: 3000 Zeichen, höchstens 200", "9, 262, 2621, 26298"},
        {"latitude too long", [](SetupDialog& d) { retype(d.e_lat, QString(33, QLatin1Char('5'))); },
         "Breitengrad: 33 Zeichen, höchstens 32", "9, 262, 2621, 26298"},
        {"monitor with junk", [](SetupDialog& d) { retype(d.e_monitor, "262, abc, 91"); }, "\"abc\" verworfen",
         "262, 91"},
        {"monitor without a talk group", [](SetupDialog& d) { retype(d.e_monitor, "abc"); }, "keine gültige", "abc"},
        {"bad locator", [](SetupDialog& d) { retype(d.e_locator, "ZZ99"); }, "Locator \"ZZ99\"", "9, 262, 2621, 26298"},
        {"no host", [](SetupDialog& d) { retype(d.e_host, ""); }, "Host fehlt", "9, 262, 2621, 26298"},
    };
    for (const Case& c : cases) {
        record = default_settings_record(network());
        SetupDialog& d = open();
        // A child of a hidden dialog is never visible, so without this the check on the message
        // label would fail even with the message set.
        d.show();
        c.edit(d);
        d.btn_save->click();
        // d.result() is the dialog's own accept code; result(d), used elsewhere, is the fixture's
        // record. A case without a message has to be accepted by this one click.
        EXPECT_EQ(d.result() == QDialog::Accepted, c.message == nullptr) << c.name;
        if (c.message) {
            EXPECT_TRUE(d.lbl_message->isVisible()) << c.name;
            // A substring is enough, so the message may hold more text around the part that
            // matters.
            EXPECT_TRUE(d.lbl_message->text().contains(QString::fromUtf8(c.message)))
                << c.name << ": " << d.lbl_message->text().toStdString();
        }
        // "262, abc, 91" is cut down to "262, 91", but "abc" alone stays as typed, since dropping
        // it would leave nothing to correct.
        EXPECT_EQ(d.e_monitor->text(), QString::fromUtf8(c.monitor_after)) << c.name;
    }
    // A cleaned monitor list is taken by the next confirm.
    record = default_settings_record(network());
    SetupDialog& d = open();
    retype(d.e_monitor, "262, abc, 91");
    // The first click removes "abc" and keeps the dialog open, so the user sees what was dropped;
    // the second finds a valid list and accepts.
    d.btn_save->click();
    d.btn_save->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(result(d)["monitor"], "262, 91");
}

TEST_F(SetupFixture, CallsignHintsDoNotBlockTheConfirm) {
    NetworkConfig net = network();
    // refl.example.net lies under this domain, so the host counts as one of the home network. The
    // network is set before the dialog is opened.
    net.home_domains = {"example.net"};
    set_network(net);
    record["host"] = "refl.example.net";
    SetupDialog& d = open();
    d.show();
    // The hint follows the typing; no confirm is needed to bring it up or to take it away.
    retype(d.e_call, "DL1ABC");
    EXPECT_TRUE(d.lbl_call_hint->isVisible());
    EXPECT_TRUE(d.lbl_call_hint->text().contains("Schlüssel")) << d.lbl_call_hint->text().toStdString();
    // Callsign and key are both changed before the hint is expected to be gone.
    retype(d.e_call, "DL1ABC-TRX");
    retype(d.e_key, "secret");
    EXPECT_FALSE(d.lbl_call_hint->isVisible()) << d.lbl_call_hint->text().toStdString();
    retype(d.e_call, "DL1ABC-L");
    EXPECT_TRUE(d.lbl_call_hint->isVisible());
    // The hint for "-L" is showing at this moment, and the callsign must still be saved exactly as
    // typed.
    d.btn_save->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(result(d)["call"], "DL1ABC-L");
}

TEST_F(SetupFixture, PttKeyLearning) {
    struct Case {
        Qt::Key key;
        const char* text;
        const char* name;
    };
    // Home and the arrow normally move the cursor or the focus, and Escape closes a QDialog.
    // Learning has to catch them before that, while Q stands for an ordinary letter.
    const Case cases[] = {{Qt::Key_Home, "", "Home"},
                          {Qt::Key_Q, "q", "Q"},
                          {Qt::Key_Up, "", "↑ Pfeil hoch"},
                          {Qt::Key_Escape, "", "Escape"}};
    for (const Case& c : cases) {
        record = default_settings_record(network());
        SetupDialog& d = open();
        d.show();
        d.btn_learn_ptt->setFocus();
        d.btn_learn_ptt->click();
        // Stops here if learning did not start, because the key would then do its normal work and
        // the later checks would mislead.
        ASSERT_TRUE(d.ptt_learning_mode);
        // The key goes where the keyboard is: the learning button inside the scroll area.
        QTest::keyClick(d.btn_learn_ptt, c.key, Qt::NoModifier);
        // One key ends the learning, so the next one typed is ordinary input again.
        EXPECT_FALSE(d.ptt_learning_mode) << c.name;
        EXPECT_TRUE(d.isVisible()) << c.name << " closed the dialog";
        EXPECT_EQ(d.btn_learn_ptt->text(), QStringLiteral("✅ ") + QString::fromUtf8(c.name));
        const Json out = result(d);
        EXPECT_EQ(out["ptt_key"], c.name);
        // The name and the code are stored separately and have to describe the same key.
        EXPECT_EQ(out["ptt_key_code"], int(c.key)) << c.name;
    }
    // A hand-picked entry after learning resolves by its name.
    SetupDialog& d = open();
    d.btn_learn_ptt->click();
    // This time the key goes to the dialog itself and not to the button. The learned code for Home
    // must not outlive the choice of F5 below.
    QTest::keyClick(&d, Qt::Key_Home);
    d.cb_ptt_key->setCurrentText("F5");
    EXPECT_EQ(result(d)["ptt_key_code"], int(Qt::Key_F5));
}

TEST_F(SetupFixture, LiveServersFromTheInstallationAndACustomOne) {
    // This host matches no server of the installation, so the dialog has to select the custom
    // entry and put the host into its field.
    record["mqtt_live_server"] = "broker.example.org";
    SetupDialog& d = open();
    d.show();
    // Two servers from the installation plus the custom entry.
    EXPECT_EQ(d.cb_live->count(), 3);
    EXPECT_EQ(d.cb_live->itemText(0), "📡 Home <b>Net</b>");  // a name from outside stays text
    EXPECT_TRUE(d.cb_live->currentData().toString().isEmpty());
    EXPECT_TRUE(d.e_live_custom->isVisible());
    EXPECT_EQ(d.e_live_custom->text(), "broker.example.org");
    select_data(d.cb_live, "other");
    EXPECT_FALSE(d.e_live_custom->isVisible());
    EXPECT_FALSE(d.lbl_live_custom->isVisible());
    // The chosen entry's data is stored, not the custom host that was showing before.
    EXPECT_EQ(result(d)["mqtt_live_server"], "other");
}

TEST_F(SetupFixture, AVanishedDeviceFallsBackToTheDefaultWithALogLine) {
    // Device numbers that the test expects no machine to have. Null in the result stands for the
    // default device.
    record["mic"] = 97;
    record["speaker"] = 98;
    const Json out = result(open());
    EXPECT_EQ(out["mic"], nullptr);
    EXPECT_EQ(out["speaker"], nullptr);
    EXPECT_TRUE(logged("Mikrofon [97] nicht gefunden")) << logs.size();
    EXPECT_TRUE(logged("Lautsprecher [98] nicht gefunden"));
}

TEST_F(SetupFixture, DeveloperModeNeedsThePassword) {
    struct Case {
        // No value means the prompt was cancelled, which differs from a wrong password: it
        // unchecks the box but gives no warning.
        std::optional<QString> answer;
        bool checked;
        bool warned;
    };
    const Case cases[] = {
        {QStringLiteral("s3cret"), true, false}, {QStringLiteral("wrong"), false, true}, {std::nullopt, false, false}};
    for (const Case& c : cases) {
        warnings.clear();
        answers = {c.answer};
        SetupDialog& d = open();
        // A click checks the box before the password is asked for, so a wrong or cancelled answer
        // has to uncheck it again.
        d.chk_dev->click();
        EXPECT_EQ(d.chk_dev->isChecked(), c.checked) << c.answer.value_or("(cancelled)").toStdString();
        EXPECT_EQ(!warnings.empty(), c.warned);
        if (c.warned) {
            EXPECT_EQ(warnings.front(), "Falsches Passwort!");
        }
        EXPECT_EQ(result(d)["dev_mode"], c.checked);
        if (!c.checked) continue;
        d.chk_dev->click();  // unchecking asks nothing
        EXPECT_FALSE(d.chk_dev->isChecked());
        // The single answer was used up by the first click, so none was left for a second prompt.
        EXPECT_TRUE(answers.empty());
    }
}

TEST_F(SetupFixture, FontPreviewAndCancelRestoresTheScale) {
    record["font_scale"] = 110;
    SetupDialog& d = open();
    d.sl_font->setValue(160);
    // Exactly one entry: the slider also sets the number field, and that must not come back as a
    // second preview.
    EXPECT_EQ(fonts, std::vector<int>{160});
    EXPECT_EQ(d.sp_font->value(), 160);
    d.reject();
    // Cancelling goes back to the 110 from the record, not the previewed 160. The minus sign sets
    // this entry apart from a preview.
    EXPECT_EQ(fonts.back(), -110);
    EXPECT_EQ(d.edited().display.font_scale, 110);
}

TEST_F(SetupFixture, WheelOverAnUnfocusedFieldScrollsThePage) {
    SetupDialog& d = open();
    d.show();
    // Small enough that the page does not fit and needs its scroll bar; the events are processed
    // so that the layout and the bar's range are up to date before they are read.
    d.resize(480, 500);
    QApplication::processEvents();
    QScrollBar* bar = d.scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    d.scroll->ensureWidgetVisible(d.cb_bitrate);
    const int index = d.cb_bitrate->currentIndex(), before = bar->value();
    // Moves the keyboard focus away from the combo box, which is the condition under test.
    d.btn_save->setFocus();
    const QPoint at = d.cb_bitrate->rect().center();
    // An angle of -120 is one wheel notch downwards. The event is sent straight to the combo box;
    // the page scrolls only if the box leaves it to its parents.
    QWheelEvent wheel(at, d.cb_bitrate->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.cb_bitrate, &wheel);
    EXPECT_EQ(d.cb_bitrate->currentIndex(), index);
    EXPECT_NE(bar->value(), before);
    // With the keyboard on it, the field takes the wheel.
    d.cb_bitrate->setFocus();
    QWheelEvent again(at, d.cb_bitrate->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.cb_bitrate, &again);
    EXPECT_NE(d.cb_bitrate->currentIndex(), index);
}

TEST_F(SetupFixture, DonationAndMapPagesFromTheInstallation) {
    SetupDialog& d = open();
    d.show();
    EXPECT_TRUE(d.btn_donate->isVisible());
    d.btn_donate->click();
    d.btn_map->click();
    EXPECT_EQ(opened, (std::vector<QString>{"https://donate.invalid/", "https://map.invalid/"}));
    NetworkConfig net = network();
    net.donation_url.clear();
    set_network(net);
    SetupDialog& bare = open();
    // Shown first, since in a hidden dialog the button would be invisible whatever the network
    // says.
    bare.show();
    EXPECT_FALSE(bare.btn_donate->isVisible());
}

TEST_F(SetupFixture, MidiGroupOffMacOsIsDisabledAndKeepsTheStoredDevice) {
    record["midi_device"] = "Pedal";
    SetupDialog& d = open();
    EXPECT_FALSE(d.cb_midi_device->isEnabled());
    EXPECT_FALSE(d.chk_midi->isEnabled());
    EXPECT_FALSE(d.sp_midi_channel->isEnabled());
    // The list shows a placeholder here, and that text must not replace the stored "Pedal" when
    // the record is read back.
    EXPECT_EQ(d.cb_midi_device->currentText(), "(nicht verfügbar)");
    EXPECT_EQ(result(d)["midi_device"], "Pedal");
}

TEST_F(SetupFixture, EveryFieldHasANameAndTabFollowsTheLayout) {
    SetupDialog& d = open();
    d.show();
    d.resize(480, 2400);  // everything on screen, so positions compare
    QApplication::processEvents();
    QWidget* content = d.scroll->widget();
    std::vector<QWidget*> chain;
    QWidget* w = &d;
    // The focus chain is a ring, so the walk ends when it is back at the dialog. The bound keeps a
    // broken ring from looping forever.
    for (int i = 0; i < 500; ++i) {
        w = w->nextInFocusChain();
        if (w == &d) break;
        // The chain also holds widgets that Tab passes over: labels, hidden fields and disabled
        // ones.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&d) || !w->isEnabled()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;  // the field's own editor
        chain.push_back(w);
    }
    // Guards the checks below: an almost empty chain would pass them without proving anything.
    ASSERT_GT(chain.size(), 30u);
    QWidget* prev = nullptr;
    QPoint prev_at;
    int order_breaks = 0;
    for (QWidget* f : chain) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f);
        // A name from either source will do: the one Qt derives, such as a button's text, or one
        // set by hand.
        EXPECT_FALSE(a && a->text(QAccessible::Name).isEmpty() && f->accessibleName().isEmpty())
            << f->metaObject()->className() << " " << f->objectName().toStdString() << " has no name";
        // Widgets outside the scrolled page need a name too, but their position cannot be compared
        // with the page's rows.
        if (!content->isAncestorOf(f)) continue;
        // The vertical middle is compared, because fields in one row differ in height; up to 12
        // pixels count as the same row. After a field at y 100, one at 87 is a break, one at 95 is
        // a break only if it lies further left, and one at 113 is fine at any x.
        const QPoint at = f->mapTo(content, QPoint(0, f->height() / 2));
        // Down the page; within one row from left to right.
        if (prev && (at.y() < prev_at.y() - 12 || (std::abs(at.y() - prev_at.y()) <= 12 && at.x() < prev_at.x()))) {
            ++order_breaks;
            ADD_FAILURE() << f->accessibleName().toStdString() << " comes after "
                          << prev->accessibleName().toStdString();
        }
        prev = f;
        prev_at = at;
    }
    EXPECT_EQ(chain.front(), d.btn_donate);
    EXPECT_EQ(chain.back(), d.btn_save);
    EXPECT_EQ(order_breaks, 0);
}

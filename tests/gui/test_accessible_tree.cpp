#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "AccessibleTree.h"
#include "SetupFixture.h"
#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/ChatControls.h"
#include "gui/EQDialog.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/chat/ChatWindow.h"
#include "gui/setup/AudioSettingsDialog.h"
#include "gui/setup/BuddySetupDialog.h"
#include "gui/setup/MidiMappingDialog.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

// Every window and dialog of one language, open at once, each by a name that is the same in every language.
struct Windows {
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<MidiMappingDialog> midi;
    std::map<QString, QWidget*> tops;
};

std::unique_ptr<Windows> open_all(const QString& settings_path) {
    auto w = std::make_unique<Windows>();
    w->main = std::make_unique<MainWindow>(settings_path);
    MainWindow& m = *w->main;
    m.show();
    m.open_settings();
    m.open_audio_dialog();
    m.open_buddy_dialog();
    m.ptt_card->open_eq_dialog(true);
    ChatWindow* chat = m.chat->ensure_window();
    chat->show();
    w->midi = std::make_unique<MidiMappingDialog>(&m, QStringLiteral("Pedal"), 60, QStringLiteral("note"));
    w->midi->show();
    QApplication::processEvents();
    w->tops = {{"main", &m},
               {"setup", m.setup_dialog.data()},
               {"audio", m.audio_dialog.data()},
               {"buddy", m.buddy_dialog.data()},
               {"equaliser", m.ptt_card->tx_eq_dialog},
               {"chat", chat},
               {"midi", w->midi.get()}};
    return w;
}

bool is_scroll_part(const Accessible& a) {
    return a.role == QAccessible::ScrollBar || (a.widget && qobject_cast<QScrollBar*>(a.widget->parentWidget()));
}

}  // namespace

// Each window and dialog as a screen reader sees it (QAccessible, what AT-SPI serves), built in English, a marked
// pseudo language and German: focusable controls and rows are named, the names we give come from the tables and
// hold no pictures, drop-down lists and sliders say their value in their name, and Tab never stops on a frame.
TEST(AccessibleTree, EveryWindowIsNamedFromTheTablesWithItsValuesAndNoPictures) {
    const NetworkConfig saved_net = network();
    set_network(setup_test_network());
    QTemporaryDir dir, lang_dir;
    const QString path = dir.filePath("settings.json");
    const QString zz = pseudo_language(lang_dir.path());
    Lang::discover_external_languages({lang_dir.path()});
    std::map<QString, std::map<QString, std::vector<Accessible>>> trees;  // language -> window -> tree
    std::map<QString, std::map<QString, std::vector<QWidget*>>> widgets;
    for (const QString& lang : {QStringLiteral("en"), zz, QStringLiteral("de")}) {
        Lang::init(lang, lang == zz ? QStringList{lang_dir.path()} : QStringList{});
        write_file(path, R"({"call": "N0CALL", "host": "127.0.0.1", "key": "k", "monitor": "262,91",
                             "buddies": [{"call": "DL1ABC", "sound": "bling", "enabled": true}]})");
        const std::unique_ptr<Windows> w = open_all(path);
        for (const auto& [name, top] : w->tops) {
            ASSERT_NE(top, nullptr) << name.toStdString();
            trees[lang][name] = tree_of(top);
        }
        if (lang != QLatin1String("de")) continue;
        // The German build stays open for the checks that look at live widgets.
        for (const auto& [name, top] : w->tops) {
            const std::vector<Accessible>& de = trees["de"][name];
            const std::vector<Accessible>& en = trees["en"][name];
            const std::vector<Accessible>& pseudo = trees[zz][name];
            const std::string where = name.toStdString();
            ASSERT_EQ(de.size(), en.size()) << where << ": the tree has the same shape in every language";
            ASSERT_EQ(de.size(), pseudo.size()) << where;
            QStringList unnamed, fixed, pictures, valueless;
            for (std::size_t i = 0; i < de.size(); ++i) {
                const Accessible& a = de[i];
                if (is_scroll_part(a)) continue;
                const bool row =
                    a.role == QAccessible::ListItem || a.role == QAccessible::Cell || a.role == QAccessible::TreeItem;
                if ((a.focusable || row) && (a.name.isEmpty() || en[i].name.isEmpty())) unnamed << a.what;
                if (a.named_by_us && !a.name.isEmpty() && a.name == pseudo[i].name &&
                    a.name != QLatin1String(PRODUCT_NAME))
                    fixed << a.what + ": " + a.name;
                for (const QString& n : {a.name, en[i].name})
                    if (!n.isEmpty() && reader_text(n) != n.simplified()) pictures << a.what + ": " + n;
                if (auto* box = a.widget ? qobject_cast<QComboBox*>(a.widget) : nullptr) {
                    const QString entry = reader_text(box->currentText());
                    if (!entry.isEmpty() && !a.name.endsWith(QStringLiteral(": ") + entry))
                        valueless << a.what + ": " + a.name;
                }
                if (auto* s = a.widget ? qobject_cast<QAbstractSlider*>(a.widget) : nullptr;
                    s && !qobject_cast<QScrollBar*>(s) && !a.name.contains(QString::number(s->value())))
                    valueless << a.what + ": " + a.name;
            }
            EXPECT_TRUE(unnamed.isEmpty()) << where << ", without a name: " << unnamed.join(", ").toStdString();
            EXPECT_TRUE(fixed.isEmpty()) << where << ", not from the tables: " << fixed.join(", ").toStdString();
            EXPECT_TRUE(pictures.isEmpty()) << where << ", pictures read aloud: " << pictures.join(", ").toStdString();
            EXPECT_TRUE(valueless.isEmpty()) << where << ", value missing: " << valueless.join(", ").toStdString();

            // Tab stops on controls only: neither the window itself nor a page that scrolls the controls.
            EXPECT_FALSE(top->focusPolicy() & Qt::TabFocus) << where << ": the window is a Tab stop";
            for (QAbstractScrollArea* area : top->findChildren<QAbstractScrollArea*>()) {
                if (!area->inherits("QScrollArea")) continue;
                EXPECT_FALSE(area->focusPolicy() & Qt::TabFocus) << where << ": a scrolling page is a Tab stop";
            }
        }
        // The chat window is a window to the reader, not a filler inside nothing.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w->tops.at("chat"))->role(), QAccessible::Window);
    }
    Lang::reset();
    set_network(saved_net);
}

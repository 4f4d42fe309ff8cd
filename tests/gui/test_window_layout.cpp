// The main window at the sizes, font scales and languages the settings allow: every text of the left column and
// the header whole (or shortened with "…" and whole in its tooltip), no card over another, the log readable.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "../reflector/ReflectorHarness.h"
#include "LoginInProgress.h"
#include "base/Json.h"
#include "base/Signals.h"
#include "gui/ChatFooter.h"
#include "gui/FitLabel.h"
#include "gui/LogPanel.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/PttControl.h"
#include "gui/RightFrame.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

const QString LONG_CALL = QStringLiteral("DL1ABCDEF-12");
constexpr quint32 LONG_TG = 26298765;  // no name in the directory

struct Case {
    int width, height, scale;
    const char* lang;
    bool receiving;  // connected, a long callsign talking on a long talk group; else never connected
};

std::string describe(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " @" + std::to_string(c.scale) + "% " + c.lang +
           (c.receiving ? " receiving" : " offline");
}

// What a person sees of a widget's text, and whether it fits the room the widget has for it.
struct Fit {
    bool ok = true;
    std::string why;
};

Fit text_fits(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const auto fail = [&](const QString& text, int need, int room) {
        return Fit{false, w->metaObject()->className() + std::string(" '") + text.toStdString() + "' needs " +
                              std::to_string(need) + " px, has " + std::to_string(room)};
    };
    if (auto* fit = qobject_cast<FitLabel*>(w)) {
        // Shortened only with the ellipsis, never below its minimum, and the whole value in the tooltip.
        if (!fit->elided()) {
            const int need = fm.horizontalAdvance(fit->text()), room = fit->contentsRect().width();
            return need <= room ? Fit{} : fail(fit->text(), need, room);
        }
        if (!fit->shown_text().endsWith(QChar(0x2026)))
            return Fit{false, fit->objectName().toStdString() + " cut without an ellipsis: '" +
                                  fit->shown_text().toStdString() + "' of '" + fit->text().toStdString() + "'"};
        if (fit->width() < fit->minimumSizeHint().width())
            return fail(fit->text(), fit->minimumSizeHint().width(), fit->width());
        if (!fit->toolTip().contains(fit->text().toHtmlEscaped()) && !fit->toolTip().contains(fit->text()))
            return Fit{false, "shortened without the whole value in the tooltip: " + fit->text().toStdString()};
        return Fit{};
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) return Fit{};
        const QRect r = label->contentsRect();
        const int need = fm.horizontalAdvance(label->text());
        if (need > r.width()) return fail(label->text(), need, r.width());
        if (fm.height() > r.height()) return fail(label->text(), fm.height(), r.height());
        return Fit{};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return Fit{};
        // A check box's text sits beside its indicator; a push button's inside its frame and padding.
        const int need =
            qobject_cast<QCheckBox*>(w) ? button->sizeHint().width() : fm.horizontalAdvance(button->text()) + 4;
        if (need > button->width()) return fail(button->text(), need, button->width());
        if (fm.height() > button->height()) return fail(button->text(), fm.height(), button->height());
        return Fit{};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        const int need = fm.horizontalAdvance(text.isEmpty() ? QStringLiteral("WW") : text);
        if (need > edit->width() - 8) return fail(text, need, edit->width() - 8);
    }
    return Fit{};
}

class WindowLayout : public ::testing::Test {
protected:
    void TearDown() override {
        if (window) window->close();
        window.reset();
        Lang::reset();
    }

    void open(const Case& c) {
        // Each window as at the start of the program: the application font is process-wide.
        static const QFont STARTUP_FONT = QApplication::font();
        QApplication::setFont(STARTUP_FONT);
        Lang::init(QString::fromLatin1(c.lang));
        path = dir.filePath(QStringLiteral("settings-%1.json").arg(++count));
        const Json settings = {{"call", LONG_CALL.toStdString()},
                               {"key", "k"},
                               {"host", "127.0.0.1"},
                               {"port", reflector.port()},
                               {"language", c.lang},
                               {"font_scale", c.scale},
                               {"chat_status", "offline"},
                               {"monitor", "9,262,2621+,26298++,91,920,9990,2620,26200,262000"}};
        test::write_file(path, QByteArray::fromStdString(settings.dump()));
        window = std::make_unique<MainWindow>(path);
        window->show();
        window->resize(c.width, c.height);
        if (c.receiving) {
            test::LoginInProgress::connect(*window);
            emit window->hub()->tg_changed(LONG_TG, false, QString());
            emit window->hub()->talker_start(LONG_TG, LONG_CALL, true);
        }
        for (int i = 0; i < 10; ++i) emit window->hub()->log(QStringLiteral("Zeile %1").arg(i), "info");
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents();
        }
    }

    void check_left_column(const Case& c) {
        SCOPED_TRACE(describe(c));
        QWidget* left = window->left_column;
        // The window holds its contents: the minimum follows them, the size follows the minimum.
        EXPECT_GE(window->width(), window->minimumSizeHint().width());
        EXPECT_GE(window->height(), window->minimumSizeHint().height());
        EXPECT_GE(left->width(), left->minimumSizeHint().width());
        EXPECT_GE(left->height(), left->minimumSizeHint().height());
        EXPECT_LE(window->chat_footer->geometry().bottom(), window->centralWidget()->height());

        // No card over another, each as tall as its contents need, each inside the column.
        QList<QWidget*> cards;
        for (QWidget* w : left->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && qobject_cast<QFrame*>(w)) cards << w;
        EXPECT_EQ(cards.size(), 6);
        for (int i = 0; i < cards.size(); ++i) {
            const QRect a = cards[i]->geometry();
            EXPECT_TRUE(left->rect().contains(a)) << cards[i]->objectName().toStdString();
            EXPECT_GE(a.height(), cards[i]->minimumSizeHint().height()) << cards[i]->objectName().toStdString();
            for (int j = i + 1; j < cards.size(); ++j)
                EXPECT_FALSE(a.intersects(cards[j]->geometry()))
                    << cards[i]->objectName().toStdString() << " over " << cards[j]->objectName().toStdString();
        }

        // Every visible text of the column (the header is its first card) whole, or shortened as it should be.
        for (QWidget* w : left->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window.get())) continue;
            const Fit fit = text_fits(w);
            EXPECT_TRUE(fit.ok) << fit.why;
            if (qobject_cast<QSlider*>(w)) {
                EXPECT_GE(w->width(), PttCard::SLIDER_MIN_WIDTH);
            }
        }
        // The footer and the right pane's headers follow the scale too.
        QList<QWidget*> others = window->chat_footer->findChildren<QWidget*>();
        for (QWidget* w : window->right->findChildren<QWidget*>())
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) others << w;
        for (QWidget* w : others) {
            if (!w->isVisibleTo(window.get())) continue;
            const Fit fit = text_fits(w);
            EXPECT_TRUE(fit.ok) << fit.why;
        }
    }

    QTemporaryDir dir;
    QString path;
    int count = 0;
    test::LoginInProgress reflector;
    std::unique_ptr<MainWindow> window;
};

const Case CASES[] = {
    {850, 600, 100, "de", false},   {850, 600, 100, "de", true},    {850, 600, 150, "en", true},
    {850, 600, 200, "de", true},    {1100, 680, 100, "en", false},  {1100, 680, 100, "de", true},
    {1100, 680, 150, "de", false},  {1100, 680, 150, "en", true},   {1100, 680, 200, "en", true},
    {1600, 1000, 100, "de", true},  {1600, 1000, 150, "en", false}, {1600, 1000, 200, "de", true},
    {1600, 1000, 200, "en", false}, {850, 600, 40, "de", true},     {850, 600, 250, "en", true},
};

}  // namespace

TEST_F(WindowLayout, EveryTextWholeAndNoCardOverAnother) {
    for (const Case& c : CASES) {
        open(c);
        check_left_column(c);
        if (const QByteArray shots = qgetenv("ORVENDA_SHOTS_DIR"); !shots.isEmpty()) {
            const QString name = QStringLiteral("%1x%2-%3-%4-%5.png")
                                     .arg(c.width)
                                     .arg(c.height)
                                     .arg(c.scale)
                                     .arg(QLatin1String(c.lang))
                                     .arg(c.receiving ? QStringLiteral("rx") : QStringLiteral("off"));
            window->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(name));
        }
        window->close();
        window.reset();
        Lang::reset();
    }
}

TEST_F(WindowLayout, ScaleOutsideTheRangeIsTheDefaultEverywhere) {
    // 40 and 250 count as 100: the same fonts and the same minimum as a window at 100.
    QSize at_default;
    int talker_px = 0;
    for (int scale : {100, 40, 250}) {
        open({1100, 680, scale, "de", false});
        SCOPED_TRACE(scale);
        if (scale == 100) {
            at_default = window->minimumSizeHint();
            talker_px = window->panel->lbl_talker->fontInfo().pixelSize();
        }
        // Same width; the height may differ by a pixel or two between the first window of a process and later
        // ones (seen in debug builds), which is not what a scale would change.
        EXPECT_EQ(window->minimumSizeHint().width(), at_default.width());
        EXPECT_NEAR(window->minimumSizeHint().height(), at_default.height(), 4);
        EXPECT_EQ(window->panel->lbl_talker->fontInfo().pixelSize(), talker_px);
        window->close();
        window.reset();
    }
}

TEST_F(WindowLayout, DefaultSizeKeepsThePartsMinimumAndSixLogLines) {
    open({1100, 680, 100, "de", false});
    // At the default scale the width floor is the familiar one, and the default size holds the contents.
    EXPECT_EQ(window->minimumSize().width(), MainWindow::MIN_WIDTH);
    EXPECT_EQ(window->size(), QSize(1100, 680));

    QListWidget* log = window->right->log->log_list;
    ASSERT_GE(log->count(), LogPanel::MIN_VISIBLE_LINES + 1);
    const int row = log->visualItemRect(log->item(0)).height();
    ASSERT_GT(row, 0);
    EXPECT_GE(log->viewport()->height() / row, LogPanel::MIN_VISIBLE_LINES);

    // A splitter size saved too small for the log is honoured only as far as the log's lines allow.
    window->right->right_splitter->setSizes({400, 200, 150, 20});
    settle();
    EXPECT_GE(log->viewport()->height() / row, LogPanel::MIN_VISIBLE_LINES);
    // The same for the left column: a saved 200 px does not squeeze its cards.
    window->h_splitter->setSizes({200, 900});
    settle();
    EXPECT_GE(window->left_column->width(), window->left_column->minimumSizeHint().width());
}

TEST_F(WindowLayout, LongValuesAreShortenedWithTheWholeValueAtHand) {
    open({850, 600, 200, "de", true});
    auto* talker = qobject_cast<FitLabel*>(window->panel->lbl_talker);
    ASSERT_NE(talker, nullptr);
    EXPECT_EQ(talker->text(), LONG_CALL);
    EXPECT_TRUE(window->panel->lbl_talker->accessibleName().contains(LONG_CALL));
    // A talk group without a directory name is named once.
    EXPECT_EQ(window->panel->lbl_tg_info->text(), QStringLiteral("TG %1").arg(LONG_TG));

    // Squeezed below its text, the label draws "…" and offers the whole value.
    auto* info = qobject_cast<FitLabel*>(window->panel->lbl_tg_info);
    ASSERT_NE(info, nullptr);
    window->panel->show_info(QStringLiteral("TG 262  →  ") + QString(60, QLatin1Char('N')), QStringLiteral("#fff"));
    settle();
    EXPECT_TRUE(info->elided());
    EXPECT_TRUE(info->shown_text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(info->shown_text().startsWith(QStringLiteral("TG 262")));
    EXPECT_TRUE(info->toolTip().contains(QString(60, QLatin1Char('N'))));
    // Whole again: the panel's own tooltip comes back.
    window->panel->show_info(QStringLiteral("TG 262"), QStringLiteral("#fff"));
    settle();
    EXPECT_FALSE(info->elided());
    EXPECT_EQ(info->toolTip(), ::tr("main.click_listeners"));
}

TEST_F(WindowLayout, BeforeTheFirstConnectTheBadgeShowsNoScan) {
    open({1100, 680, 100, "de", false});
    EXPECT_EQ(window->panel->lbl_tg->text(), QStringLiteral("---"));
    EXPECT_TRUE(window->panel->tg_buttons.empty());
}

TEST_F(WindowLayout, RefusedPttSaysWhyNextToTheButton) {
    open({1100, 680, 100, "en", false});
    window->ptt_card->hint_ms = 50;
    QLabel* hint = window->ptt_card->lbl_ptt_hint;
    EXPECT_FALSE(hint->isVisible());
    test::ListeningPeer peer;
    ASSERT_TRUE(window->station()->client().connect(peer.params(window->station()->connect_params())));
    settle();  // the login's scan notification, which says nobody is heard
    // Somebody talks on our talk group: the press is refused, and the reason shows beside the button.
    emit window->hub()->talker_start(262, QStringLiteral("DL1ABC"), true);
    ASSERT_TRUE(window->panel->state().receiving_on_our_tg);
    emit window->hub()->midi_ptt(true);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), ::tr("main.ptt_blocked_hint"));
    EXPECT_FALSE(window->panel->state().ptt_active);
    EXPECT_TRUE(test::wait_until([&] {
        QApplication::processEvents();
        return !hint->isVisible();
    }));
    emit window->hub()->midi_ptt(false);
    window->station()->client().disconnect();
}

TEST_F(WindowLayout, MetersSayWhenThereIsNoDevice) {
    open({1100, 680, 100, "en", false});
    emit window->hub()->audio_devices(false, true);
    settle();
    EXPECT_EQ(window->ptt_card->lbl_tx_db->text(), ::tr("main.no_device"));
    EXPECT_EQ(window->ptt_card->lbl_tx_db->toolTip(), ::tr("main.no_input_device"));
    EXPECT_EQ(window->lbl_rx_db->text(), QStringLiteral("-- dB"));
    EXPECT_TRUE(text_fits(window->ptt_card->lbl_tx_db).ok);
    // A level means a device works: the meter's own text again.
    emit window->hub()->vu_tx(50);
    settle();
    EXPECT_TRUE(window->ptt_card->lbl_tx_db->text().endsWith(QStringLiteral(" dB")));
}

TEST_F(WindowLayout, EveryFocusableControlShowsItsFocus) {
    open({1100, 680, 100, "de", true});
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    settle();
    // The controls Tab reaches, with style sheets of their own: the mark must not get lost behind them.
    std::vector<QWidget*> controls{window->btn_connect,     window->btn_settings,      window->btn_chat,
                                   window->panel->e_tg,     window->panel->btn_select, window->panel->btn_scan,
                                   window->panel->btn_hold, window->panel->btn_qsy,    window->ptt_card->btn_ptt};
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().isEmpty() ? w->accessibleName().toStdString() : w->objectName().toStdString());
        window->setFocus();
        settle();
        const QImage before = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(w->hasFocus());
        EXPECT_NE(w->grab().toImage(), before);
    }
}

TEST_F(WindowLayout, FirstSizeFitsIntoTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    // Saved on a larger screen, partly outside this one.
    path = dir.filePath(QStringLiteral("big.json"));
    test::write_file(path, QByteArray::fromStdString(Json{
                               {"window_w", avail.width() + 900},
                               {"window_h", avail.height() + 500},
                               {"window_x", avail.right() + 200},
                               {"window_y",
                                avail.top() - 100}}.dump()));
    window = std::make_unique<MainWindow>(path);
    window->show();
    settle();
    // Larger than the screen only as far as its contents force it. The offscreen screen (600 px) is lower than
    // the contents; the layouts then settle a few pixels above the window's size hint (seen in debug builds).
    const QSize need = window->minimumSizeHint().expandedTo(window->minimumSize()) + QSize(8, 8);
    EXPECT_LE(window->width(), std::max(avail.width(), need.width()));
    EXPECT_LE(window->height(), std::max(avail.height(), need.height()));
    EXPECT_GE(window->x(), avail.left());
    EXPECT_GE(window->y(), avail.top());
    EXPECT_LE(window->x(), std::max(avail.left(), avail.right() + 1 - window->width()));
}

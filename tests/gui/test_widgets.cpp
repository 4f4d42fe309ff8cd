// Widget logic on the offscreen platform: the level meter, list rows, the equaliser dialog, the log and the
// font-scale sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include "audio/Equalizer.h"
#include "gui/EQDialog.h"
#include "gui/FontScale.h"
#include "gui/LogPanel.h"
#include "gui/RightTextDelegate.h"
#include "gui/VUMeterWidget.h"

using namespace orvenda;

// ---------------------------------------------------------------- level meter

TEST(VUMeter, DecibelText) {
    const std::pair<int, const char*> cases[] = {
        {0, "-- dB"}, {-5, "-- dB"}, {50, "-6 dB"}, {100, "0 dB"}, {250, "0 dB"}, {10, "-20 dB"}, {1, "-40 dB"},
    };
    for (const auto& [level, text] : cases) {
        VUMeterWidget meter;
        meter.setValue(level);
        EXPECT_EQ(meter.db_text().toStdString(), text) << level;
    }
}

TEST(VUMeter, SegmentColoursFollowTheRamp) {
    const int n = VUMeterWidget::SEGMENTS;
    EXPECT_EQ(VUMeterWidget::active_colour(0, n), QColor(34, 197, 94));
    EXPECT_EQ(VUMeterWidget::active_colour(17, n), QColor(34, 197, 94));     // r = 0.586
    EXPECT_EQ(VUMeterWidget::active_colour(n - 1, n), QColor(239, 68, 68));  // r = 1: the red end
    EXPECT_EQ(VUMeterWidget::dim_colour(0, n), QColor(34 / 5, 197 / 5, 94 / 5));
    for (int i = 0; i < n; ++i) {
        const QColor a = VUMeterWidget::active_colour(i, n);
        EXPECT_TRUE(a.isValid()) << i;
        EXPECT_GE(a.red(), 34) << i;  // never darker than the green start
    }
}

// Drives the meter by hand with its own clock: the animation must settle, the peak must hold 1.2 s and then fall
// by 0.02 per tick, and a meter at rest must cost nothing.
class MeterClock : public ::testing::Test {
protected:
    void SetUp() override {
        meter.set_clock([this] { return now; });
        meter.resize(300, 16);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            now += VUMeterWidget::TICK_MS;
            meter.tick();
        }
    }
    qint64 now = 1'000'000;
    VUMeterWidget meter;
};

TEST_F(MeterClock, RisesFastFallsSlowAndReachesTheTarget) {
    meter.setValue(100);
    ticks(1);
    EXPECT_DOUBLE_EQ(meter.display_value(), 0.5);  // half the distance when rising
    ticks(20);
    EXPECT_DOUBLE_EQ(meter.display_value(), 1.0);
    meter.setValue(0);
    ticks(1);
    EXPECT_NEAR(meter.display_value(), 0.85, 1e-9);  // 0.15 of the distance when falling
    ticks(60);
    EXPECT_DOUBLE_EQ(meter.display_value(), 0.0);
}

TEST_F(MeterClock, PeakHoldsThenDecaysToZero) {
    meter.setValue(100);
    meter.setValue(0);
    ticks(36);  // 1188 ms: still held
    EXPECT_DOUBLE_EQ(meter.peak(), 1.0);
    ticks(1);  // 1221 ms: first decay step
    EXPECT_NEAR(meter.peak(), 0.98, 1e-9);
    ticks(48);
    EXPECT_GT(meter.peak(), 0.0);
    ticks(1);  // 50 steps of 0.02 in all, about 1.65 s after the hold
    EXPECT_NEAR(meter.peak(), 0.0, 1e-9);
    ticks(2);  // nothing moves any more: the timer stops
    EXPECT_DOUBLE_EQ(meter.peak(), 0.0);
    EXPECT_FALSE(meter.animating());
}

TEST_F(MeterClock, EqualValuesAtRestNeitherAnimateNorRepaint) {
    meter.show();
    QApplication::processEvents();
    const int painted = meter.paint_count();
    for (int i = 0; i < 100; ++i) meter.setValue(0);  // the idle receive level, every 10 ms
    QApplication::processEvents();
    EXPECT_FALSE(meter.animating());
    EXPECT_EQ(meter.paint_count(), painted);

    meter.setValue(40);
    EXPECT_TRUE(meter.animating());
    ticks(200);  // settled and peak gone: at rest again
    EXPECT_FALSE(meter.animating());
    meter.setValue(0);  // falls back to rest: animates down, then stops again
    EXPECT_TRUE(meter.animating());
    ticks(100);
    EXPECT_FALSE(meter.animating());
    EXPECT_DOUBLE_EQ(meter.display_value(), 0.0);
}

TEST_F(MeterClock, DbLabelFollowsAtMostEveryHundredMillisecondsAndEndsOnTheLastLevel) {
    QLabel label(QStringLiteral("-- dB"));
    meter.set_db_label(&label);
    meter.setValue(50);
    EXPECT_EQ(label.text(), "-6 dB");  // the first change shows at once
    now += 20;
    meter.setValue(100);
    meter.setValue(25);  // levels inside the interval: only the last one is due
    EXPECT_EQ(label.text(), "-6 dB");
    ticks(2);  // 86 ms after the first text
    EXPECT_EQ(label.text(), "-6 dB");
    ticks(1);  // 119 ms
    EXPECT_EQ(label.text(), "-12 dB");
    ticks(400);  // the level rests: the meter stops only with the label current
    EXPECT_FALSE(meter.animating());
    EXPECT_EQ(label.text(), "-12 dB");
    now += 1000;
    meter.setValue(0);
    EXPECT_EQ(label.text(), "-- dB");
}

TEST(DbLabel, KeepsOneSizeWhateverTheTextAndFollowsItsFont) {
    QWidget host;
    DbLabel label(QStringLiteral("-- dB"), QColor(Qt::black), &host);
    const QSize size = label.size();
    EXPECT_EQ(label.minimumSize(), label.maximumSize());  // fixed: a new text never asks for a new layout
    for (const char* text : {"0 dB", "-60 dB", "-6 dB"}) {
        label.setText(QString::fromLatin1(text));
        EXPECT_EQ(label.size(), size) << text;
        EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(label.text())) << text;
    }
    label.setStyleSheet(QStringLiteral("font-size: 40px;"));
    label.ensurePolished();
    EXPECT_GT(label.width(), size.width());
    EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("-60 dB")));
}

// A repaint of the meter or its dB text paints them alone, also under the window's style sheet that makes every
// widget's background transparent (its polish clears the opaque flag of whatever it reaches).
TEST(VUMeter, RepaintsUnderAStyleSheetLeaveTheWidgetsBehindUntouched) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { background: transparent; color: white; }"));
    auto* card = new QFrame(&window);
    card->setObjectName(QStringLiteral("card"));
    card->setGeometry(0, 0, 300, 60);
    auto* meter = new VUMeterWidget(card);
    meter->setGeometry(10, 10, 200, 16);
    auto* db = new DbLabel(QStringLiteral("-- dB"), QColor(Qt::black), card);
    db->move(220, 10);
    window.resize(300, 60);
    window.show();
    QApplication::processEvents();
    // A style sheet set later polishes them again.
    card->setStyleSheet(QStringLiteral("QFrame#card { background: #202030; border-radius: 8px; }"));
    QApplication::processEvents();

    PaintCount behind;
    window.installEventFilter(&behind);
    card->installEventFilter(&behind);
    for (QWidget* w : std::initializer_list<QWidget*>{meter, db}) {
        w->repaint();
        EXPECT_EQ(behind.paints, 0) << w->metaObject()->className();
    }
}

// ---------------------------------------------------------------- list rows

namespace {

QImage render_row(QListWidget& list, QListWidgetItem* item) {
    QImage img(list.viewport()->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualItemRect(item);
    option.font = list.font();
    list.itemDelegate()->paint(&p, option, list.model()->index(list.row(item), 0));
    return img;
}

}  // namespace

// A leading pictograph is drawn from a picture made once per pictograph and font; the rest is drawn as text.
TEST(RightTextDelegate, LeadingPictographIsDrawnFromOnePicture) {
    QListWidget list;
    list.resize(300, 100);
    auto* delegate = new RightTextDelegate(QColor(), &list);
    list.setItemDelegate(delegate);
    for (const char* text : {"🔊 N1ABC  →  TG 262", "🔊 N2ABC  →  TG 91", "N3ABC  TG 1", "🔊", "x🔊 y"})
        list.addItem(QString::fromUtf8(text));
    const QImage first = render_row(list, list.item(0));
    render_row(list, list.item(0));
    render_row(list, list.item(1));
    EXPECT_EQ(delegate->cached_pictographs(), 1);
    for (int row : {2, 3, 4}) render_row(list, list.item(row));  // no "pictograph, space, text" at the start
    EXPECT_EQ(delegate->cached_pictographs(), 1);
    // The text after the pictograph is drawn: the row differs from one that shows the pictograph alone.
    list.item(3)->setText(QString::fromUtf8("🔊 "));
    EXPECT_NE(render_row(list, list.item(3)), first);
}

TEST(RightTextDelegate, RowWithoutRightTextIsTheDefaultRow) {
    QListWidget plain, with_delegate;
    for (QListWidget* l : {&plain, &with_delegate}) {
        l->resize(300, 100);
        l->addItem(QStringLiteral("N0CALL  TG 262"));
    }
    with_delegate.setItemDelegate(new RightTextDelegate(QColor(), &with_delegate));
    EXPECT_EQ(render_row(plain, plain.item(0)), render_row(with_delegate, with_delegate.item(0)));

    with_delegate.item(0)->setData(RightTextDelegate::ROLE_RIGHT_TEXT, QStringLiteral("0:42"));
    const QImage with_text = render_row(with_delegate, with_delegate.item(0));
    EXPECT_NE(render_row(plain, plain.item(0)), with_text);
    // The second text sits at the right end, 8 pixels in, in the dim colour.
    const QRect row = with_delegate.visualItemRect(with_delegate.item(0));
    // The default dim colour (#666680) is bluish grey: glyph pixels there have more blue than red.
    bool dim_near_right = false;
    for (int x = row.right() - 60; x < row.right() - 8; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor px = with_text.pixelColor(x, y);
            if (px != QColor(Qt::black) && px.blue() > px.red()) dim_near_right = true;
        }
    EXPECT_TRUE(dim_near_right);
    for (int x = row.right() - 7; x <= row.right(); ++x)
        for (int y = row.top(); y <= row.bottom(); ++y) ASSERT_EQ(with_text.pixelColor(x, y), QColor(Qt::black));
}

// ---------------------------------------------------------------- equaliser dialog

namespace {

std::vector<std::string> label_texts(const EQDialog& d) {
    std::vector<std::string> out;
    for (QLabel* l : d.labels) out.push_back(l->text().toStdString());
    return out;
}

}  // namespace

TEST(EQDialog, OpensWithTheEqualiserStateWithoutWritingIt) {
    Equalizer eq;
    eq.set_enabled(true);
    eq.set_gains({3.7, -2, 0, 12, -12});
    EQDialog dialog(nullptr, &eq, "TX Equalizer");
    EXPECT_EQ(dialog.windowTitle(), "🎚️ TX Equalizer");
    EXPECT_TRUE(dialog.chk_enable->isChecked());
    EXPECT_EQ(label_texts(dialog), (std::vector<std::string>{"+3", "-2", "0", "+12", "-12"}));
    EXPECT_DOUBLE_EQ(eq.get_gains()[0], 3.7);  // opening did not round the equaliser's own value
}

TEST(EQDialog, PresetsAndSlidersApplyAtOnce) {
    Equalizer eq;
    EQDialog dialog(nullptr, &eq, "RX Equalizer");
    dialog.chk_enable->setChecked(true);
    EXPECT_TRUE(eq.enabled());
    dialog.apply_preset(2);  // "Bass ↓"
    EXPECT_EQ(label_texts(dialog), (std::vector<std::string>{"-6", "-3", "0", "+2", "+1"}));
    EXPECT_EQ(eq.get_gains(), (std::array<double, 5>{-6, -3, 0, 2, 1}));
    dialog.preset_buttons[3]->click();  // brilliance
    EXPECT_EQ(eq.get_gains(), (std::array<double, 5>{-2, 0, 2, 4, 5}));
    dialog.sliders[4]->setValue(-9);
    EXPECT_DOUBLE_EQ(eq.get_gains()[4], -9);
    EXPECT_EQ(dialog.get_settings(), Json::parse(R"({"enabled": true, "gains": [-2, 0, 2, 4, -9]})"));
    dialog.chk_enable->setChecked(false);
    EXPECT_FALSE(eq.enabled());
}

TEST(EQDialog, SetSettingsTakesWhatIsUsable) {
    struct Case {
        const char* stored;
        bool enabled;
        std::array<double, 5> gains;
    };
    const Case cases[] = {
        {R"({"enabled": true, "gains": [1, 2, 3, 4, 5, 6, 7]})", true, {1, 2, 3, 4, 5}},
        {R"({"enabled": true})", true, {0, 0, 0, 0, 0}},
        {R"({"gains": [2.9, -2.9]})", false, {2, -2, 0, 0, 0}},
        {R"({"enabled": "yes", "gains": ["a", 40, -40, null, 1]})", false, {0, 12, -12, 0, 1}},
        {R"([1, 2])", false, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Equalizer eq;
        eq.set_gains({5, 5, 5, 5, 5});
        EQDialog dialog(nullptr, &eq, "TX Equalizer");
        dialog.set_settings(Json::parse(c.stored));
        EXPECT_EQ(eq.enabled(), c.enabled) << c.stored;
        EXPECT_EQ(eq.get_gains(), c.gains) << c.stored;
        EXPECT_EQ(dialog.chk_enable->isChecked(), c.enabled) << c.stored;
    }
}

// ---------------------------------------------------------------- log

TEST(LogLine, IconColourAndCleanText) {
    const QTime t(9, 5, 7);
    struct Case {
        const char* text;
        const char* level;
        const char* line;
        const char* colour;
    };
    const Case cases[] = {
        {"✅ Verbunden mit host:5300", "ok", "09:05:07 ✓ Verbunden mit host:5300", "#2ecc71"},
        {"❌ Login fehlgeschlagen", "err", "09:05:07 ✗ Login fehlgeschlagen", "#e74c3c"},
        {"⚠️ Kein Mikrofon", "warn", "09:05:07 ! Kein Mikrofon", "#f39c12"},
        {"🔊 Audio RX gestartet", "info", "09:05:07 · Audio RX gestartet", "#3498db"},
        {"📡 👥 📊 🔔 mixed 🎛 📍 📋 🔇 🔧 🎤", "debug", "09:05:07 · mixed", "#888888"},
        {"✅", "ok", "09:05:07 ✓ ", "#2ecc71"},  // only symbols: still a line with time and icon
        {"TG 262 ✨", "info", "09:05:07 · TG 262 ✨", "#3498db"},
    };
    for (const Case& c : cases) {
        const auto line = format_log_line(QString::fromUtf8(c.text), c.level, t);
        ASSERT_TRUE(line) << c.text;
        EXPECT_EQ(line->text.toStdString(), c.line);
        EXPECT_EQ(line->colour, QColor(c.colour)) << c.text;
    }
    for (const char* blank : {"", "   ", "\t\n"}) EXPECT_FALSE(format_log_line(blank, "info", t)) << blank;
}

TEST(LogPanel, NewestOnTopAtMostFiftyLines) {
    QWidget host;
    LogPanel panel(&host);
    int second = 0;
    panel.set_clock([&] { return QTime(10, 0, 0).addSecs(second); });
    panel.add("   ", "info");
    EXPECT_EQ(panel.log_list->count(), 0);
    for (second = 0; second < 51; ++second) panel.add(QStringLiteral("line %1").arg(second), "info");
    ASSERT_EQ(panel.log_list->count(), LogPanel::MAX_LINES);
    EXPECT_EQ(panel.log_list->item(0)->text(), "10:00:50 · line 50");
    EXPECT_EQ(panel.log_list->item(49)->text(), "10:00:01 · line 1");  // the oldest one went
    EXPECT_EQ(panel.log_list->item(0)->foreground().color(), QColor("#3498db"));
}

// ---------------------------------------------------------------- font scale

TEST(FontScale, SizesFollowTheScaleWithMinimums) {
    struct Case {
        int scale;
        double factor;
        int app_pt, call_pt, talker_pt, tg_badge_pt, ptt_pt, settings_px, db_px, log_px, list_px;
    };
    const Case cases[] = {
        {100, 1.0, 12, 16, 48, 9, 18, 18, 11, 11, 13},
        {250, 1.0, 12, 16, 48, 9, 18, 18, 11, 11, 13},  // out of range counts as 100
        {49, 1.0, 12, 16, 48, 9, 18, 18, 11, 11, 13},
        {60, 0.6, 8, 10, 28, 7, 12, 14, 9, 9, 10},  // talker max(24, 28)
        {50, 0.5, 8, 10, 24, 7, 12, 14, 9, 9, 10},
        {150, 1.5, 18, 24, 72, 13, 27, 27, 16, 16, 19},
        {200, 2.0, 24, 32, 96, 18, 36, 36, 22, 22, 26},
    };
    for (const Case& c : cases) {
        const FontSizes f = font_sizes(c.scale);
        EXPECT_DOUBLE_EQ(f.factor, c.factor) << c.scale;
        EXPECT_EQ(f.app_pt, c.app_pt) << c.scale;
        EXPECT_EQ(f.call_pt, c.call_pt) << c.scale;
        EXPECT_EQ(f.talker_pt, c.talker_pt) << c.scale;
        EXPECT_EQ(f.tg_badge_pt, c.tg_badge_pt) << c.scale;
        EXPECT_EQ(f.ptt_pt, c.ptt_pt) << c.scale;
        EXPECT_EQ(f.settings_px, c.settings_px) << c.scale;
        EXPECT_EQ(f.db_px, c.db_px) << c.scale;
        EXPECT_EQ(f.log_px, c.log_px) << c.scale;
        EXPECT_EQ(f.list_px, c.list_px) << c.scale;
    }
    EXPECT_EQ(initial_app_font_pt(60), 8);
    EXPECT_EQ(initial_app_font_pt(150), 19);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

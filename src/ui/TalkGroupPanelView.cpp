/*
 * Creates the display, monitor and entry cards and keeps their labels styled. Each label setter
 * stores its colours, then writes the text, the accessible value and a style sheet sized by the
 * current factor. Because the colours are remembered, apply_font_scale can run the same setters
 * again with the present text and change only the size. The builders mostly store the starting
 * colours without applying them, so those labels get their sheets from the first restyle or setter
 * call. The build functions must run before any setter, since the setters use the label pointers
 * unchecked.
 */
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Constants.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "reflector/ReflectorClient.h"
#include "ui/AccessibleTexts.h"
#include "ui/TalkGroupPanel.h"

// The panel's widgets and the style sheets that carry colours and font sizes.
namespace orvenda {

namespace {
// Placeholder for an unknown value. _set_talker also compares with it to tell that nobody is
// shown, so both uses must share this constant.
const QString DASHES = QStringLiteral("---");
}  // namespace

// ---------------------------------------------------------------- build

void TalkGroupPanel::_build_display_card() {
    // The card's parent is the window and not the panel, so the window deletes it; the panel only
    // keeps the pointer.
    display_card = new QFrame(window_);
    display_card->setObjectName(QStringLiteral("display_card"));
    display_card->setMinimumSize(350, 180);
    display_card->setStyleSheet(
        QStringLiteral("QFrame#display_card { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                       "stop:1 %2); border: 2px solid %3; border-radius: 16px; }")
            .arg(color("bg_card"), color("bg_dark"), color("border")));
    auto* v = new QVBoxLayout(display_card);

    lbl_tg_info = new QLabel(::tr("main.standby"), display_card);
    lbl_tg_info->setObjectName(QStringLiteral("lbl_tg_info"));
    lbl_tg_info->setAlignment(Qt::AlignCenter);
    lbl_tg_info->setCursor(Qt::PointingHandCursor);
    lbl_tg_info->setToolTip(::tr("main.click_listeners"));
    // A QLabel has no clicked signal, so the panel watches the label's events itself.
    lbl_tg_info->installEventFilter(this);
    set_accessible(lbl_tg_info, "tg_info");
    // Only remembered here; _restyle_fixed turns it into a style sheet.
    info_color_ = color("text_dim");

    lbl_talker = new QLabel(DASHES, display_card);
    lbl_talker->setObjectName(QStringLiteral("lbl_talker"));
    lbl_talker->setAlignment(Qt::AlignCenter);
    lbl_talker->setMinimumSize(300, 65);
    lbl_talker->setCursor(Qt::PointingHandCursor);
    lbl_talker->installEventFilter(this);
    set_accessible(lbl_talker, "talker");

    lbl_talker_name = new QLabel(QString(), display_card);
    lbl_talker_name->setObjectName(QStringLiteral("lbl_talker_name"));
    lbl_talker_name->setAlignment(Qt::AlignCenter);
    set_accessible(lbl_talker_name, "talker_name");

    lbl_location = new QLabel(DASHES, display_card);
    lbl_location->setObjectName(QStringLiteral("lbl_location"));
    set_accessible(lbl_location, "location");
    lbl_distance = new QLabel(DASHES, display_card);
    lbl_distance->setObjectName(QStringLiteral("lbl_distance"));
    set_accessible(lbl_distance, "distance");
    location_color_ = distance_color_ = color("text_dim");

    v->addWidget(lbl_tg_info);
    v->addWidget(lbl_talker);
    v->addWidget(lbl_talker_name);
    auto* row = new QHBoxLayout();
    // Stretches on both sides keep the two labels together in the middle, however long their texts
    // are.
    row->addStretch();
    row->addWidget(lbl_location);
    row->addWidget(lbl_distance);
    row->addStretch();
    v->addLayout(row);
    // Must come last, as it writes to both the talker and the name label. It also gives them their
    // first style sheets, with the dashes and an empty name.
    _set_talker(QString(), color("text_dim"));
}

void TalkGroupPanel::_build_monitor_card() {
    monitor_card = new QFrame(window_);
    monitor_card->setObjectName(QStringLiteral("monitor_card"));
    monitor_card->setStyleSheet(
        QStringLiteral("QFrame#monitor_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(color("bg_card"), color("border")));
    auto* v = new QVBoxLayout(monitor_card);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(::tr("main.monitor_tgs"), monitor_card);
    header->addWidget(title);
    header->addStretch();
    lbl_tg = new QLabel(QStringLiteral("Scan"), monitor_card);
    lbl_tg->setObjectName(QStringLiteral("lbl_tg"));
    set_accessible(lbl_tg, "tg_badge");
    // The starting badge colours are stored for the first restyle, which passes them to
    // _set_tg_badge.
    tg_badge_bg_ = color("green");
    tg_badge_fg_ = QStringLiteral("#1a1a2a");
    header->addWidget(lbl_tg);
    v->addLayout(header);
    // Only the empty grid is created here; no button is added to it yet.
    tg_grid = new QGridLayout();
    tg_grid->setSpacing(5);
    v->addLayout(tg_grid);
}

void TalkGroupPanel::_build_entry_card() {
    tg_entry_card = new QFrame(window_);
    tg_entry_card->setObjectName(QStringLiteral("tg_entry_card"));
    tg_entry_card->setStyleSheet(
        QStringLiteral("QFrame#tg_entry_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(color("bg_card"), color("border")));
    auto* h = new QHBoxLayout(tg_entry_card);

    e_tg = new QLineEdit(tg_entry_card);
    e_tg->setObjectName(QStringLiteral("e_tg"));
    e_tg->setPlaceholderText(::tr("main.tg_input_placeholder"));
    e_tg->setMinimumWidth(120);
    set_accessible(e_tg, "e_tg");
    // Enter in the field and the select button lead to the same slot, so both ways of choosing a
    // group behave alike.
    connect(e_tg, &QLineEdit::returnPressed, this, &TalkGroupPanel::_on_select);

    btn_select = new QPushButton(::tr("main.select"), tg_entry_card);
    btn_select->setObjectName(QStringLiteral("btn_select"));
    set_accessible(btn_select, "select");
    connect(btn_select, &QPushButton::clicked, this, &TalkGroupPanel::_on_select);

    btn_scan = new QPushButton(::tr("main.scan"), tg_entry_card);
    btn_scan->setObjectName(QStringLiteral("btn_scan"));
    set_accessible(btn_scan, "scan");
    connect(btn_scan, &QPushButton::clicked, this, &TalkGroupPanel::_on_scan);

    btn_hold = new QPushButton(tg_entry_card);
    btn_hold->setObjectName(QStringLiteral("btn_hold"));
    btn_hold->setToolTip(::tr("main.tg_hold"));
    btn_hold->setAccessibleName(accessible_text("hold"));
    btn_hold->setAccessibleDescription(::tr("main.tg_hold"));
    connect(btn_hold, &QPushButton::clicked, this, &TalkGroupPanel::_on_hold);

    btn_qsy = new QPushButton(QStringLiteral("📡 ") + ::tr("qsy.button"), tg_entry_card);
    btn_qsy->setObjectName(QStringLiteral("btn_qsy"));
    btn_qsy->setToolTip(::tr("qsy.tooltip"));
    btn_qsy->setAccessibleName(accessible_text("qsy"));
    btn_qsy->setAccessibleDescription(::tr("qsy.tooltip"));
    connect(btn_qsy, &QPushButton::clicked, this, &TalkGroupPanel::open_qsy_dialog);

    // Tab reaches these buttons but a click does not move the focus, so the keyboard stays with
    // the widget that had it.
    for (QPushButton* b : {btn_select, btn_scan, btn_hold, btn_qsy}) b->setFocusPolicy(Qt::TabFocus);
    h->addWidget(e_tg);
    h->addWidget(btn_select);
    h->addWidget(btn_scan);
    h->addWidget(btn_hold);
    h->addWidget(btn_qsy);
    h->addStretch();
}

// Style sheets that carry sizes; rebuilt on every font-scale change.
void TalkGroupPanel::_restyle_fixed() {
    lbl_talker_name->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                       .arg(talker_color_.isEmpty() ? color("text_dim") : talker_color_)
                                       .arg(scaled_size(18, 12, factor_)));
    // Each setter gets back what it stored or shows now, so text and colours stay the same and
    // only the size is worked out anew. A new setting that affects a style has to be remembered in
    // a member too, or it is lost at the next font change.
    _set_info(lbl_tg_info->text(), info_color_);
    _set_tg_badge(lbl_tg->text(), tg_badge_bg_, tg_badge_fg_);
    _set_location_text(lbl_location->text(), location_color_);
    _set_distance_text(lbl_distance->text(), distance_color_, distance_bold_);
    e_tg->setStyleSheet(
        QStringLiteral("QLineEdit { font-size: %1px; padding: 4px 8px; }").arg(scaled_size(13, 10, factor_)));
    btn_scan->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                           "font-size: %2px; border-radius: 4px; padding: 4px 8px; } "
                                           "QPushButton:hover { background: %3; }")
                                .arg(color("orange"))
                                .arg(scaled_size(13, 10, factor_))
                                .arg(font_scaled_ ? QStringLiteral("#e6a800") : QStringLiteral("#e67e22")));
    // accent_cyan at alpha 0x60 for the frame
    QString cyan60 = color("accent_cyan");
    // Qt reads an eight-digit colour as #AARRGGBB, so the alpha goes directly after the "#":
    // "#112233" would become "#60112233", about 38 percent opaque. This needs a palette entry in
    // six-digit form.
    cyan60.insert(1, QStringLiteral("60"));
    btn_qsy->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 4px; "
                                          "padding: 4px 8px; }")
                               .arg(color("accent_cyan"), cyan60));
}

void TalkGroupPanel::apply_font_scale(double factor) {
    // A factor of zero or below counts as 1.0. It has to be stored before the calls below, which
    // read factor_ and take no size as an argument.
    factor_ = factor > 0 ? factor : 1.0;
    font_scaled_ = true;
    _restyle_fixed();
    // Called separately because the talker size depends on the length of the text as well as on
    // the factor. It also looks up and styles the name again.
    _set_talker(talker_text(), talker_color_);
    _update_hold_button();
    // The roaming state is fetched once, so the group and the idle flag belong to the same
    // reading. Without a client the buttons are styled as idle with group 0.
    if (ctx_.client) {
        const auto r = ctx_.client->roaming();
        _restyle_tg_buttons(static_cast<int>(r.current_tg), r.is_idle);
    } else {
        _restyle_tg_buttons(0, true);
    }
}

// ---------------------------------------------------------------- labels

void TalkGroupPanel::_set_info(const QString& text, const QString& color) {
    // Stored so that a later font change can repeat the call with the same colour. In that case
    // the argument is this very member, and the assignment changes nothing.
    info_color_ = color;
    lbl_tg_info->setText(text);
    set_accessible_value(lbl_tg_info, "tg_info", text);
    lbl_tg_info->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                   .arg(color)
                                   .arg(scaled_size(18, 12, factor_)));
}

void TalkGroupPanel::_set_tg_badge(const QString& text, const QString& bg, const QString& fg) {
    tg_badge_bg_ = bg;
    tg_badge_fg_ = fg;
    lbl_tg->setText(text);
    // The accessible value is set along with the visible text; writing to the label directly would
    // leave screen readers with the old one.
    set_accessible_value(lbl_tg, "tg_badge", text);
    lbl_tg->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; font-size: %3pt; "
                       "font-weight: bold;")
            .arg(bg, fg)
            .arg(scaled_size(9, 7, factor_)));
}

void TalkGroupPanel::_set_location_text(const QString& text, const QString& color) {
    location_color_ = color;
    lbl_location->setText(text);
    set_accessible_value(lbl_location, "location", text);
    lbl_location->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(color).arg(scaled_size(14, 10, factor_)));
}

void TalkGroupPanel::_set_distance_text(const QString& text, const QString& color, bool bold) {
    distance_color_ = color;
    // The weight is remembered as well as the colour, otherwise a font change would turn a bold
    // distance back to normal.
    distance_bold_ = bold;
    lbl_distance->setText(text);
    set_accessible_value(lbl_distance, "distance", text);
    lbl_distance->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                                    .arg(color)
                                    .arg(scaled_size(14, 10, factor_))
                                    .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
}

void TalkGroupPanel::_dim_location() {
    // Keeps the last place and distance readable and only greys them out, dropping the bold
    // weight.
    _set_location_text(lbl_location->text(), color("text_dim"));
    _set_distance_text(lbl_distance->text(), color("text_dim"), false);
}

void TalkGroupPanel::_set_ptt_look(PttLook look) {
    // While ptt_active is set the request is dropped and not kept for later, so a reception cannot
    // paint over the button during transmission. The look has to be set again once the flag is
    // cleared. A missing state counts as not transmitting.
    if (!btn_ptt || (ctx_.state && ctx_.state->ptt_active)) return;
    btn_ptt->setStyleSheet(ptt_button_style(look));
}

// ---------------------------------------------------------------- talker display

void TalkGroupPanel::_set_talker(const QString& call, const QString& color) {
    const QString shown = call.isEmpty() ? DASHES : call;
    // The parameter hides the palette function of the same name, hence the qualified call. An
    // empty colour becomes the dim one, so talker_color_ is never empty after this.
    talker_color_ = color.isEmpty() ? orvenda::color("text_dim") : color;
    // The size follows the text shown, so the dashes count as three characters and get 48. Nine
    // characters give 36, which becomes 54 at factor 1.5; the minimum is half the base, here 18.
    const int base_px = talker_font_px(shown.size());
    const int px = scaled_size(base_px, base_px / 2, factor_);
    lbl_talker->setText(shown);
    set_accessible_value(lbl_talker, "talker", shown);
    lbl_talker->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2px; font-weight: bold;")
                                  .arg(talker_color_)
                                  .arg(px));
    // The placeholder is not a callsign, so no lookup is made and the name of the previous talker
    // is cleared.
    const QString name = (shown == DASHES) ? QString() : get_call_name(shown);
    lbl_talker_name->setText(name);
    set_accessible_value(lbl_talker_name, "talker_name", name);
    // The same sheet as in _restyle_fixed; change both together, or the name will look different
    // after a font change.
    lbl_talker_name->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                       .arg(talker_color_)
                                       .arg(scaled_size(18, 12, factor_)));
}

}  // namespace orvenda

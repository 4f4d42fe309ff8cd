/*
 * Builds the panel's three cards and writes the texts and style sheets of their labels. The build
 * methods create the widgets and give the stored texts and colours their starting values. The
 * label setters store the whole text and its colour, then write the label, its accessible value
 * and a style sheet sized by factor_. apply_font_scale relies on that store: it changes factor_
 * and runs the setters again with what they kept, so a text written straight to a label would be
 * lost at the next scaling. The cards must exist before a setter or a scaling runs.
 */
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/FitLabel.h"
#include "gui/OutsideText.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "station/Station.h"

// The panel's widgets and the style sheets that carry colours and font sizes.
namespace orvenda {

namespace {
// Compared as well as shown: show_talker and show_transmission_end treat a callsign equal to it
// like an empty one.
const QString DASHES = QStringLiteral("---");
const QSize DISPLAY_MIN{350, 180};
const QSize TALKER_MIN{300, 65};  // holds the longest callsign the length rule sizes, at every scale
constexpr int E_TG_MIN_WIDTH = 120;
const QMargins CARD_MARGINS{12, 8, 12, 8};  // as the header and meter cards
}  // namespace

// ---------------------------------------------------------------- build

void TalkGroupPanel::_build_display_card() {
    display_card = new QFrame(window_);
    // The name ties the gradient and border to this frame alone. A plain QFrame rule would also
    // reach the labels inside, because QLabel is a QFrame.
    display_card->setObjectName(QStringLiteral("display_card"));
    display_card->setStyleSheet(
        QStringLiteral("QFrame#display_card { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                       "stop:1 %2); border: 2px solid %3; border-radius: 16px; }")
            .arg(color("bg_card"), color("bg_dark"), color("border")));
    // The card is at least 350 × 180 and at least what its texts need at the current scale.
    auto* floor = new QHBoxLayout(display_card);
    floor->setContentsMargins(CARD_MARGINS);
    // A strut sets a least size across the direction of its layout: the height in this horizontal
    // one, the width in the vertical one below. A minimum size set on the card itself would take
    // the place of the layout's own, and larger texts could then be squeezed.
    floor->addStrut(DISPLAY_MIN.height());
    auto* v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The outer margins come off here because the outer layout adds them around this one: 350 - 12
    // - 12 leaves 326.
    v->addStrut(DISPLAY_MIN.width() - floor->contentsMargins().left() - floor->contentsMargins().right());
    floor->addLayout(v);

    auto* tg_info = new FitLabel(::tr("main.standby"), display_card);
    tg_info->set_min_sample(QStringLiteral("TG 99999999"));  // the number whole, a long name shortened
    lbl_tg_info = tg_info;
    lbl_tg_info->setObjectName(QStringLiteral("lbl_tg_info"));
    lbl_tg_info->setAlignment(Qt::AlignCenter);
    lbl_tg_info->setCursor(Qt::PointingHandCursor);
    lbl_tg_info->setToolTip(::tr("main.click_listeners"));
    // A QLabel has no clicked signal, so its mouse events reach the panel through the event
    // filter; lbl_talker is wired the same way.
    lbl_tg_info->installEventFilter(this);
    set_accessible(lbl_tg_info, "tg_info");
    // _restyle_fixed hands these two back to show_info. Left unset, they would make the first
    // scaling replace the standby text with an empty one.
    info_color_ = color("text_dim");
    info_text_ = lbl_tg_info->text();

    lbl_talker = new FitLabel(DASHES, display_card);
    lbl_talker->setObjectName(QStringLiteral("lbl_talker"));
    lbl_talker->setAlignment(Qt::AlignCenter);
    lbl_talker->setCursor(Qt::PointingHandCursor);
    lbl_talker->installEventFilter(this);
    set_accessible(lbl_talker, "talker");

    auto* name = new FitLabel(QString(), display_card);
    name->set_min_sample(QString(8, QLatin1Char('D')));
    lbl_talker_name = name;
    lbl_talker_name->setObjectName(QStringLiteral("lbl_talker_name"));
    lbl_talker_name->setAlignment(Qt::AlignCenter);
    set_accessible(lbl_talker_name, "talker_name");

    auto* location = new FitLabel(DASHES, display_card);
    location->set_min_sample(QStringLiteral("📍 ") + QString(10, QLatin1Char('D')));
    lbl_location = location;
    lbl_location->setObjectName(QStringLiteral("lbl_location"));
    set_accessible(lbl_location, "location");
    lbl_distance = new QLabel(DASHES, display_card);
    lbl_distance->setObjectName(QStringLiteral("lbl_distance"));
    set_accessible(lbl_distance, "distance");
    location_color_ = distance_color_ = color("text_dim");
    location_text_ = distance_text_ = talker_call_ = DASHES;

    v->addWidget(lbl_tg_info);
    v->addWidget(lbl_talker);
    v->addWidget(lbl_talker_name);
    // The stretches on both sides keep location and distance together in the middle, whatever
    // their widths.
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(lbl_location);
    row->addWidget(lbl_distance);
    row->addStretch();
    v->addLayout(row);
    // set_floor belongs to FitLabel while the member is a QLabel pointer. The cast holds only
    // because lbl_talker was created as a FitLabel above; apply_font_scale depends on that too.
    static_cast<FitLabel*>(lbl_talker)->set_floor(TALKER_MIN);
    // Must follow the creation of lbl_talker and lbl_talker_name, since it writes both. The empty
    // callsign gives the dashes without a name lookup, and the call sets talker_color_, which
    // _restyle_fixed reads.
    show_talker(QString(), color("text_dim"));
}

// Leaves tg_grid empty: the buttons follow the monitor list in the settings, and update_tg_buttons
// can make them anew without touching the card.
void TalkGroupPanel::_build_monitor_card() {
    monitor_card = new QFrame(window_);
    monitor_card->setObjectName(QStringLiteral("monitor_card"));
    monitor_card->setStyleSheet(
        QStringLiteral("QFrame#monitor_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(color("bg_card"), color("border")));
    auto* v = new QVBoxLayout(monitor_card);
    v->setContentsMargins(CARD_MARGINS);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(::tr("main.monitor_tgs"), monitor_card);
    header->addWidget(title);
    header->addStretch();
    // Before the first connection there is neither scan nor a talk group: the badge shows the offline look.
    lbl_tg = new QLabel(DASHES, monitor_card);
    lbl_tg->setObjectName(QStringLiteral("lbl_tg"));
    set_accessible(lbl_tg, "tg_badge");
    // Text and both colours are kept so that a scaling before the first connection repeats the
    // offline look.
    tg_badge_text_ = lbl_tg->text();
    tg_badge_bg_ = color("bg_dark");
    tg_badge_fg_ = color("text_dim");
    header->addWidget(lbl_tg);
    v->addLayout(header);
    tg_grid = new QGridLayout();
    tg_grid->setSpacing(5);
    v->addLayout(tg_grid);
}

// Return in the field and the select button end in the same handler, so both ways of choosing a
// talk group behave alike. The sizes of the field and the scan button are not set here but in
// _restyle_fixed.
void TalkGroupPanel::_build_entry_card() {
    tg_entry_card = new QFrame(window_);
    tg_entry_card->setObjectName(QStringLiteral("tg_entry_card"));
    tg_entry_card->setStyleSheet(
        QStringLiteral("QFrame#tg_entry_card { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(color("bg_card"), color("border")));
    auto* h = new QHBoxLayout(tg_entry_card);
    h->setContentsMargins(CARD_MARGINS);

    e_tg = new QLineEdit(tg_entry_card);
    e_tg->setObjectName(QStringLiteral("e_tg"));
    e_tg->setPlaceholderText(::tr("main.tg_input_placeholder"));
    set_accessible(e_tg, "e_tg");
    connect(e_tg, &QLineEdit::returnPressed, this, &TalkGroupPanel::_on_select);

    btn_select = new QPushButton(::tr("main.select"), tg_entry_card);
    btn_select->setObjectName(QStringLiteral("btn_select"));
    set_accessible(btn_select, "select");
    connect(btn_select, &QPushButton::clicked, this, &TalkGroupPanel::_on_select);

    btn_scan = new QPushButton(::tr("main.scan"), tg_entry_card);
    btn_scan->setObjectName(QStringLiteral("btn_scan"));
    set_accessible(btn_scan, "scan");
    connect(btn_scan, &QPushButton::clicked, this, &TalkGroupPanel::_on_scan);

    // Created without a text, so a screen reader would have nothing to say for it: name and
    // description are set explicitly below.
    btn_hold = new QPushButton(tg_entry_card);
    btn_hold->setObjectName(QStringLiteral("btn_hold"));
    btn_hold->setToolTip(::tr("main.tg_hold"));
    btn_hold->setAccessibleName(accessible_text("hold"));
    btn_hold->setAccessibleDescription(::tr("main.tg_hold"));
    connect(btn_hold, &QPushButton::clicked, this, &TalkGroupPanel::_on_hold);

    btn_qsy = new QPushButton(QStringLiteral("📡 ") + ::tr("qsy.button"), tg_entry_card);
    btn_qsy->setObjectName(QStringLiteral("btn_qsy"));
    btn_qsy->setToolTip(::tr("qsy.tooltip"));
    // Without a name of its own the button would be read out by its text, pictogram included.
    btn_qsy->setAccessibleName(accessible_text("qsy"));
    btn_qsy->setAccessibleDescription(::tr("qsy.tooltip"));
    connect(btn_qsy, &QPushButton::clicked, this, &TalkGroupPanel::open_qsy_dialog);

    // Reached by Tab but not focused by a mouse click, so a click leaves the keyboard focus where
    // it was, for example in the entry field.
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
    // The same rule as in show_talker, which fills talker_color_; the dim colour stands in while
    // that is empty.
    lbl_talker_name->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                       .arg(talker_color_.isEmpty() ? color("text_dim") : talker_color_)
                                       .arg(scaled_size(18, 12, factor_)));
    // These setters get their own stored values back, so only the size changes. The arguments
    // refer to the very members the setters assign, which is harmless for a QString.
    show_info(info_text_, info_color_);
    _set_tg_badge(tg_badge_text_, tg_badge_bg_, tg_badge_fg_);
    _set_location_text(location_text_, location_color_);
    _set_distance_text(distance_text_, distance_color_, distance_bold_);
    // A frame and a dark field, so the entry does not read as a label.
    e_tg->setStyleSheet(QStringLiteral("QLineEdit { font-size: %1px; padding: 4px 8px; background: %2; border: 1px "
                                       "solid %3; border-radius: 4px; }")
                            .arg(scaled_size(13, 10, factor_))
                            .arg(color("bg_dark"), color("border")) +
                        focus_frame("QLineEdit"));
    // Its placeholder whole: the field is never narrower than the hint it gives.
    e_tg->ensurePolished();
    // The style sheet's font counts only once the field is polished, hence the call before
    // measuring. 26 pixels are added to the hint's width, 16 of them for the side padding set
    // above: a hint of 90 pixels needs 116 and gets the minimum of 120, one of 150 gets 176.
    e_tg->setMinimumWidth(
        std::max(E_TG_MIN_WIDTH, e_tg->fontMetrics().horizontalAdvance(e_tg->placeholderText()) + 2 * 8 + 2 * 2 + 6));
    btn_scan->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                           "font-size: %2px; border-radius: 4px; padding: 4px 8px; } "
                                           "QPushButton:hover { background: %3; }")
                                .arg(color("orange"))
                                .arg(scaled_size(13, 10, factor_))
                                .arg(font_scaled_ ? QStringLiteral("#e6a800") : QStringLiteral("#e67e22")) +
                            focus_frame());
    // accent_cyan at alpha 0x60 for the frame
    QString cyan60 = color("accent_cyan");
    // Qt reads eight digits as #AARRGGBB, so the alpha goes right behind the hash sign: "#12abcd"
    // would become "#6012abcd".
    cyan60.insert(1, QStringLiteral("60"));
    btn_qsy->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 4px; "
                                          "padding: 4px 8px; }")
                               .arg(color("accent_cyan"), cyan60) +
                           focus_frame());
}

// Everything below reads factor_, so it is set first; a factor of zero or less counts as 1.0.
// font_scaled_ must also be set before _restyle_fixed, which picks the scan button's hover shade
// by it.
void TalkGroupPanel::apply_font_scale(double factor) {
    factor_ = factor > 0 ? factor : 1.0;
    font_scaled_ = true;
    static_cast<FitLabel*>(lbl_talker)
        ->set_floor({scaled_size(TALKER_MIN.width(), TALKER_MIN.width(), factor_),
                     scaled_size(TALKER_MIN.height(), TALKER_MIN.height(), factor_)});
    _restyle_fixed();
    // _restyle_fixed leaves lbl_talker out, because its font size also depends on the length of
    // the callsign. show_talker works that size out again, with callsign and colour unchanged.
    show_talker(talker_text(), talker_color_);
    _update_hold_button();
    // Without a station there is no roaming state to ask for, so the buttons get the looks of talk
    // group 0 while idle.
    if (ctx_.station) {
        const auto r = ctx_.station->roaming();
        _restyle_tg_buttons(r.current_tg, r.is_idle);
    } else {
        _restyle_tg_buttons(0, true);
    }
}

// ---------------------------------------------------------------- labels

void TalkGroupPanel::show_info(const QString& text, const QString& color) {
    // The whole text is kept, not the one the label shows: a restyle starts from it again, and
    // whole_info() returns it.
    info_color_ = color;
    info_text_ = text;
    // Talk-group names come from a download or network.json.
    show_outside(lbl_tg_info, text, OUTSIDE_TEXT_MAX);
    set_accessible_value(lbl_tg_info, "tg_info", outside_whole(text));
    lbl_tg_info->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                   .arg(color)
                                   .arg(scaled_size(18, 12, factor_)));
}

void TalkGroupPanel::_set_tg_badge(const QString& text, const QString& bg, const QString& fg) {
    // Both colours are kept together with the text, so a restyle cannot mix the looks of two
    // roaming states.
    tg_badge_bg_ = bg;
    tg_badge_fg_ = fg;
    tg_badge_text_ = text;
    show_outside(lbl_tg, text, NAME_SHOWN_MAX);
    set_accessible_value(lbl_tg, "tg_badge", outside_whole(text));
    lbl_tg->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px; font-size: %3pt; "
                       "font-weight: bold;")
            .arg(bg, fg)
            .arg(scaled_size(9, 7, factor_)));
}

void TalkGroupPanel::_set_location_text(const QString& text, const QString& color) {
    // Colour and text are stored separately, which lets _dim_location change the one and pass the
    // other back.
    location_color_ = color;
    location_text_ = text;
    show_outside(lbl_location, text, NAME_SHOWN_MAX);  // from the live feed's node records
    set_accessible_value(lbl_location, "location", outside_whole(text));
    lbl_location->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(color).arg(scaled_size(14, 10, factor_)));
}

void TalkGroupPanel::_set_distance_text(const QString& text, const QString& color, bool bold) {
    distance_color_ = color;
    distance_text_ = text;
    distance_bold_ = bold;
    show_outside(lbl_distance, text, NAME_SHOWN_MAX);
    set_accessible_value(lbl_distance, "distance", outside_whole(text));
    // Without bold the last argument is an empty string rather than left out, since a leftover %3
    // would end up in the style sheet.
    lbl_distance->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;%3")
                                    .arg(color)
                                    .arg(scaled_size(14, 10, factor_))
                                    .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
}

// Keeps the last location and distance readable but grey, and takes the bold off the distance. The
// next call of the two setters brings the colours back.
void TalkGroupPanel::_dim_location() {
    _set_location_text(location_text_, color("text_dim"));
    _set_distance_text(distance_text_, color("text_dim"), false);
}

void TalkGroupPanel::_set_ptt_look(PttLook look) {
    // btn_ptt is null until the PTT card exists and again once the button is destroyed. While we
    // transmit, a change in what is received must not replace the button's transmitting look.
    if (!btn_ptt || state_.ptt_active) return;
    btn_ptt->setStyleSheet(ptt_button_style(look));
}

// ---------------------------------------------------------------- talker display

void TalkGroupPanel::show_transmitting() {
    show_info(QStringLiteral("TX"), color("red"));
    // An empty own callsign comes out as dashes; otherwise our name is looked up like that of
    // another station.
    show_talker(_own_call(), color("red"));
}

// The station shown stays, only dimmed. The newest heard callsign is used just when the label is
// blank: with "---" shown and "AB1CD" passed, it becomes "AB1CD"; with "---" passed as well, the
// dashes stay.
void TalkGroupPanel::show_transmission_end(const QString& newest_heard) {
    show_info(::tr("main.standby"), color("orange"));
    const QString shown = talker_text();
    if (shown.isEmpty() || shown == DASHES)
        show_talker(newest_heard.isEmpty() || newest_heard == DASHES ? QString() : newest_heard, color("text_dim"));
    else
        show_talker(shown, color("text_dim"));
}

void TalkGroupPanel::show_live_talker(const QString& call) {
    show_talker(call, color("green"));
    show_location(call);
}

// Stores callsign and colour, then fits the font to the length of the callsign. The name label
// below gets the same colour, so the two lines change together; an empty colour means the dim one.
void TalkGroupPanel::show_talker(const QString& call, const QString& color) {
    // The callsign comes from the reflector or the live feed.
    talker_call_ = call.isEmpty() ? DASHES : call;
    // Needed for its length only: the font must suit the shortened callsign that is displayed, not
    // the whole one.
    const QString shown = call.isEmpty() ? DASHES : outside_text(call, CALL_SHOWN_MAX);
    // The parameter hides the function of the same name, so the function is called with its
    // namespace.
    talker_color_ = color.isEmpty() ? orvenda::color("text_dim") : color;
    const int base_px = talker_font_px(shown.size());
    const int px = scaled_size(base_px, base_px / 2, factor_);
    show_outside(lbl_talker, call.isEmpty() ? DASHES : call, CALL_SHOWN_MAX);
    set_accessible_value(lbl_talker, "talker", call.isEmpty() ? DASHES : outside_whole(call));
    lbl_talker->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2px; font-weight: bold;")
                                  .arg(talker_color_)
                                  .arg(px));
    // Looked up by the whole callsign, since a shortened one could miss its entry. For the dashes
    // the name is emptied, which also clears the name of the station before.
    const QString name = call.isEmpty() || call == DASHES ? QString() : get_call_name(call);
    show_outside(lbl_talker_name, name, NAME_SHOWN_MAX);  // from the name directory download
    set_accessible_value(lbl_talker_name, "talker_name", outside_whole(name));
    lbl_talker_name->setStyleSheet(QStringLiteral("color: %1; font-family: Arial; font-size: %2pt; font-weight: bold;")
                                       .arg(talker_color_)
                                       .arg(scaled_size(18, 12, factor_)));
}

}  // namespace orvenda

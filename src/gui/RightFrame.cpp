/*
 * Builds the right-hand column of the window: four panels stacked in a splitter, each with its
 * header and list, the last being the log. The constructor creates all widgets from one copy of
 * the settings, then restores the splitter sizes, names the live server and applies the normal
 * font scale. Later changes come through apply_font_scale, which rebuilds the list style sheets,
 * and set_live_server, which rewrites one header. No list gets a model here.
 */
#include "gui/RightFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/LogPanel.h"
#include "gui/PanelStyles.h"
#include "gui/RightTextDelegate.h"
#include "i18n/Lang.h"
#include "live/LiveNetwork.h"
#include "settings/SettingsStore.h"

namespace orvenda {

namespace {

// A palette colour with an alpha byte, as style sheets take it: #AARRGGBB.
QString with_alpha(const char* key, const char* alpha_hex) {
    // Drops the leading # of the palette colour and puts the alpha in front, so the palette entry
    // has to be in #RRGGBB form: #112233 with alpha 40 becomes #40112233.
    return QStringLiteral("#") + QLatin1String(alpha_hex) + color(key).mid(1);
}

// Returns the panel and hands its layout back through `layout`. The panel owns the layout, so
// callers must not delete it.
QWidget* panel_with(QWidget* parent, QVBoxLayout** layout) {
    auto* w = new QWidget(parent);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(4, 4, 4, 4);
    (*layout)->setSpacing(4);
    return w;
}

QLabel* bold_header(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Arial"), 11);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton* small_button(const QString& text, const QString& tooltip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFixedSize(26, 26);
    b->setToolTip(tooltip);
    // The button's text is just a pictograph, so the tooltip also serves as the name a screen
    // reader gets.
    b->setAccessibleName(tooltip);
    // Reachable with the Tab key, while a mouse click leaves the focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

// `settings` is read without a null check, so it must be valid. Qt's parent ownership frees the
// widgets with the frame.
RightFrame::RightFrame(const SettingsStore* settings, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("right_frame"));
    // The selector names this object because lists and labels are QFrames too; a bare QFrame rule
    // would give them the card background and round corners as well.
    setStyleSheet(QStringLiteral("QFrame#right_frame { background: %1; border-radius: 12px; }").arg(color("bg_card")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    right_splitter = new QSplitter(Qt::Vertical, this);
    right_splitter->setObjectName(QStringLiteral("right_splitter"));
    right_splitter->setHandleWidth(5);
    // Dragging a handle stops at a panel's minimum size instead of folding the panel away.
    right_splitter->setChildrenCollapsible(false);
    right_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; margin: 2px 20px; }"
                                                 "QSplitter::handle:hover { background: %2; }")
                                      .arg(color("border"), color("accent_cyan")));
    outer->addWidget(right_splitter);

    // Live
    QVBoxLayout* live_layout;
    QWidget* live_panel = panel_with(right_splitter, &live_layout);
    auto* live_header = new QHBoxLayout;
    lbl_mqtt_dot = new QLabel(QStringLiteral("●"), live_panel);
    lbl_mqtt_dot->setStyleSheet(QStringLiteral("color: #666;"));
    set_accessible(lbl_mqtt_dot, "live_dot");
    // Created without text; set_live_server fills it at the end of the constructor.
    lbl_live_server = bold_header(QString(), live_panel);
    chk_tg_names = new QCheckBox(QStringLiteral("TG"), live_panel);
    chk_tg_names->setToolTip(::tr("main.show_tg_names"));
    chk_tg_names->setAccessibleName(::tr("main.show_tg_names"));
    // One copy for the whole constructor, so the check boxes, splitter sizes and server name come
    // from the same state of the settings.
    const Settings s = settings->settings();
    chk_tg_names->setChecked(s.talk_groups.show_names.get());
    chk_tg_names->setFocusPolicy(Qt::TabFocus);
    auto* separator = new QLabel(QStringLiteral("│"), live_panel);
    separator->setStyleSheet(QStringLiteral("color: %1;").arg(color("border")));
    set_accessible_role(separator, QAccessible::Separator);
    btn_clear_live = small_button(QStringLiteral("🔄"), ::tr("main.clear_live"), live_panel);
    live_header->addWidget(lbl_mqtt_dot);
    live_header->addWidget(lbl_live_server);
    live_header->addStretch();
    live_header->addWidget(chk_tg_names);
    live_header->addWidget(separator);
    live_header->addWidget(btn_clear_live);
    live_layout->addLayout(live_header);
    live_list = _station_list("live_list", live_panel);
    live_layout->addWidget(live_list);
    // The order of the addWidget calls is the order from top to bottom, and the saved splitter
    // sizes are matched to the panels by that position. Moving a panel would give it another
    // panel's height.
    right_splitter->addWidget(live_panel);

    // Last heard
    QVBoxLayout* lh_layout;
    QWidget* lh_panel = panel_with(right_splitter, &lh_layout);
    lh_title_ = bold_header(QStringLiteral("📜 ") + ::tr("lh.title"), lh_panel);
    lh_layout->addWidget(lh_title_);
    lh_list = _station_list("lh_list", lh_panel);
    lh_layout->addWidget(lh_list);
    right_splitter->addWidget(lh_panel);

    // Buddies
    QVBoxLayout* buddy_layout;
    QWidget* buddy_panel = panel_with(right_splitter, &buddy_layout);
    auto* buddy_header = new QHBoxLayout;
    // The member keeps the label for apply_font_scale; the local name serves the layout code
    // below.
    QLabel* buddy_title = buddy_title_ = bold_header(::tr("main.buddylist"), buddy_panel);
    buddy_title->setStyleSheet(QStringLiteral("color: %1;").arg(color("accent_cyan")));
    chk_buddy_beep = new QCheckBox(QStringLiteral("🔔"), buddy_panel);
    chk_buddy_beep->setToolTip(::tr("buddy.beep_tooltip"));
    chk_buddy_beep->setAccessibleName(::tr("buddy.beep_tooltip"));
    chk_buddy_beep->setChecked(s.buddies.beep);
    chk_buddy_beep->setFocusPolicy(Qt::TabFocus);
    btn_buddy_setup = small_button(QStringLiteral("⚙"), ::tr("buddy.setup_tooltip"), buddy_panel);
    btn_buddy_clear = small_button(QStringLiteral("🗑"), ::tr("buddy.clear_activity"), buddy_panel);
    buddy_header->addWidget(buddy_title);
    buddy_header->addStretch();
    buddy_header->addWidget(chk_buddy_beep);
    buddy_header->addWidget(btn_buddy_setup);
    buddy_header->addWidget(btn_buddy_clear);
    buddy_layout->addLayout(buddy_header);
    buddy_list = new QListView(buddy_panel);
    buddy_list->setObjectName(QStringLiteral("buddy_list"));
    buddy_list->setFocusPolicy(Qt::TabFocus);
    buddy_list->setUniformItemSizes(true);
    buddy_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This list's right-hand text is drawn in the accent colour, while the station lists use the
    // delegate's dim default. The view does not own its delegate, so the list is made its parent
    // to free it.
    buddy_list->setItemDelegate(new RightTextDelegate(QColor(color("accent_cyan")), buddy_list));
    set_accessible(buddy_list, "buddy_list");
    buddy_layout->addWidget(buddy_list);
    right_splitter->addWidget(buddy_panel);

    // Log
    log = new LogPanel(right_splitter);
    right_splitter->addWidget(log->panel);

    QList<int> sizes;
    for (int v : s.layout.splitter_sizes.get()) sizes << v;
    // Sizes are restored only when there is one for each panel. Three saved values for four panels
    // are ignored, and the splitter keeps its own division.
    if (sizes.size() == right_splitter->count()) right_splitter->setSizes(sizes);
    set_live_server(s.display.live_server.get());
    // The lists have no style sheet before this call. It touches the widgets of every panel, the
    // log included, so it has to come after all of them are built.
    apply_font_scale(1.0);
}

// `name` serves twice: as the object name and as the key for the accessible text.
QListView* RightFrame::_station_list(const char* name, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setObjectName(QLatin1String(name));
    list->setFocusPolicy(Qt::TabFocus);
    // Rows of one height: the view never measures each row when the feed is busy.
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // An invalid colour makes the delegate fall back to the palette's dim text colour.
    list->setItemDelegate(new RightTextDelegate(QColor(), list));
    set_accessible(list, name);
    return list;
}

// The first arg call fills %1, the second fills %2 and %3. The scroll bar style is appended
// afterwards, so a percent sign in it cannot be taken for a placeholder.
QString RightFrame::_station_list_style(int font_px) const {
    return QStringLiteral(
               "QListView { font-size: %1px; border: 1px solid %2; border-radius: 6px; }"
               "QListView::item { padding: 8px 6px; border-bottom: 1px solid %2; }"
               "QListView::item:selected { background: %2; }"
               "QListView:focus { border: 2px solid %3; }")
               .arg(font_px)
               .arg(color("border"), color("accent_cyan")) +
           scroll_bar_style();
}

QString RightFrame::_buddy_list_style(int font_px) const {
    // The accent colour appears at two strengths: alpha 40 hex, about a quarter, for the border
    // and 20 hex, about an eighth, for the selected row.
    return QStringLiteral(
               "QListView { font-size: %1px; border: 1px solid %2; border-radius: 6px; }"
               "QListView::item { padding: 6px; }"
               "QListView::item:selected { background: %3; }")
               .arg(font_px)
               .arg(with_alpha("accent_cyan", "40"), with_alpha("accent_cyan", "20")) +
           scroll_bar_style();
}

void RightFrame::apply_font_scale(double factor) {
    // Truncated, then held at a readable minimum: a factor of 1.5 gives 19 px, while 0.5 would
    // give 6 and is raised to 10.
    const int list_px = std::max(10, static_cast<int>(13 * factor));
    live_list->setStyleSheet(_station_list_style(list_px));
    lh_list->setStyleSheet(_station_list_style(list_px));
    buddy_list->setStyleSheet(_buddy_list_style(list_px));
    log->set_font_px(std::max(9, static_cast<int>(11 * factor)));
    // The headers and their small controls follow the scale too.
    QFont header(QStringLiteral("Arial"), scaled_size(11, 11, factor));
    header.setBold(true);
    for (QLabel* l : {lbl_live_server, lh_title_, buddy_title_}) l->setFont(header);
    log->set_header_font(QFont(QStringLiteral("Arial"), scaled_size(10, 10, factor)));
    // The indicator is kept 4 px larger than the text, so the box grows along with its label.
    const int tg_px = scaled_size(10, 10, factor);
    chk_tg_names->setStyleSheet(QStringLiteral("QCheckBox { font-size: %1px; } QCheckBox::indicator { width: %2px;"
                                               " height: %2px; }")
                                    .arg(tg_px)
                                    .arg(tg_px + 4));
    // 26 is the side small_button starts with; keep the two in step.
    const int side = scaled_size(26, 26, factor);
    for (QPushButton* b : {btn_clear_live, btn_buddy_setup, btn_buddy_clear}) fit_icon_button(b, {side, side});
}

// `key` is the stored server key; the header shows the display name looked up from it.
void RightFrame::set_live_server(const QString& key) {
    lbl_live_server->setText(
        ::tr("main.live_header", {{"name", QString::fromStdString(live_server_name(key.toStdString()))}}));
}

}  // namespace orvenda

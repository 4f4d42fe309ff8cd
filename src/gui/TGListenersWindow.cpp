/*
 * Shows who listens on a talk group and keeps that list current while the window is open. Client
 * data arrives as JSON, is reduced to a sorted list of distinct callsigns and merged into the rows
 * already there; title, count and chat button are then rewritten from the result. The control at
 * the end belongs to the main window: it opens or reuses the listeners window on a click and feeds
 * it live updates. Chat and link opening go through replaceable callbacks.
 */
#include "gui/TGListenersWindow.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Constants.h"
#include "base/Signals.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// Decoration for display only; the bare callsign is kept in each row's Qt::UserRole, and the other
// methods read it from there.
const QString ROW_PREFIX = QStringLiteral("  📡  ");

QFont arial(int points, bool bold) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    return f;
}

}  // namespace

// Anything but an array gives an empty list, and entries that are not strings or are blank are
// skipped. From "B", 7, " A " and "B" come A and B.
QStringList listener_calls(const Json& clients) {
    QStringList calls;
    if (!clients.is_array()) return calls;
    for (const Json& c : clients) {
        if (!c.is_string()) continue;
        const QString call = outside_text(QString::fromStdString(c.get<std::string>()), 40).trimmed();
        if (!call.isEmpty()) calls << call;
        // The cap bounds the work on a long list. It counts before duplicates are removed, so the
        // result can be shorter than the cap.
        if (calls.size() >= TGListenersWindow::MAX_CLIENTS) break;
    }
    // update_clients relies on this strictly rising order; without it the merge would remove and
    // insert the wrong rows.
    calls.sort();
    calls.removeDuplicates();
    return calls;
}

// The widgets are built first, and switch_tg at the end fills them, since it writes to the labels,
// button and list.
TGListenersWindow::TGListenersWindow(std::uint32_t tg, const QString& tg_name, const Json& clients,
                                     const WindowContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), tg_(tg), tg_name_(tg_name), ctx_(ctx) {
    setObjectName(QStringLiteral("tg_listeners_window"));
    // Closing destroys the window instead of hiding it.
    setAttribute(Qt::WA_DeleteOnClose);
    // The default opens the system's browser; a caller can put in another function.
    open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setMinimumSize(280, 200);
    // Without a settings store the defaults of LayoutSettings give the size.
    const LayoutSettings l = ctx_.settings ? ctx_.settings->settings().layout : LayoutSettings{};
    const int w = l.listeners_w.get();
    const int h = l.listeners_h.get();
    // A saved size below the minimum is raised: 150 by 500 opens as 280 by 500.
    resize(std::max(w, 280), std::max(h, 200));
    setStyleSheet(QStringLiteral("QWidget#tg_listeners_window { background: %1; } QWidget { color: %2; }")
                      .arg(color("bg"), color("text")));
    setAutoFillBackground(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    lbl_header = new QLabel(this);
    lbl_header->setFont(arial(14, true));
    lbl_header->setAlignment(Qt::AlignCenter);
    lbl_header->setStyleSheet(QStringLiteral("color: %1;").arg(color("green")));
    v->addWidget(lbl_header);
    lbl_count = new QLabel(this);
    lbl_count->setFont(arial(11, false));
    lbl_count->setAlignment(Qt::AlignCenter);
    lbl_count->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    v->addWidget(lbl_count);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color("border")));
    v->addWidget(line);
    btn_chat = new QPushButton(this);
    btn_chat->setFixedHeight(32);
    btn_chat->setCursor(Qt::PointingHandCursor);
    btn_chat->setFont(arial(11, true));
    // The 60 before the colour's digits is an alpha byte, which makes the border a fainter shade
    // of the text colour.
    btn_chat->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid #60%2; border-radius: 6px; }")
                                .arg(color("accent_cyan"), color("accent_cyan").mid(1)));
    connect(btn_chat, &QPushButton::clicked, this, [this] {
        // The callsigns are read at the click, so the chat gets the present listeners and not
        // those from when the window opened.
        if (open_tg_chat) open_tg_chat(tg_, callsigns());
    });
    v->addWidget(btn_chat);
    client_list = new QListWidget(this);
    client_list->setObjectName(QStringLiteral("tg_listeners_list"));
    // The list never takes the keyboard focus, though its rows can still be double-clicked.
    client_list->setFocusPolicy(Qt::NoFocus);
    client_list->setUniformItemSizes(true);
    client_list->setStyleSheet(QStringLiteral("QListWidget { font-family: monospace; font-size: 13px; background: %1;"
                                              " color: %2; border: 1px solid %3; border-radius: 6px; }"
                                              "QListWidget::item { padding: 3px; }"
                                              "QListWidget::item:selected { background: %3; }")
                                   .arg(color("bg_dark"), color("text"), color("border")));
    set_accessible(client_list, "listeners");
    connect(client_list, &QListWidget::itemDoubleClicked, this, &TGListenersWindow::_on_double_click);
    v->addWidget(client_list, 1);
    lbl_hint = new QLabel(::tr("main.dbl_click_dashboard"), this);
    lbl_hint->setFont(arial(9, false));
    lbl_hint->setAlignment(Qt::AlignCenter);
    lbl_hint->setStyleSheet(QStringLiteral("color: #80%1;").arg(color("text_dim").mid(1)));
    v->addWidget(lbl_hint);

    switch_tg(tg, tg_name, clients);
}

QString TGListenersWindow::_title_text() const {
    QString title = QStringLiteral("TG %1").arg(tg_);
    // A name that merely repeats the number is left out, so group 91 named "TG 91" is not titled
    // twice.
    if (!tg_name_.isEmpty() && tg_name_ != title) title += QStringLiteral(" – ") + tg_name_;
    return title;
}

void TGListenersWindow::_update_texts() {
    // Counts the rows, so the list must be up to date before this runs.
    const int n = client_list->count();
    // The talk-group name comes from a download: a title bar shows it cleaned, the labels as plain text.
    setWindowTitle(outside_text(QStringLiteral("👥 %1 (%2)").arg(_title_text()).arg(n)));
    show_outside(lbl_header, QStringLiteral("📻 ") + _title_text());
    lbl_count->setText(::tr(n == 1 ? "tg.listeners_active_one" : "tg.listeners_active", {{"count", n}}));
    btn_chat->setText(::tr("tg.open_chat", {{"tg", tg_}}));
    btn_chat->setAccessibleName(btn_chat->text());
}

// Number and name are set first because update_clients ends by writing them into the title and
// labels. Rows of the previous group disappear in the same merge.
void TGListenersWindow::switch_tg(std::uint32_t tg, const QString& tg_name, const Json& clients) {
    tg_ = tg;
    tg_name_ = tg_name;
    update_clients(clients);
}

void TGListenersWindow::update_clients(const Json& clients) {
    const QStringList want = listener_calls(clients);
    // Both sides are sorted: one merge walk removes what left and inserts what arrived.
    int row = 0, i = 0;
    // With rows A, C and wanted B, C: A is less than B and is removed, B is less than C and is
    // inserted at row 0, then C matches and both sides advance. Rows that stay are not rebuilt, so
    // they keep their selection.
    while (row < client_list->count() || i < want.size()) {
        const QString have =
            row < client_list->count() ? client_list->item(row)->data(Qt::UserRole).toString() : QString();
        if (row < client_list->count() && (i >= want.size() || have < want[i])) {
            // takeItem gives up ownership, hence the delete. `row` stays put because the next item
            // has moved into its place.
            delete client_list->takeItem(row);
        } else if (row >= client_list->count() || want[i] < have) {
            auto* item = new QListWidgetItem(ROW_PREFIX + want[i]);
            item->setData(Qt::UserRole, want[i]);
            // `row` moves past the new item, so it again points at the old row that was just
            // compared.
            client_list->insertItem(row++, item);
            ++i;
        } else {
            ++row;
            ++i;
        }
    }
    _update_texts();
}

QStringList TGListenersWindow::callsigns() const {
    QStringList calls;
    for (int i = 0; i < client_list->count(); ++i) calls << client_list->item(i)->data(Qt::UserRole).toString();
    return calls;
}

void TGListenersWindow::_on_double_click(QListWidgetItem* item) {
    if (!item) return;
    const QUrl url = TalkGroupPanel::dashboard_url(item->data(Qt::UserRole).toString());
    // No dashboard address for this callsign: the operator gets a warning in the log and nothing
    // is opened.
    if (url.isEmpty()) {
        if (ctx_.sig)
            emit ctx_.sig->log(QStringLiteral("⚠️ ") + ::tr("main.dashboard_missing"), QStringLiteral("warn"));
        return;
    }
    if (open_url) open_url(url);
}

void TGListenersWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes are stored only while the window is visible, so the resize in the constructor does not
    // write the restored size back.
    if (ctx_.station && isVisible()) {
        const QSize size = event->size();
        ctx_.station->update_settings([size](Settings& s) {
            s.layout.listeners_w = size.width();
            s.layout.listeners_h = size.height();
        });
    }
}

// ---------------------------------------------------------------- the main window's side

ListenersControl::ListenersControl(const WindowContext& ctx, TalkGroupPanel* panel, QWidget* window)
    : QObject(window), ctx_(ctx), panel_(panel), window_(window) {
    connect(panel_, &TalkGroupPanel::listeners_requested, this, &ListenersControl::_on_tg_info_clicked);
    // Without the signal hub the window still opens on a click, but gets no live updates.
    if (ctx_.sig) connect(ctx_.sig, &Signals::mqtt_active_tg, this, &ListenersControl::_on_mqtt_active_tg);
}

ListenersControl::~ListenersControl() {
    delete tg_listeners_window;  // a top-level window: nothing else takes it down
}

void ListenersControl::_on_tg_info_clicked() {
    if (!ctx_.station || !ctx_.station->connected()) return;
    const reflector::RoamingState r = ctx_.station->roaming();
    // While roaming is idle or no group is selected there is nothing to list, so the click has no
    // effect.
    if (r.is_idle || r.current_tg == 0) return;
    const std::uint32_t tg = r.current_tg;
    const QString name = get_tg_name(tg);
    const Json clients = ctx_.station->active_tg_clients(tg);
    // A window already on screen is reused for the current group and brought forward, so clicks do
    // not pile up windows.
    if (tg_listeners_window && tg_listeners_window->isVisible()) {
        tg_listeners_window->switch_tg(tg, name, clients);
        tg_listeners_window->raise();
        tg_listeners_window->activateWindow();
        return;
    }
    // Top-level, not a child of the main window: it stays where the operator puts it.
    auto* w = new TGListenersWindow(tg, name, clients, ctx_);
    // Looks up the control's own callback at the time of the call, so it may be set after the
    // window was opened.
    w->open_tg_chat = [this](std::uint32_t t, const QStringList& calls) {
        if (open_tg_chat) open_tg_chat(t, calls);
    };
    // A leftover window that is not visible is scheduled for deletion before the pointer is
    // overwritten, since it would otherwise be lost.
    if (tg_listeners_window) tg_listeners_window->deleteLater();
    tg_listeners_window = w;
    w->show();
    w->raise();
}

void ListenersControl::_on_mqtt_active_tg(quint32 tg, const Json& clients) {
    // The window follows the group it shows, which may differ from the station's current one. The
    // tooltip below follows the current group, so one message can update either, both or neither.
    if (tg_listeners_window && tg_listeners_window->isVisible() && tg_listeners_window->tg() == tg)
        tg_listeners_window->update_clients(clients);
    if (tg == 0 || !ctx_.station) return;
    const reflector::RoamingState r = ctx_.station->roaming();
    if (r.current_tg != tg) return;
    // Data that is not an array counts as zero, which brings back the general click hint.
    const int n = clients.is_array() ? int(clients.size()) : 0;
    panel_->lbl_tg_info->setToolTip(n > 0 ? ::tr("tg.listeners_tooltip", {{"count", n}, {"tg", tg}})
                                          : ::tr("main.click_listeners"));
}

void ListenersControl::close_window() {
    // Closing also deletes the window, through the delete-on-close attribute it sets for itself.
    if (tg_listeners_window) tg_listeners_window->close();
}

}  // namespace orvenda

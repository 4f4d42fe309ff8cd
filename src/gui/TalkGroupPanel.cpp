/*
 * Turns reflector events, live-feed talkers and operator clicks into what the talk-group part of
 * the window shows and says, and passes the operator's choices on to the station. Hub signals land
 * in the _on_... handlers, which take a fresh roaming snapshot from the station, fill gaps in it
 * from the live feed, and then update labels, buttons and speech. The flags in state_ tie these
 * paths together: ptt_active holds back talker updates while sending, and receiving_on_our_tg
 * records that somebody is heard on the selected talk group. The window has to report PTT through
 * set_transmitting, because both the talker handlers and the own-echo check read what it stores.
 */
#include "gui/TalkGroupPanel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTime>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cmath>

#include "base/Constants.h"
#include "base/HubMailbox.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "base/TalkGroup.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/ScreenReader.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/LiveMessage.h"
#include "live/LiveNetwork.h"
#include "reflector/Protocol.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "speech/SpokenText.h"
#include "speech/TTS.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// Shown in empty fields, but also compared as a value: a talker equal to this is somebody talking
// whose callsign is not known, while an empty string means no talker at all.
const QString DASHES = QStringLiteral("---");
const QSize TG_BUTTON_MIN{50, 26};

// "TG 262  →  name"; a talk group the directory does not name is shown once, not as "TG 262  →  TG 262".
QString tg_info_text(std::uint32_t tg, const QString& name) {
    // Without a proper name the result is the number alone, so 262 gives "TG 262".
    if (!has_proper_name(tg, name)) return QStringLiteral("TG %1").arg(tg);
    // The name is inserted last, so a percent marker inside it cannot be taken for a place to fill
    // in.
    return QStringLiteral("TG %1  →  %2").arg(tg).arg(name);
}

}  // namespace

TalkGroupPanel::TalkGroupPanel(const WindowContext& ctx, QWidget* window)
    : QObject(window), ctx_(ctx), window_(window) {
    // The browser call sits behind a replaceable function; _on_talker_clicked skips it when it has
    // been emptied.
    open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    prio_timer = new QTimer(this);
    // Single shot, so one dismissed alert leads to one reminder; starting the timer again while it
    // runs begins the wait anew.
    prio_timer->setSingleShot(true);
    connect(prio_timer, &QTimer::timeout, this, &TalkGroupPanel::_on_prio_reminder);

    // The cards come first because the two calls after them work on widgets that must already
    // exist, and the hub is connected last so that no handler meets a half-built panel.
    _build_display_card();
    _build_monitor_card();
    _build_entry_card();
    _restyle_fixed();
    _update_hold_button();

    if (ctx_.sig) {
        connect(ctx_.sig, &Signals::connected, this, &TalkGroupPanel::_on_connected);
        // A reflector may send talkers faster than they can be shown: the newest state, coalesced.
        HubMailbox* latest = ctx_.sig->mailbox();
        // tg_changed and the talker and priority signals come through the mailbox, whereas
        // connected and qsy_request are taken straight from the hub and so are not merged into a
        // newest state.
        connect(latest, &HubMailbox::tg_changed, this, &TalkGroupPanel::_on_tg_changed);
        connect(latest, &HubMailbox::talker_start, this, &TalkGroupPanel::_on_talker_start);
        connect(latest, &HubMailbox::talker_stop, this, &TalkGroupPanel::_on_talker_stop);
        connect(ctx_.sig, &Signals::qsy_request, this, &TalkGroupPanel::_on_qsy_request);
        connect(latest, &HubMailbox::prio_tg_alert, this, &TalkGroupPanel::_on_prio_tg_alert);
    }
}

// ---------------------------------------------------------------- small helpers

void TalkGroupPanel::_speak(const QString& text, bool interrupt) {
    if (text.isEmpty()) return;
    // The signal carries the same text and interrupt flag as the speech call, so a listener can
    // follow what is said without any audio.
    emit announced(text, interrupt);
    announce(ctx_, text, interrupt);
}

// The announced signal gets the callsign already spelled out with the suffix behind it, while
// announce_call is handed the raw callsign and the suffix separately.
void TalkGroupPanel::_speak_call(const QString& call, const QString& suffix, bool interrupt) {
    QString text = TTS::callsign_to_nato(call);
    if (!suffix.isEmpty()) text += QLatin1Char(' ') + suffix;
    emit announced(text, interrupt);
    announce_call(ctx_, call, suffix, interrupt);
}

void TalkGroupPanel::_log(const QString& text, const char* level) {
    if (ctx_.sig) emit ctx_.sig->log(text, QString::fromLatin1(level));
}

QString TalkGroupPanel::_own_call() const {
    return ctx_.settings ? ctx_.settings->settings().login.call : QString();
}

bool TalkGroupPanel::_authenticated() const {
    // True implies that ctx_.station is set. Code that has passed this check, directly or through
    // _refuse_offline, relies on that and uses the station without testing it again.
    return ctx_.station && ctx_.station->connected();
}

QString TalkGroupPanel::talker_text() const {
    return talker_call_;
}

// ---------------------------------------------------------------- talker rules

bool TalkGroupPanel::is_own_echo(const QString& call) const {
    // While PTT is down nothing counts as an echo; callers that must ignore talkers during a
    // transmission test ptt_active themselves.
    if (call.isEmpty() || state_.ptt_active) return false;
    // The window runs from the last release of PTT: released at 100.0 and heard at 101.5 gives
    // 1.5, which is compared with OWN_ECHO_SECONDS, and a difference equal to the limit still
    // counts as an echo. Both times must come from the same clock, so set_transmitting has to be
    // given mono_now's time.
    if (ctx_.mono_now() - state_.ptt_off_time > OWN_ECHO_SECONDS) return false;
    const QString own = _own_call();
    return !own.isEmpty() && base_call(own) == base_call(call);
}

QString TalkGroupPanel::live_talker_for_tg(std::uint32_t tg) const {
    // Talk group 0 stands for none here, and without a live_talkers source the feed simply has
    // nothing to add. An empty result means no usable station was found.
    if (tg == 0 || !live_talkers) return QString();
    const auto entries = live_talkers();  // a copy: the live list may change while we look
    for (const auto& [call, entry_tg] : entries) {
        // The first entry that passes wins, so with several stations on one talk group the order
        // of the list decides. Our own echo is skipped, or the operator would be shown as a
        // station being received.
        if (entry_tg != tg || call.isEmpty() || call == DASHES || is_own_echo(call)) continue;
        return call;
    }
    return QString();
}

// The feed only fills a gap: a talker already on display stays, and nothing happens unless we are
// connected, not sending, and tuned to exactly this talk group.
void TalkGroupPanel::live_talker_started(const QString& call, std::uint32_t tg) {
    if (tg == 0 || !ctx_.station || state_.ptt_active) return;
    const QString shown = talker_text();
    if (!shown.isEmpty() && shown != DASHES) return;
    if (!ctx_.station->connected()) return;
    const reflector::RoamingState r = ctx_.station->roaming();
    if (r.is_idle || r.current_tg != tg || is_own_echo(call)) return;
    show_live_talker(call);
    state_.receiving_on_our_tg = true;
    // The station's talker is written only when it is empty or unnamed, so a callsign the station
    // already holds is not overwritten by the feed.
    if (r.active_talker.isEmpty() || r.active_talker == DASHES) ctx_.station->set_active_talker(call, tg);
}

void TalkGroupPanel::live_talker_stopped(const QString& call, std::uint32_t tg) {
    if (tg == 0 || !ctx_.station || !state_.receiving_on_our_tg) return;
    const reflector::RoamingState r = ctx_.station->roaming();
    // Another talk group, or another of the feed's stations still on ours: the reception goes on.
    if (r.current_tg != tg || !live_talker_for_tg(tg).isEmpty()) return;
    // The flag and the station's talker are cleared even during a transmission; only the labels
    // and the PTT look are left alone then.
    state_.receiving_on_our_tg = false;
    if (!r.active_talker.isEmpty()) ctx_.station->clear_active_talker();
    if (state_.ptt_active) return;
    // The last caller stays readable in a dim color instead of vanishing, so the operator can
    // still see who it was.
    show_talker(call, color("text_dim"));
    _dim_location();
    _set_ptt_look(PttLook::Normal);
}

void TalkGroupPanel::show_location(const QString& call) {
    std::optional<NodeRecord> rec;
    if (ctx_.station && !call.isEmpty() && call != DASHES) rec = ctx_.station->node_location(call);
    // An unknown station, a placeholder callsign and a record without a location text end alike:
    // both fields are rewritten, so no place or distance of an earlier talker remains.
    if (!rec || rec->location.empty()) {
        _set_location_text(::tr("main.location_unknown"), color("text"));
        _set_distance_text(DASHES, color("text_dim"), false);
        return;
    }
    _set_location_text(QStringLiteral("📍 ") + QString::fromStdString(rec->location), color("text"));
    std::optional<double> my_lat, my_lon;
    if (ctx_.settings) {
        const LocationSettings& own = ctx_.settings->settings().location;
        my_lat = parse_coordinate(own.lat);
        my_lon = parse_coordinate(own.lon);
    }
    // A distance needs all four coordinates, two from the settings and two from the station's
    // record; if one is missing the place is still shown, with dashes for the distance.
    if (my_lat && my_lon && rec->lat && rec->lon) {
        const double km = haversine(*my_lat, *my_lon, *rec->lat, *rec->lon);
        // A result that is not a finite number falls through to the dashes below instead of being
        // printed.
        if (std::isfinite(km)) {
            _set_distance_text(distance_text(km), color("orange"), true);
            return;
        }
    }
    _set_distance_text(DASHES, color("text_dim"), false);
}

// ---------------------------------------------------------------- the window state

void TalkGroupPanel::set_transmitting(bool on, double now) {
    if (on) {
        state_.ptt_active = true;
        state_.tx_start_time = now;
        return;
    }
    // Only a real change from sending to not sending moves the release time. Switched off at 50
    // and reported off again at 60, it stays 50, so repeated calls do not lengthen the own-echo
    // window.
    if (state_.ptt_active) state_.ptt_off_time = now;
    state_.ptt_active = false;
    state_.tx_start_time.reset();
}

void TalkGroupPanel::set_monitor_mode(bool on) {
    state_.monitor_mode = on;
}

// Marks a talk group as already spoken, so that the next _on_tg_changed for the same number stays
// silent.
void TalkGroupPanel::note_announced_tg(std::uint32_t tg) {
    announced_tg_ = tg;
}

// ---------------------------------------------------------------- hub handlers

void TalkGroupPanel::_on_connected(bool up) {
    if (up) {
        show_info(::tr("main.standby"), color("orange"));
        // The monitor buttons are rebuilt from the current settings on each connect, which also
        // picks up a list edited since the last one.
        update_tg_buttons();
        _update_hold_button();
        return;
    }
    show_offline();
}

void TalkGroupPanel::show_offline() {
    // Nobody can be heard without a connection; a stale flag would block PTT after the next connect.
    state_.receiving_on_our_tg = false;
    show_info(::tr("main.offline"), color("red"));
    _set_tg_badge(DASHES, color("bg_dark"), color("text_dim"));
    show_talker(QString(), color("text_dim"));
    _set_location_text(DASHES, color("text_dim"));
    _set_distance_text(DASHES, color("text_dim"), false);
    _update_hold_button();
}

void TalkGroupPanel::_on_tg_changed(quint32 tg, bool idle, const QString& /*call*/) {
    const bool transmitting = state_.ptt_active;
    // A talk group is spoken only when it differs from the last one announced. Idle does not reset
    // that memory: 262, then scan, then 262 again is spoken once, unless note_announced_tg changed
    // the number in between.
    if (!idle && tg != 0 && announced_tg_ != tg) {
        const QString name = get_tg_name(tg);
        if (has_proper_name(tg, name))
            _speak(::tr("a11y.tg_changed_name", {{"tg", tg}, {"name", name}}), true);
        else
            _speak(::tr("a11y.tg_changed", {{"tg", tg}}), true);
        announced_tg_ = tg;
    }
    // The event brings only number and idle state; the talker is read from the station here.
    // Without a station a default state stands in.
    const reflector::RoamingState r = ctx_.station ? ctx_.station->roaming() : reflector::RoamingState{};
    if (idle) {
        // Scanning means there is no selected talk group to receive on, so the flag goes down
        // together with the talker, place and distance fields.
        state_.receiving_on_our_tg = false;
        _set_tg_badge(QStringLiteral("Scan"), color("orange"), QStringLiteral("white"));
        show_info(::tr("main.standby"), color("orange"));
        show_talker(QString(), color("text_dim"));
        _set_location_text(DASHES, color("text_dim"));
        _set_distance_text(DASHES, color("text_dim"), false);
        if (!transmitting) _set_ptt_look(PttLook::Normal);
    } else {
        // The snapshot may be newer than the event, so its talker counts only if it belongs to the
        // same talk group and is not our own echo.
        const bool talker_known =
            r.active_talker_tg == tg && !r.active_talker.isEmpty() && !is_own_echo(r.active_talker);
        if (talker_known) {
            state_.receiving_on_our_tg = true;
            QString talker = r.active_talker;
            // Somebody is talking but the callsign is missing: the feed's callsign is used if it
            // has one and is handed to the station too; otherwise the dashes are shown.
            if (talker == DASHES) {
                const QString live = live_talker_for_tg(tg);
                if (!live.isEmpty() && ctx_.station) ctx_.station->set_active_talker(live, tg);
                if (!live.isEmpty()) talker = live;
            }
            if (!transmitting) {
                _set_ptt_look(PttLook::ReceivingTg);
                show_talker(talker, color("green"));
                show_location(talker);
            }
        } else {
            // With no usable talker in the station's state, the feed alone can still mark the talk
            // group as busy.
            const QString live = live_talker_for_tg(tg);
            if (!live.isEmpty()) {
                state_.receiving_on_our_tg = true;
                show_talker(live, color("green"));
                show_location(live);
                if (!transmitting) _set_ptt_look(PttLook::ReceivingTg);
            } else {
                state_.receiving_on_our_tg = false;
                if (!transmitting) _set_ptt_look(PttLook::Normal);
            }
        }
        _set_tg_badge(QStringLiteral("TG %1").arg(tg), color("green"), QStringLiteral("#1a1a2a"));
        show_info(tg_info_text(tg, get_tg_name(tg)), color("green"));
    }
    // The event's own number and idle flag are passed on, not the snapshot's, so that buttons and
    // badge agree.
    _restyle_tg_buttons(tg, idle);
    _update_hold_button();
    if (ctx_.station) ctx_.station->update_presence(tg, idle);
}

void TalkGroupPanel::_on_talker_start(quint32 tg, const QString& call, bool is_our_tg) {
    const QString tg_name = get_tg_name(tg);
    // Comes before the filter below on purpose of order: stations heard on other talk groups, or
    // while we are sending, are reported here as well, provided the callsign is known.
    if (buddy_heard && !call.isEmpty() && call != DASHES)
        buddy_heard(call, tg, tg_name, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    if (!is_our_tg || state_.ptt_active || is_own_echo(call)) return;
    QString talker = call;
    // An unnamed talker is looked up in the live feed, and a hit is also stored in the station so
    // that later snapshots carry it.
    if (talker.isEmpty() || talker == DASHES) {
        const QString live = live_talker_for_tg(tg);
        if (!live.isEmpty()) {
            talker = live;
            if (ctx_.station) ctx_.station->set_active_talker(live, tg);
        }
    }
    state_.receiving_on_our_tg = true;
    show_talker(talker.isEmpty() ? DASHES : talker, color("green"));
    _set_ptt_look(PttLook::ReceivingTalker);
    show_info(tg_info_text(tg, tg_name), color("green"));
    show_location(talker);
    // Our own callsign is shown but not read out. The echo check above covers only a limited time
    // after PTT, so this comparison is needed as well.
    if (!talker.isEmpty() && talker != DASHES && base_call(talker) != base_call(_own_call()))
        _speak_call(talker, QString(), true);
}

void TalkGroupPanel::_on_talker_stop(quint32 /*tg*/, bool is_our_tg) {
    if (!is_our_tg) return;
    // The signal brings no callsign, so the one on display is used, for the spoken end note and
    // for the dimmed label alike.
    const QString shown = talker_text();
    if (!shown.isEmpty() && shown != DASHES && base_call(shown) != base_call(_own_call()))
        _speak_call(shown, ::tr("a11y.talker_end"), false);
    // Cleared before the PTT test, so a talker who stops while we are sending does not leave the
    // flag set.
    state_.receiving_on_our_tg = false;
    if (state_.ptt_active) return;
    show_talker(shown, color("text_dim"));
    _dim_location();
    _set_ptt_look(PttLook::Normal);
}

void TalkGroupPanel::_on_qsy_request(quint32 tg) {
    // A request for talk group 0 names no target and is dropped before anything is logged,
    // selected or spoken.
    if (tg == 0) return;
    const QString name = get_tg_name(tg);
    _log(QStringLiteral("📡 QSY → TG %1 (%2)").arg(tg).arg(name), "ok");
    if (ctx_.station) ctx_.station->select_tg(tg);
    QString text = ::tr("qsy.received", {{"tg", tg}});
    if (has_proper_name(tg, name)) text += QStringLiteral(", ") + name;
    _speak(text, true);
}

void TalkGroupPanel::_on_prio_tg_alert(quint32 tg, const QString& call, int prio) {
    // One alert per talk group, told anew in place: every start of a QSO on it must not stack up another box.
    QPointer<QMessageBox>& open = prio_boxes[tg];
    // The lookup creates an empty entry for a talk group seen for the first time. The entry is a
    // guarded pointer, so it also reads as empty once its box has been destroyed.
    const bool fresh = !open;
    const QString heard = call == DASHES ? QString() : call;
    // The order of the test matters: open is empty for a fresh alert, and its property may be read
    // only when a box exists. An alert repeated with the same caller updates the text without
    // being spoken again.
    if (fresh || heard != open->property("call").toString()) {
        QString spoken = QStringLiteral("Prioritäts TG %1 aktiv, ").arg(tg);
        if (!heard.isEmpty()) spoken += TTS::callsign_to_nato(heard);
        _speak(spoken, true);
    }
    const QString name = outside_text(get_tg_name(tg), NAME_SHOWN_MAX);
    // The priority is drawn as a row of plus signs, so 2 becomes "++".
    const QString text = ::tr("prio.alert_text", {{"tg", tg}, {"name", name}, {"prio", QString(prio, '+')}});
    if (!fresh) {
        // The stored caller and priority must follow the text: the next alert compares against the
        // caller, and the reminder takes its priority from the box when it closes.
        open->setText(text);
        open->setProperty("call", heard);
        open->setProperty("prio", prio);
        prio_box = open;
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, ::tr("prio.alert_title"), text, QMessageBox::NoButton, window_);
    box->setTextFormat(Qt::PlainText);  // the name comes from a download
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setProperty("call", heard);
    box->setProperty("prio", prio);
    QPushButton* yes = box->addButton(::tr("prio.yes", {{"tg", tg}}), QMessageBox::YesRole);
    QPushButton* later = box->addButton(::tr("prio.later"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    // Escape counts as "later", so leaving the box by keyboard leads to a reminder and not to a
    // switch of talk group.
    box->setEscapeButton(later);
    yes->setAccessibleName(yes->text());
    later->setAccessibleName(later->text());
    connect(box, &QMessageBox::finished, this, [this, box, yes, tg] {
        // The entry goes first, so the next alert for this talk group opens a new box instead of
        // writing into one that is closing.
        prio_boxes.erase(tg);
        if (box->clickedButton() == yes) {
            if (ctx_.station) ctx_.station->select_tg(tg);
            const QString text = ::tr("prio.switched", {{"tg", tg}});
            _log(QStringLiteral("⚡ ") + text, "ok");
            _speak(text, true);
            return;
        }
        _log(::tr("prio.dismissed", {{"tg", tg}}) + QStringLiteral(" — Erinnerung in 5 Min"), "info");
        // There is a single reminder slot: dismissing 262 and then 9 before the timer fires leaves
        // a reminder for 9 only, with the wait counted from the second dismissal. The priority is
        // read from the box because it may have changed since the box opened.
        prio_reminder_ = {tg, box->property("prio").toInt()};
        prio_timer->start(prio_remind_ms);
    });
    // Not modal: the operator keeps working the window while it asks, and notifications keep arriving.
    box->setWindowModality(Qt::NonModal);
    open = box;
    prio_box = box;
    box->show();
}

void TalkGroupPanel::_on_prio_reminder() {
    // The check is made when the timer fires, not when it starts: offline, or already on that talk
    // group, the reminder lapses without being set again.
    if (prio_reminder_.tg == 0 || !_authenticated()) return;
    if (ctx_.station && ctx_.station->roaming().current_tg == prio_reminder_.tg) return;
    // No callsign is passed, since the station heard earlier may be gone; the alert then speaks
    // the talk group alone. Dismissing this box starts the wait again.
    _on_prio_tg_alert(prio_reminder_.tg, QString(), prio_reminder_.prio);
}

// ---------------------------------------------------------------- monitor buttons

void TalkGroupPanel::update_tg_buttons() {
    for (auto& [tg, button] : tg_buttons) {
        tg_grid->removeWidget(button);
        // Deletion is put off to the event loop, as a rebuild may be running inside a button's own
        // signal. Until then the old button is still a child of the card, so it is hidden to keep
        // it from showing among the new ones.
        button->hide();
        button->deleteLater();
    }
    tg_buttons.clear();

    MonitorList list = parse_monitor_tgs(ctx_.settings ? ctx_.settings->settings().talk_groups.monitor : QString());
    // An empty list, or one that yields no talk group, falls back to a single button for talk
    // group 9 without priority.
    if (list.tgs.empty()) list = MonitorList{{9}, {}};

    int index = 0;
    for (std::uint32_t tg : list.tgs) {
        if (tg_buttons.count(tg)) continue;  // a talk group listed twice gets one button
        const int prio = list.prio.count(tg) ? list.prio.at(tg) : 0;
        auto* b = new QPushButton(tg_button_label(tg, prio), monitor_card);
        b->setObjectName(QStringLiteral("tg_button_%1").arg(tg));
        b->setFocusPolicy(Qt::TabFocus);
        // The priority from the settings is kept on the button as a fallback; _restyle_tg_buttons
        // prefers the station's value where there is one.
        b->setProperty("prio", prio);
        b->setAccessibleDescription(accessible_text("tg_button.desc"));
        connect(b, &QPushButton::clicked, this, [this, tg] {
            if (ctx_.station) ctx_.station->select_tg(tg);
        });
        // Buttons fill the grid row by row. If a row held 4, index 5 would land in row 1, column
        // 1. The index counts created buttons only, so a skipped duplicate leaves no hole.
        tg_grid->addWidget(b, index / TG_BUTTONS_PER_ROW, index % TG_BUTTONS_PER_ROW);
        tg_buttons[tg] = b;
        ++index;
    }
    restyle_tg_buttons();
    if (tg_buttons_rebuilt) tg_buttons_rebuilt();
}

std::vector<QWidget*> TalkGroupPanel::monitor_buttons_in_order() const {
    // Sorting by row and column gives the order the eye sees, which need not be the order of
    // tg_buttons.
    std::map<std::pair<int, int>, QWidget*> shown;
    for (const auto& [tg, button] : tg_buttons) {
        int row = 0, col = 0, rows = 0, cols = 0;
        const int at = tg_grid->indexOf(button);
        if (at >= 0) tg_grid->getItemPosition(at, &row, &col, &rows, &cols);
        shown.emplace(std::pair{row, col}, button);
    }
    std::vector<QWidget*> out;
    for (const auto& [pos, button] : shown) out.push_back(button);
    return out;
}

void TalkGroupPanel::restyle_tg_buttons() {
    const reflector::RoamingState r = ctx_.station ? ctx_.station->roaming() : reflector::RoamingState{};
    // Offline is passed on as talk group 0 and idle, so no button stays marked as active after the
    // connection is lost.
    _restyle_tg_buttons(_authenticated() ? r.current_tg : 0, !_authenticated() || r.is_idle);
}

int TalkGroupPanel::tg_button_font_pt() const {
    return scaled_size(9, 7, factor_);
}

void TalkGroupPanel::_restyle_tg_buttons(std::uint32_t active_tg, bool idle) {
    const reflector::RoamingState r = ctx_.station ? ctx_.station->roaming() : reflector::RoamingState{};
    const int font_pt = tg_button_font_pt();
    for (auto& [tg, button] : tg_buttons) {
        int prio = button->property("prio").toInt();
        const auto it = r.monitor_tg_prio.find(tg);
        if (it != r.monitor_tg_prio.end()) prio = it->second;
        const bool active = !idle && tg == active_tg;
        button->setProperty("active", active);
        // The name says all the eye sees: number, priority, name and whether it is the active one.
        QString name = accessible_text("tg_button").arg(reader_text(tg_button_label(tg, prio)));
        const QString tg_name = get_tg_name(tg);
        // A directory without an entry gives back "TG 262" as the name; adding that would make a
        // screen reader say the number twice.
        if (tg_name != QStringLiteral("TG %1").arg(tg)) name += QStringLiteral(", ") + tg_name;
        if (active) name += QStringLiteral(", ") + accessible_text("tg_active");
        button->setAccessibleName(name);
        button->setStyleSheet(tg_button_style(active, prio, font_pt));
        fit_min_size(button, TG_BUTTON_MIN);
    }
}

// ---------------------------------------------------------------- controls

void TalkGroupPanel::_update_hold_button(std::optional<bool> known) {
    // A hold or scan just posted to the station is not in its roaming state yet: the caller knows the outcome.
    const bool held = known ? *known : ctx_.station && ctx_.station->roaming().tg_hold;
    // Text, color and accessible name all come from the same value, so what is seen and what is
    // read aloud cannot differ.
    btn_hold->setText(held ? ::tr("main.hold_held") : ::tr("main.hold_released"));
    btn_hold->setStyleSheet(hold_button_style(held, scaled_size(13, 10, factor_)));
    btn_hold->setAccessibleName(accessible_text("hold") + QStringLiteral(": ") +
                                (held ? ::tr("a11y.enabled") : ::tr("a11y.disabled")));
}

// A key or button that can do nothing offline says so, on screen and aloud.
bool TalkGroupPanel::_refuse_offline(const char* key) {
    // Returns true when the action was refused, so callers leave at once; a false result also
    // guarantees a station for the code that follows.
    if (_authenticated()) return false;
    _log(QStringLiteral("⚠️ ") + ::tr(key), "warn");
    _speak(::tr(key), true);
    return true;
}

void TalkGroupPanel::_on_scan() {
    if (_refuse_offline("scan.not_connected")) return;
    if (ctx_.station) ctx_.station->go_scan();
    // The released state is passed in because the station's snapshot may still show the old hold.
    _update_hold_button(false);
}

void TalkGroupPanel::_on_hold() {
    if (!ctx_.station || _refuse_offline("hold.not_connected")) return;
    const reflector::RoamingState r = ctx_.station->roaming();
    // While scanning there is no talk group to hold, so the button does nothing.
    if (r.is_idle) return;
    const bool held = !r.tg_hold;
    ctx_.station->set_hold(held);
    _update_hold_button(held);
    if (held)
        _log(QStringLiteral("🔒 ") + ::tr("main.tg_hold_on", {{"tg", r.current_tg}}), "info");
    else
        _log(QStringLiteral("🔓 ") + ::tr("main.tg_hold_off"), "info");
}

void TalkGroupPanel::_on_select() {
    // Whole numbers within the 32-bit talk-group field only; anything else stays for the operator to fix.
    const auto tg = parse_talk_group(e_tg->text().trimmed().toStdString());
    if (!tg) return;
    if (ctx_.station) ctx_.station->select_tg(*tg);
    // Reached only with a valid number; a rejected entry stays in the field.
    e_tg->clear();
}

void TalkGroupPanel::open_qsy_dialog() {
    if (_refuse_offline("qsy.not_connected")) return;
    // One dialog at a time: a second call brings the open one to the front and keeps what was
    // typed.
    if (qsy_dialog) {
        qsy_dialog->raise();
        qsy_dialog->activateWindow();
        return;
    }
    const reflector::RoamingState r = ctx_.station->roaming();
    auto* dlg = new QInputDialog(window_);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // Text, not an integer box: talk groups fill the unsigned 32-bit field, beyond what an int spin box takes.
    dlg->setInputMode(QInputDialog::TextInput);
    dlg->setTextValue(QStringLiteral("0"));
    if (auto* edit = dlg->findChild<QLineEdit*>()) {
        // Ten digits are enough for 4294967295, the largest 32-bit value, but 9999999999 fits the
        // pattern too, so the range is still checked by parse_talk_group on acceptance.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,10}")), edit));
        edit->setAccessibleName(::tr("qsy.enter_tg"));
    }
    dlg->setWindowTitle(::tr("qsy.button"));
    const QString current = r.is_idle || r.current_tg == 0 ? QStringLiteral("Scan") : QString::number(r.current_tg);
    dlg->setLabelText(::tr("qsy.enter_tg") + QStringLiteral("\n\n") +
                      ::tr("qsy.current_tg", {{"current_tg", current}}));
    dlg->setAccessibleName(::tr("qsy.button"));
    dlg->setAccessibleDescription(::tr("qsy.enter_tg"));
    connect(dlg, &QInputDialog::textValueSelected, this, [this](const QString& text) {
        if (!ctx_.station) return;
        const auto tg = parse_talk_group(text.trimmed().toStdString());
        if (!tg) {
            _log(QStringLiteral("⚠️ ") + ::tr("qsy.invalid_tg", {{"text", text.trimmed()}}), "warn");
            return;
        }
        // 0, the preset text, is a valid answer here and not an error: it goes to the station like
        // any other number and is spoken as a random choice.
        ctx_.station->request_qsy(*tg);
        _speak(*tg > 0 ? ::tr("qsy.to_tg", {{"tg", *tg}}) : ::tr("qsy.random"), true);
    });
    qsy_dialog = dlg;
    // Returns at once, so the result arrives through the handler above, which tests the station
    // again for that reason.
    dlg->open();
}

void TalkGroupPanel::follow_last_qsy() {
    if (!_authenticated()) {
        _speak(::tr("qsy.not_connected"), true);
        return;
    }
    const reflector::RoamingState r = ctx_.station->roaming();
    // Nothing to follow if no QSY has been recorded or we are already on its talk group; the
    // operator hears that instead of silence.
    if (r.last_qsy_tg == 0 || r.last_qsy_tg == r.current_tg) {
        _speak(::tr("qsy.no_last"), true);
        return;
    }
    ctx_.station->select_tg(r.last_qsy_tg);
    _speak(::tr("qsy.follow_to", {{"tg", r.last_qsy_tg}}) + QStringLiteral(", ") + get_tg_name(r.last_qsy_tg), true);
    _log(QStringLiteral("📡 Follow QSY → TG %1").arg(r.last_qsy_tg), "ok");
}

QUrl TalkGroupPanel::dashboard_url(const QString& call) {
    const QString base = QString::fromStdString(network().dashboard_url).trimmed();
    QUrl url(base);
    // An empty, malformed or non-web address gives an empty QUrl, which the caller must test for
    // before opening anything.
    if (base.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    QUrlQuery query(url);
    // A call parameter already in the configured address is replaced and the other parameters
    // stay: "lang=de&call=old" becomes "lang=de&call=new".
    query.removeAllQueryItems(QStringLiteral("call"));
    query.addQueryItem(QStringLiteral("call"), call);
    url.setQuery(query);
    return url;
}

void TalkGroupPanel::_on_talker_clicked() {
    const QString call = talker_text();
    if (call.isEmpty() || call == DASHES) return;
    const QUrl url = dashboard_url(call);
    if (url.isEmpty()) {
        _log(QStringLiteral("⚠️ ") + ::tr("main.dashboard_missing"), "warn");
        return;
    }
    if (open_url) open_url(url);
    _log(QStringLiteral("Dashboard: %1").arg(call), "info");
}

bool TalkGroupPanel::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, because only a mouse event may be read as one. Acting on
    // release of the left button makes the two labels behave like links.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lbl_talker) _on_talker_clicked();
        if (watched == lbl_tg_info) emit listeners_requested();
    }
    // The click is not consumed: the base class lets the event pass, so the label still handles it
    // in its usual way.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvenda

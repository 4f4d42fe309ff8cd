/*
 * Passes announcements to a running screen reader by showing a tiny hidden widget whose accessible
 * name is the text. Texts wait in a queue until a single-shot timer flushes them as one
 * notification. Whether a reader runs comes from the session bus, where D-Bus support is built in,
 * or from set_running. The free functions at the end choose between that reader and the station's
 * own speech.
 */
#include "gui/ScreenReader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <QWidget>

#include "gui/WindowContext.h"
#include "station/Station.h"

#ifdef ORVENDA_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace orvenda {

namespace {

const char NOTICE_NAME[] = "screen_reader_notice";
constexpr int HISTORY_MAX = 20;

// Qt gives a plain widget no role a reader announces by itself; a notification it speaks when it is shown.
QAccessibleInterface* notice_factory(const QString& class_name, QObject* object) {
    // Qt offers a factory other objects too, so the object name picks out the notice among plain
    // widgets. Returning null leaves the rest to Qt's usual handling.
    if (class_name == QLatin1String("QWidget") && object && object->isWidgetType() &&
        object->objectName() == QLatin1String(NOTICE_NAME))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

}  // namespace

ScreenReader::ScreenReader(QWidget* window, int coalesce_ms)
    : QObject(window), notice_(new QWidget(window)), timer_(new QTimer(this)) {
    // The static makes the installation happen once per process, however many readers are
    // constructed.
    static const bool installed = (QAccessible::installFactory(notice_factory), true);
    (void)installed;
    notice_->setObjectName(QLatin1String(NOTICE_NAME));
    notice_->setFocusPolicy(Qt::NoFocus);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // It must really be shown to be spoken, so it takes one pixel and lets mouse events through.
    notice_->setGeometry(0, 0, 1, 1);
    notice_->hide();
    timer_->setSingleShot(true);
    timer_->setInterval(coalesce_ms);
    connect(timer_, &QTimer::timeout, this, &ScreenReader::_flush);
    _watch_bus();
}

// Marks the state as told, so a late first answer from the bus cannot overwrite it.
void ScreenReader::set_running(bool on) {
    told_ = true;
    _follow(on);
}

// Signals real changes only. Switching off drops queued texts; a timer still running then finds
// nothing to flush.
void ScreenReader::_follow(bool on) {
    if (running_ == on) return;
    running_ = on;
    if (!on) pending_.clear();
    emit running_changed(on);
}

void ScreenReader::announce(const QString& text) {
    const QString t = text.simplified();
    if (!running_ || t.isEmpty()) return;
    if (!pending_.contains(t)) pending_ << t;
    // Later texts do not restart the timer, so a steady stream cannot postpone speech. At 300 ms,
    // texts arriving at 0, 100 and 250 are spoken together at 300.
    if (!timer_->isActive()) timer_->start();
}

void ScreenReader::_flush() {
    if (pending_.isEmpty()) return;
    const QString text = pending_.join(QStringLiteral(". "));
    pending_.clear();
    history_ << text;
    while (history_.size() > HISTORY_MAX) history_.removeFirst();
    // Shown anew each time: the reader speaks a notification when it appears, not when its name changes.
    notice_->hide();
    notice_->setAccessibleName(text);
    notice_->show();
}

void ScreenReader::_watch_bus() {
#ifdef ORVENDA_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the state stays off until set_running is called.
    if (!bus.isConnected()) return;
    const QString service = QStringLiteral("org.a11y.Bus"), path = QStringLiteral("/org/a11y/bus");
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, props, QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
    // Asked without waiting: the window's thread never blocks on the bus.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // The first answer only when nothing newer was said: a change or a caller may have come first.
        if (!reply.isError() && !told_) _follow(reply.value().variant().toBool());
        w->deleteLater();
    });
    bus.connect(service, path, props, QStringLiteral("PropertiesChanged"), this,
                SLOT(_on_properties_changed(QString, QVariantMap, QStringList)));
#endif
}

void ScreenReader::_on_properties_changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != QLatin1String("org.a11y.Status")) return;
    const auto it = changed.constFind(QStringLiteral("ScreenReaderEnabled"));
    // A change message lists only some properties; a missing entry says nothing about the reader.
    if (it == changed.constEnd()) return;
    told_ = true;
    _follow(it->toBool());
}

bool reader_running(const WindowContext& ctx) {
    return ctx.reader && ctx.reader->running();
}

// `interrupt` reaches the station's speech only. With neither reader nor station, nothing is said.
void announce(const WindowContext& ctx, const QString& text, bool interrupt) {
    if (reader_running(ctx))
        ctx.reader->announce(text);
    else if (ctx.station)
        ctx.station->speak(text, interrupt);
}

void announce_call(const WindowContext& ctx, const QString& call, const QString& suffix, bool interrupt) {
    // The reader gets the callsign as written: its operator spells it with the reader's own keys.
    if (reader_running(ctx))
        ctx.reader->announce(suffix.isEmpty() ? call : call + QLatin1Char(' ') + suffix);
    else if (ctx.station)
        ctx.station->speak_call(call, suffix, interrupt);
}

void speak_focus_read(const WindowContext& ctx, const QString& text, bool interrupt) {
    if (!reader_running(ctx) && ctx.station) ctx.station->speak(text, interrupt);
}

}  // namespace orvenda

// The window's state displays beyond the connection toggle: the reconnection, missing audio devices, and the
// first size on the screen it opens on.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "base/Constants.h"
#include "gui/MainWindow.h"
#include "gui/PanelStyles.h"
#include "gui/PttCard.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

void MainWindow::_on_reconnect_wait(int attempt, int seconds) {
    reconnect_attempt_ = attempt;
    reconnect_seconds_ = seconds;
    if (station_->link() == Station::Link::Reconnecting) _show_reconnecting();
}

void MainWindow::_show_reconnecting() {
    const QString text =
        reconnect_attempt_ == 0 ? ::tr("main.reconnecting")
        : reconnect_seconds_ > 0
            ? ::tr("main.reconnect_wait", {{"attempt", reconnect_attempt_}, {"seconds", reconnect_seconds_}})
            : ::tr("main.reconnect_trying", {{"attempt", reconnect_attempt_}});
    panel->show_info(text, color("orange"));
    lbl_conn_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color("orange")));
    lbl_conn_dot->setAccessibleDescription(text);
    btn_connect->setText(::tr("main.cancel_reconnect"));
    btn_connect->setAccessibleName(btn_connect->text());
    btn_connect->setToolTip(::tr("main.cancel_reconnect_tip"));
    btn_connect->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 12px; }"
                       "QPushButton:hover { background: #e67e22; }")
            .arg(color("orange")) +
        focus_frame());
    fit_min_size(btn_connect, CONNECT_MIN);
}

void MainWindow::_on_audio_devices(bool input, bool output) {
    // Without a device the meter stays at "-- dB": it says why instead, until a level shows the device works.
    const auto mark = [](QLabel* label, const char* reason) {
        label->setText(::tr("main.no_device"));
        label->setToolTip(::tr(reason));
        fit_min_size(label, DB_LABEL_MIN);
    };
    if (!output) mark(lbl_rx_db, "main.no_output_device");
    if (!input) mark(ptt_card->lbl_tx_db, "main.no_input_device");
}

void MainWindow::_fit_first_size() {
    const LayoutSettings l = settings_->settings().layout;
    QSize size(l.w.get(), l.h.get());
    std::optional<QPoint> pos;
    if (l.x.is_set() && l.y.is_set()) pos = QPoint(l.x.get(), l.y.get());
    QScreen* screen = pos ? QGuiApplication::screenAt(*pos + QPoint(size.width() / 2, size.height() / 2)) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // A size saved on a larger screen or at a smaller scale must not put the log and footer off screen.
        const QRect avail = screen->availableGeometry();
        size = size.boundedTo(avail.size());
        if (pos)
            pos = QPoint(std::clamp(pos->x(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())),
                         std::clamp(pos->y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - size.height())));
    }
    resize(size);
    if (pos) move(*pos);
}

}  // namespace orvenda

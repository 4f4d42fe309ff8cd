#include "ui/MainWindow.h"

#include "app/Constants.h"
#include "app/NetworkConfig.h"
#include "app/Signals.h"
#include "i18n/Lang.h"
#include "settings/SettingsStore.h"

#include <QCloseEvent>

namespace orvenda {

MainWindow::MainWindow(const QString& settings_path, QWidget* parent)
    : QMainWindow(parent),
      signals_(new Signals(this)),
      settings_(new SettingsStore(settings_path.isEmpty() ? SettingsStore::default_path() : settings_path,
                                  settings_path.isEmpty() ? SettingsStore::default_old_path() : QString(), network(),
                                  SettingsStore::SAVE_DEBOUNCE_MS, this)) {
    settings_->load();
    settings_->set_suspended(true);
    setWindowTitle(::tr("main.title"));
    setStyleSheet(QStringLiteral("QMainWindow { background: %1; }").arg(COLORS.value(QStringLiteral("bg"))));
    resize(settings_->integer("window_w"), settings_->integer("window_h"));
    settings_->set_suspended(false);
    settings_->update_buddy_set();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        settings_->save_immediate();
    }
    event->accept();
}

}  // namespace orvenda

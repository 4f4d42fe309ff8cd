#pragma once

#include <QMainWindow>

#include <memory>

namespace orvenda {

class Signals;
class SettingsStore;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString& settings_path = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    Signals* hub() const { return signals_; }
    SettingsStore* settings() const { return settings_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Signals* signals_;
    SettingsStore* settings_;
    bool closed_ = false;
};

}  // namespace orvenda

#pragma once

#include <QDialog>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/ThreadSet.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace orvenda {

class MidiInput;

// Learns which note or controller of a MIDI port keys the transmitter: the detect button listens for a while
// (a connection of its own beside the listener's) and the last note, or the first pushed controller, becomes
// the mapping.
class MidiMappingDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int DETECT_MS = 10000;
    static constexpr int DETECT_TICK_MS = 50;

    MidiMappingDialog(QWidget* parent, const QString& port_name, std::optional<int> current_note,
                      const QString& current_type);
    ~MidiMappingDialog() override;

    // (number or none, kind); the kind is "any" without a number.
    std::pair<std::optional<int>, QString> get_note() const;

    void start_detection();
    void stop_detection();
    bool listening() const { return listening_; }

    void done(int result) override;

    int detect_ms = DETECT_MS;  // tests shorten the listening time
    QLabel* lbl_device;
    QLabel* lbl_current;
    QPushButton* btn_detect;
    QLabel* lbl_status;
    QPlainTextEdit* log_view;
    QPushButton* btn_clear;
    QPushButton* btn_save;

private:
    void _take_detected();
    void _show_current();
    void _status(const QString& text, const char* colour, bool bold = false);
    void _clear();

    QString port_name_;
    std::optional<int> ptt_note_;
    std::optional<QString> ptt_type_;
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> detected_events_;  // oldest first; guarded by mutex_
    std::unique_ptr<MidiInput> listen_port_;
    LoopThread listen_thread_;
    QTimer* detect_timer_;
    QTimer* end_timer_;
    bool listening_ = false;
};

}  // namespace orvenda

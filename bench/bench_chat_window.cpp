// The chat view against a bare QTextDocument of the same texts: opening a conversation that holds the view's
// maximum of bubbles, and appending one bubble to it. Offscreen; the window's own markup and bookkeeping are
// what the ratio shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>

#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "gui/chat/ChatHtml.h"
#include "gui/chat/ChatView.h"
#include "gui/chat/ChatWindow.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

using namespace orvenda;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_chat_window";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

QString message_text(int i) {
    return QStringLiteral("Nachricht %1: guten Abend in die Runde, 73 und bis später auf TG 262").arg(i);
}

BubbleParts bubble(int i) {
    BubbleParts b;
    b.look = i % 3 == 0 ? BubbleParts::Look::Own : BubbleParts::Look::Incoming;
    b.sender = QStringLiteral("DL%1AB").arg(i % 10);
    b.time = QStringLiteral("12:00:00");
    b.msg_id = QStringLiteral("1797000000000_%1").arg(1000 + i);
    b.text = message_text(i);
    b.store_index = i;
    return b;
}

void fill(ChatView& view, int n) {
    for (int i = 0; i < n; ++i) view.append_entry(bubble_html(bubble(i)), i);
}

void BM_OpenFullView(benchmark::State& state) {
    app();
    for (auto _ : state) {
        ChatView view(ChatView::Kind::Group);
        view.resize(500, 400);
        fill(view, ChatView::MAX_VIEW_ENTRIES);
        benchmark::DoNotOptimize(view.document()->size());
    }
}
BENCHMARK(BM_OpenFullView)->Unit(benchmark::kMillisecond);

void BM_OpenBareDocument(benchmark::State& state) {
    app();
    for (auto _ : state) {
        QTextDocument doc;
        doc.setTextWidth(500);
        QString text;
        for (int i = 0; i < ChatView::MAX_VIEW_ENTRIES; ++i) text += message_text(i) + QLatin1Char('\n');
        doc.setPlainText(text);
        benchmark::DoNotOptimize(doc.size());
    }
}
BENCHMARK(BM_OpenBareDocument)->Unit(benchmark::kMillisecond);

void BM_AppendToFullView(benchmark::State& state) {
    app();
    ChatView view(ChatView::Kind::Group);
    view.resize(500, 400);
    fill(view, ChatView::MAX_VIEW_ENTRIES);
    int i = ChatView::MAX_VIEW_ENTRIES;
    for (auto _ : state) {
        view.append_entry(bubble_html(bubble(i)), i);
        ++i;
        benchmark::DoNotOptimize(view.document()->size());
    }
}
BENCHMARK(BM_AppendToFullView)->Unit(benchmark::kMicrosecond);

void BM_AppendBareLabel(benchmark::State& state) {
    app();
    QLabel label;
    label.resize(500, 40);
    int i = 0;
    for (auto _ : state) {
        label.setText(message_text(i++));
        benchmark::DoNotOptimize(label.sizeHint());
    }
}
BENCHMARK(BM_AppendBareLabel)->Unit(benchmark::kMicrosecond);

// A chat window of its own station, offline and silent, at the size the window opens with.
struct WindowBench {
    WindowBench() {
        window.play_sound = [](const QString&, double) {};
        window.resize(700, 520);
    }
    ~WindowBench() { station.shutdown(); }
    static StationConfig quiet() {
        StationConfig config;
        config.speech = false;
        config.chat_on_connect = false;
        config.save_on_shutdown = false;
        return config;
    }
    // The own callsign is in the settings before the station reads them.
    static SettingsStore& with_call(SettingsStore& s) {
        s.update([](Settings& v) { v.login.call = QStringLiteral("DL1AB"); });
        return s;
    }

    QApplication& application = app();
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("s.json"), QString(), network(), 1000};
    Signals hub;
    Station station{&with_call(settings), &hub, quiet()};
    ChatWindow window{&station, &settings};
};

// One received group message through the whole window path (routing, log line, unread mark, bubble, the
// acknowledgement posted) into a group view that holds its maximum. At 50 messages a second the window's
// thread spends 50 times this per second: 2 ms per message is 10 % of a core.
void BM_ReceiveIntoFullWindow(benchmark::State& state) {
    WindowBench b;
    ChatWindow& window = b.window;
    int i = 0;
    const auto message = [&i] {
        const std::string n = std::to_string(i++);
        return Json{{"type", "group"},
                    {"from", "DL2XY"},
                    {"text", "Nachricht " + n + ": guten Abend in die Runde, 73 und bis später auf TG 262"},
                    {"time", "12:00:00"},
                    {"msg_id", "1797000000000_" + n}};
    };
    for (int k = 0; k < ChatView::MAX_VIEW_ENTRIES; ++k) window.route_message(message());
    for (auto _ : state) {
        window.route_message(message());
        benchmark::DoNotOptimize(window.group_view()->document()->size());
    }
}
BENCHMARK(BM_ReceiveIntoFullWindow)->Unit(benchmark::kMicrosecond);

// A 4096 x 4096 picture, the largest taken, as a small JPEG, base64 as it travels.
const std::string& big_picture() {
    static const std::string text = [] {
        QImage img(4096, 4096, QImage::Format_RGB32);
        img.fill(QColor(30, 90, 160));
        for (int y = 0; y < img.height(); y += 1024)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, 40));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPEG", 10);
        return base64_encode(jpeg.toStdString());
    }();
    return text;
}

// The baseline: one such picture decoded whole, the work a window thread once did per received picture.
void BM_DecodePictureWhole(benchmark::State& state) {
    app();
    for (auto _ : state) benchmark::DoNotOptimize(decode_chat_picture(big_picture()).image.width());
    state.counters["KB"] = double(big_picture().size()) * 3 / 4 / 1024;
}
BENCHMARK(BM_DecodePictureWhole)->Unit(benchmark::kMillisecond);

// 200 such pictures received back to back, then the event loop run until every thumbnail is shown. The
// counters are the longest the window's thread was held at once: by one received message (max_receive_ms), by
// one pass of the event loop, which may hand over and draw several thumbnails (max_loop_ms).
void BM_PictureFloodIntoWindow(benchmark::State& state) {
    WindowBench b;
    ChatWindow& window = b.window;
    window.show();
    int n = 0;
    double max_stall = 0, max_receive = 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);  // the window drawn once before the pictures come
    for (auto _ : state) {
        QElapsedTimer timer;
        for (int i = 0; i < 200; ++i) {
            timer.start();
            window.route_message({{"from", "DL2XY"},
                                  {"type", "group"},
                                  {"image", big_picture()},
                                  {"time", "12:00:00"},
                                  {"msg_id", "1_" + std::to_string(n++)}});
            max_receive = std::max(max_receive, timer.nsecsElapsed() / 1e6);
        }
        const QUrl last(QStringLiteral("chatimg:") + window.pictures().newest());
        while (!window.group_view()->document()->resource(QTextDocument::ImageResource, last).isValid()) {
            timer.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            max_stall = std::max(max_stall, timer.nsecsElapsed() / 1e6);
        }
    }
    state.counters["max_receive_ms"] = max_receive;
    state.counters["max_loop_ms"] = max_stall;
}
BENCHMARK(BM_PictureFloodIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

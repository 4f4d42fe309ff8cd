// The speech engine against the real speech programs, speaking into a private PulseAudio whose speaker
// monitor the test records: speech must really arrive, and stop must really cut it off.
#include "speech/TTS.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

constexpr double LOUD = 200.0;         // RMS of a 20 ms block; espeak at volume 80 reaches thousands
constexpr int CUT_MARGIN_BLOCKS = 15;  // 300 ms for the kill and the sink's own latency
// Has to be still sounding when a test takes its next step: the stop, interrupt, full-queue and
// time-limit tests all act while this text is being spoken.
const QString LONG_TEXT = QStringLiteral(
    "Dies ist ein langer Satz, der viele Sekunden dauert, damit der Test ihn mitten im Sprechen abbrechen kann, "
    "und er geht noch weiter und weiter.");

bool on_path(const char* name) {
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// Each test gets a sound server and a recorder of its own, so the recorded blocks hold only the
// sound of that test.
class Speech : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ORVENDA_REQUIRE_PEER(on_path("espeak") || on_path("espeak-ng"), "espeak / espeak-ng not installed");
        audio_ = std::make_unique<test::VirtualAudio>();
        ORVENDA_REQUIRE_PEER(audio_->ok(), audio_->error().toStdString());
        recorder_ = std::make_unique<test::AudioRecorder>(*audio_);
        ORVENDA_REQUIRE_PEER(recorder_->ok(), "parec cannot record speaker.monitor");
    }
    void TearDown() override {
        // The recorder was built on the sound server, so it has to go first.
        recorder_.reset();
        audio_.reset();
    }

    bool wait_loud(int from_block = 0, std::chrono::milliseconds deadline = 10s) {
        // first_loud_block gives a block index, or -1 while nothing at or after from_block is
        // loud; index 0 is therefore already a hit.
        return test::wait_until([&] { return recorder_->first_loud_block(LOUD, from_block) >= 0; }, deadline);
    }
    // Waits until the recording has gone on for this long past the given sample.
    void record_until(qint64 sample, std::chrono::milliseconds more) {
        // Counts recorded samples, not clock time, so a recording that lags behind cannot end the
        // wait early. The 5 s on top are only slack for the deadline. A failed ASSERT here leaves
        // just this helper, and the calling test goes on.
        const qint64 target = sample + test::AudioRecorder::RATE * more.count() / 1000;
        ASSERT_TRUE(test::wait_until([&] { return recorder_->samples() >= target; }, more + 5s));
    }

    std::unique_ptr<test::VirtualAudio> audio_;
    std::unique_ptr<test::AudioRecorder> recorder_;
};

std::unique_ptr<TTS> enabled_tts(std::optional<QStringList> engine = std::nullopt,
                                 std::chrono::milliseconds limit = TTS::PROCESS_TIMEOUT) {
    auto tts = engine ? std::make_unique<TTS>(engine, limit) : std::make_unique<TTS>();
    // Switched on before anyone gets it, because a disabled TTS ignores new texts.
    tts->set_enabled(true);
    return tts;
}

}  // namespace

TEST_F(Speech, DetectedEngineSpeaksIntoTheSpeaker) {
    auto tts = enabled_tts();
    // The engine is an optional that the next line dereferences, so the test has to end here when
    // none was found.
    ASSERT_TRUE(tts->available());
    const QString program = tts->engine()->first();
    EXPECT_TRUE(program == "espeak" || program == "espeak-ng") << program.toStdString();
    tts->set_lang("en");
    tts->speak("Hello, this is a test.");
    ASSERT_TRUE(tts->wait_until_idle(15s));
    EXPECT_EQ(tts->spoken(), 1);
    EXPECT_EQ(tts->failures(), 0);
    const int first = recorder_->first_loud_block(LOUD);
    ASSERT_GE(first, 0) << "no speech reached the speaker";
    // 25 blocks of 20 ms are 500 ms, measured from the first loud block to the last, so pauses
    // between words count too.
    EXPECT_GT(recorder_->last_loud_block(LOUD) - first, 25) << "less than half a second of speech";
}

TEST_F(Speech, VolumeReachesTheSpeaker) {
    auto tts = enabled_tts();
    // Notes the block the recording has reached, speaks one text and takes the highest RMS from
    // that block on. Starting there keeps the loud text out of the quiet one's peak.
    const auto peak_of_one_text = [&](int volume) {
        tts->set_volume(volume);
        const int from = static_cast<int>(recorder_->samples() / test::AudioRecorder::BLOCK);
        tts->speak("Lautstärke");
        EXPECT_TRUE(tts->wait_until_idle(15s));
        // The program can end while its last sound is still in the sink, so the recording runs 200
        // ms longer before it is read.
        record_until(recorder_->samples(), 200ms);
        const std::vector<double> rms = recorder_->block_rms();
        double peak = 0;
        for (std::size_t i = static_cast<std::size_t>(from); i < rms.size(); ++i) peak = std::max(peak, rms[i]);
        return peak;
    };
    const double loud = peak_of_one_text(100);
    const double quiet = peak_of_one_text(25);
    EXPECT_GT(loud, 2.5 * quiet) << "loud " << loud << ", quiet " << quiet;
    // Without this a silent second text would pass the comparison above, since any peak exceeds
    // 2.5 times zero.
    EXPECT_GT(quiet, LOUD);
}

TEST_F(Speech, StopCutsOffWhatIsSpoken) {
    auto tts = enabled_tts();
    tts->speak(LONG_TEXT);
    // The stop has to hit speech that is already audible; stopping before the first sound would
    // prove nothing about cutting it off.
    ASSERT_TRUE(wait_loud());
    // Taken before stop(), so the time the kill needs is part of the margin.
    const qint64 cut_at = recorder_->samples();
    tts->stop();
    ASSERT_TRUE(tts->wait_until_idle(2s)) << "the worker did not move on after the kill";
    record_until(cut_at, 1500ms);
    // Turns the sample into a block index and adds the margin: a cut at 2 s is block 100, and
    // silence is demanded from block 115, which is 2.3 s.
    const int after = static_cast<int>(cut_at / test::AudioRecorder::BLOCK) + CUT_MARGIN_BLOCKS;
    EXPECT_EQ(recorder_->first_loud_block(LOUD, after), -1) << "speech went on after stop";
    const int last = recorder_->last_loud_block(LOUD);
    // The end of the last loud block, (last + 1) * 20 ms, less the time of the cut. The figure is
    // negative when the last loud block ended before the cut.
    std::printf("speech ended %lld ms after stop\n",
                static_cast<long long>((last + 1) * 20 - cut_at * 1000 / test::AudioRecorder::RATE));
    // A text that was cut off counts neither as spoken nor as failed.
    EXPECT_EQ(tts->spoken(), 0);
    EXPECT_EQ(tts->failures(), 0) << "an interrupt is no failure";
}

TEST_F(Speech, InterruptDropsWaitingTextsAndSpeaksTheNewOneNext) {
    auto tts = enabled_tts();
    tts->speak(LONG_TEXT);
    ASSERT_TRUE(wait_loud());
    tts->speak("Dieser Text wartet und wird verworfen.");
    // The text being spoken has already left the queue, so only the waiting one is counted.
    EXPECT_EQ(tts->pending().size(), 1);
    const qint64 cut_at = recorder_->samples();
    // The second argument asks for an interrupt: waiting texts are dropped and the running one is
    // cut off before the new text gets its turn.
    tts->speak("Ende", true);
    EXPECT_FALSE(tts->pending().contains("Dieser Text wartet und wird verworfen."));
    ASSERT_TRUE(tts->wait_until_idle(5s)) << "the long text was not cut off";
    EXPECT_EQ(tts->spoken(), 1) << "only the new text runs to its end";
    EXPECT_EQ(tts->failures(), 0);
    record_until(cut_at, 200ms);
    EXPECT_GE(recorder_->first_loud_block(LOUD, static_cast<int>(cut_at / test::AudioRecorder::BLOCK)), 0);
}

TEST_F(Speech, FullQueueDropsTheOldestWaitingText) {
    auto tts = enabled_tts();
    tts->speak(LONG_TEXT);
    // The long text must have left the queue before it is filled; otherwise it would be the oldest
    // entry and be dropped in place of "Text 1".
    ASSERT_TRUE(test::wait_until([&] { return tts->speaking() && tts->pending().isEmpty(); }));
    QStringList texts;
    for (int i = 1; i <= 11; ++i) texts << QStringLiteral("Text %1").arg(i);
    for (const QString& t : texts) tts->speak(t);
    // Eleven texts meet ten places: "Text 1" goes, and "Text 2" to "Text 11" stay in their order.
    EXPECT_EQ(tts->pending(), texts.mid(1));
    EXPECT_EQ(tts->pending().size(), TTS::QUEUE_CAPACITY);
    // Destruction drops the rest and cuts off the long text.
}

TEST_F(Speech, DisabledSpeechIgnoresNewTextsButSpeaksQueuedOnes) {
    auto tts = enabled_tts();
    tts->speak("Eins");
    tts->speak("Zwei");
    // The switch is checked when a text is handed in, not when it is spoken: the two texts queued
    // before it still run, the two calls after it add nothing.
    tts->set_enabled(false);
    tts->speak("Drei");
    tts->speak_call("N0CALL");
    EXPECT_FALSE(tts->pending().contains("Drei"));
    ASSERT_TRUE(tts->wait_until_idle(15s));
    EXPECT_EQ(tts->spoken(), 2);
}

TEST_F(Speech, TimeLimitKillsTheProgramAndTheNextTextFollows) {
    // The long text outlasts 1500 ms and is killed, which counts as a failure, unlike an
    // interrupt. "Ja" fits within the limit, hence one failure and one spoken text.
    auto tts = enabled_tts(QStringList{"espeak-ng"}, 1500ms);
    tts->speak(LONG_TEXT);
    tts->speak("Ja");
    ASSERT_TRUE(tts->wait_until_idle(5s));
    EXPECT_EQ(tts->failures(), 1);
    EXPECT_EQ(tts->spoken(), 1);
}

TEST_F(Speech, ProgramsThatFailAreReportedAndTheNextTextIsTried) {
    // Two ways to fail: the first program cannot be started, the second starts and exits with an
    // error. Each of the two texts is tried and counted.
    for (const QString& program : {QStringLiteral("/nonexistent/espeak"), QStandardPaths::findExecutable("false")}) {
        auto tts = enabled_tts(QStringList{program});
        tts->speak("a");
        tts->speak("b");
        ASSERT_TRUE(tts->wait_until_idle(5s));
        EXPECT_EQ(tts->failures(), 2) << program.toStdString();
        EXPECT_EQ(tts->spoken(), 0);
    }
}

TEST_F(Speech, HostileTextsAreSpokenLiterally) {
    QTemporaryDir work;
    const QString old_dir = QDir::currentPath();
    // The speech program inherits this empty directory, so a file made by a text taken as an
    // option or a shell command would turn up in it.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QStringList texts = {"-w pwned.wav",
                               "-wpwned2.wav",
                               "--stdout",
                               "$(touch made1)",
                               "`touch made2`; touch made3",
                               "'; touch made4; '\" > made5"};
    auto tts = enabled_tts(std::nullopt, 15s);
    for (const QString& t : texts) tts->speak(t);
    // Kept in a variable so that the old directory is restored before an ASSERT can leave the
    // test; the temporary one is deleted at its end.
    const bool idle = tts->wait_until_idle(40s);
    QDir::setCurrent(old_dir);
    ASSERT_TRUE(idle);
    EXPECT_EQ(tts->failures(), 0);
    EXPECT_EQ(tts->spoken(), texts.size());
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_GE(recorder_->first_loud_block(LOUD), 0) << "the texts were not spoken";
}

TEST_F(Speech, SpdSaySpeaksIntoTheSpeaker) {
    ORVENDA_REQUIRE_PEER(on_path("spd-say"), "spd-say not installed");
    // A speech daemon of our own: it starts on the first spd-say and finds the private PulseAudio.
    const QByteArray old_runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = audio_->dir() + "/speechd-runtime";
    QDir().mkpath(runtime);
    // Set before the engine starts any program, since child processes take their environment from
    // this one.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    {
        // With -w spd-say returns only once the text has been spoken, so idle means the end of
        // speech. The inner scope destroys the TTS before the old environment comes back.
        auto tts = enabled_tts(QStringList{"spd-say", "-w"});
        tts->speak("Hallo, hier spricht der Sprachdienst.");
        EXPECT_TRUE(tts->wait_until_idle(20s));
        EXPECT_EQ(tts->failures(), 0);
        EXPECT_EQ(tts->spoken(), 1);
        EXPECT_TRUE(wait_loud(0, 3s)) << "no speech reached the speaker";
    }
    qputenv("XDG_RUNTIME_DIR", old_runtime);
    // The daemon would end after a few idle seconds; end it now, by the pid it wrote.
    const QByteArray pid = test::read_file(runtime + "/speech-dispatcher/pid/speech-dispatcher.pid").trimmed();
    // toInt gives 0 for text that is no number, and kill with pid 0 would signal the test's own
    // process group, so only a pid above 1 is used.
    if (pid.toInt() > 1) ::kill(pid.toInt(), SIGTERM);
}

TEST_F(Speech, CliSaysTextWithTheSettingsLanguageAndVolume) {
    QTemporaryDir work;
    const QString settings = work.filePath("settings.json");
    // Speech is switched off in these settings, yet --say is expected to be heard.
    test::write_file(settings, R"({"language": "en", "tts_volume": 60, "tts_enabled": false})");
    QProcess cli;
    cli.setWorkingDirectory(work.path());
    // The text starts like an espeak option. Were it taken as one, said.wav would appear in the
    // working directory and the speaker would stay silent.
    cli.start(ORVENDA_CLI_PATH, {"--settings", settings, "--say", "-w said.wav Good morning"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // Returns once spoken: the speech is already in the recording.
    record_until(recorder_->samples(), 100ms);
    EXPECT_GE(recorder_->first_loud_block(LOUD), 0);
    EXPECT_FALSE(QFile::exists(work.filePath("said.wav")));
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
}

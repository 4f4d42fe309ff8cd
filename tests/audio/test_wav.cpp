#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "audio/TransmissionRecorder.h"
#include "audio/Wav.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

using namespace orvenda;

namespace {

// Takes the size in the header from the data, so the result is consistent. Tests that need a
// broken file damage it afterwards.
QByteArray wav_bytes(int rate, int channels, int bits, const QByteArray& data) {
    return wav_header(rate, channels, bits, static_cast<std::uint32_t>(data.size())) + data;
}

}  // namespace

TEST(Wav, ParsesPcmAndSkipsOtherChunks) {
    QByteArray data("\x01\x00\xff\x7f", 4);
    WavData w;
    QString err;
    ASSERT_TRUE(parse_wav(wav_bytes(16000, 1, 16, data), w, err)) << err.toStdString();
    EXPECT_EQ(w.sample_rate, 16000);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits_per_sample, 16);
    EXPECT_EQ(w.data, data);

    // A LIST chunk of odd length (padded) between fmt and data.
    QByteArray with_list = wav_bytes(16000, 1, 16, data);
    // The data chunk starts at 36: 12 bytes of RIFF header, then 8 + 16 for fmt. The inserted
    // chunk announces 3 bytes and takes 4, so a parser that forgets the padding looks for the next
    // chunk one byte too early. The literal is split because \x00abc would be read as a single hex
    // escape, and the length is given because the text contains zero bytes.
    with_list.insert(36, QByteArray("LIST\x03\x00\x00\x00"
                                    "abc\x00",
                                    12));
    ASSERT_TRUE(parse_wav(with_list, w, err)) << err.toStdString();
    EXPECT_EQ(w.data, data);
}

TEST(Wav, RefusesBrokenFilesWithReason) {
    const QByteArray good = wav_bytes(16000, 1, 16, QByteArray(100, '\1'));
    QByteArray adpcm = good;
    // Offset 20 is the low byte of the format tag, where 1 stands for plain PCM.
    adpcm[20] = 2;
    struct Case {
        QByteArray bytes;
        const char* reason;
    };
    // The good file has 44 + 100 bytes. Cut to 60 it has 16 of the 100 announced data bytes; cut
    // to 30 it ends inside the fmt chunk. The file with 7 channels has 14 bytes of data, one whole
    // frame, so it is the channel count that gets it refused.
    const Case cases[] = {
        {QByteArray("hello world, not a wav"), "not a WAV"},
        {QByteArray(), "not a WAV"},
        {good.left(60), "truncated"},
        {good.left(30), "truncated"},
        {adpcm, "not plain PCM"},
        {wav_bytes(16000, 7, 16, QByteArray(14, '\0')), "unsupported"},
    };
    for (const Case& c : cases) {
        WavData w;
        QString err;
        EXPECT_FALSE(parse_wav(c.bytes, w, err));
        EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << err.toStdString();
    }
}

TEST(Wav, VoiceReaderAcceptsOnlySixteenKilohertzMono16Bit) {
    QTemporaryDir dir;
    const QString ok = dir.filePath("ok.wav"), stereo = dir.filePath("st.wav"), rate = dir.filePath("r.wav");
    test::write_file(ok, wav_bytes(16000, 1, 16, QByteArray("\x10\x00\xf0\xff", 4)));
    // Eight bytes are whole frames in both files, two in stereo and four in mono, so the format is
    // the reason for refusal and not the length.
    test::write_file(stereo, wav_bytes(16000, 2, 16, QByteArray(8, '\0')));
    test::write_file(rate, wav_bytes(48000, 1, 16, QByteArray(8, '\0')));
    std::vector<std::int16_t> s;
    QString err;
    ASSERT_TRUE(read_voice_wav(ok, s, err));
    // The bytes f0 ff are the little-endian form of -16.
    EXPECT_EQ(s, (std::vector<std::int16_t>{16, -16}));
    EXPECT_FALSE(read_voice_wav(stereo, s, err));
    EXPECT_TRUE(err.contains(QLatin1String("only 16000 Hz mono 16-bit"))) << err.toStdString();
    EXPECT_FALSE(read_voice_wav(rate, s, err));
    EXPECT_TRUE(err.contains(QLatin1String("48000 Hz")));
    EXPECT_FALSE(read_voice_wav(dir.filePath("missing.wav"), s, err));
    EXPECT_TRUE(err.contains(QLatin1String("cannot open")));
}

TEST(Wav, VoiceReaderTableOfSourcesAndHeaders) {
    QTemporaryDir dir;
    const QByteArray pcm("\x10\x00\xf0\xff\x20\x00", 6);
    // A streaming writer (a speech program writing to a pipe) cannot know the length: the data runs to the end.
    const auto streaming = [&](std::uint32_t announced) {
        QByteArray b = wav_header(16000, 1, 16, 0) + pcm;
        // Overwrites the data chunk's size at offsets 40 to 43, lowest byte first: 1000 is stored
        // as e8 03 00 00.
        for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<char>((announced >> (8 * i)) & 0xff);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t samples;  // 0: refused
        const char* reason;
    };
    // The three samples are the 6 bytes of `pcm`. The two huge sizes are accepted as "length
    // unknown", but 1000 announced bytes with 6 present count as a truncated file.
    const Case cases[] = {
        {"streaming 0xFFFFFFFF", streaming(0xffffffffU), 3, ""},
        {"streaming 0x7FFFF000", streaming(0x7ffff000U), 3, ""},
        {"empty data chunk", wav_bytes(16000, 1, 16, {}), 0, "holds no audio"},
        {"really truncated", streaming(1000), 0, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.wav").arg(QLatin1String(c.name)));
        test::write_file(path, c.bytes);
        std::vector<std::int16_t> s;
        QString err;
        EXPECT_EQ(read_voice_wav(path, s, err), c.samples > 0) << err.toStdString();
        // A refused file must also leave the vector empty.
        EXPECT_EQ(s.size(), c.samples);
        EXPECT_TRUE(err.contains(QLatin1String(c.reason))) << err.toStdString();
    }
#ifndef _WIN32
    // A device reports no size: the bound holds while reading, long before the memory would run out.
    std::vector<std::int16_t> s;
    QString err;
    // The device delivers zeros without end. The error names the size and not a missing WAV
    // header, so the bound is met before the content is judged.
    EXPECT_FALSE(read_voice_wav(QStringLiteral("/dev/zero"), s, err));
    EXPECT_TRUE(err.contains(QLatin1String("larger than 64 MiB"))) << err.toStdString();
#endif
}

#ifndef _WIN32
namespace {
// Lowers the file-size limit for one scope: writes beyond it fail as on a full disk.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error the recorder can report. It stays ignored after the
        // scope.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lower = old;
        // Lowers the soft limit and keeps the hard one, since a process without privileges could
        // not raise that again in the destructor.
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The limit holds for the whole process, so it has to be restored before a later recording or
    // another test writes a file.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};
}  // namespace

TEST(TransmissionRecorder, WriteErrorsAreReportedCountedAndLeaveHonestFiles) {
    QTemporaryDir dir;
    QStringList errors;
    TransmissionRecorder rec(dir.path(), {}, [&](const QString& line) { errors << line; });
    const std::vector<std::int16_t> second(16000, 1000);  // 32000 bytes
    // The flush is part of the helper, so the whole transmission, up to the finished file, runs
    // under the limit of the calling scope.
    const auto transmission = [&](const QString& call) {
        rec.talker_start(262, call);
        rec.frame(second.data(), second.size());
        rec.talker_stop();
        return rec.flush(true);
    };
    QString cut, lost;
    {
        // The full file would take 44 + 32000 bytes. Within 10000 there is room for the header and
        // at most 4978 samples.
        const FileSizeLimit limit(10000);
        cut = transmission(QStringLiteral("CUT"));
    }
    {
        const FileSizeLimit limit(20);  // not even the header fits
        lost = transmission(QStringLiteral("LOST"));
    }
    const QString fine = transmission(QStringLiteral("FINE"));  // the recorder keeps going

    EXPECT_EQ(rec.failures(), 2);
    // One error line for each failed recording and none for the whole one.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains("unvollständig") && errors[0].contains("CUT")) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains("fehlgeschlagen") && errors[1].contains("LOST")) << errors[1].toStdString();
    // The cut file's header tells exactly what reached the disk.
    ASSERT_FALSE(cut.isEmpty());
    std::vector<std::int16_t> back;
    QString err;
    ASSERT_TRUE(read_voice_wav(cut, back, err)) << err.toStdString();
    // Two bytes per sample after the 44-byte header: any other size would mean the header and the
    // file disagree.
    EXPECT_EQ(QFileInfo(cut).size(), 44 + static_cast<qint64>(back.size()) * 2);
    EXPECT_GT(back.size(), 0u);
    EXPECT_LT(back.size(), second.size());
    // A recording that could not even store its header yields no path, and the directory must hold
    // no file for it.
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*LOST*")}, QDir::Files).size(), 0);
    ASSERT_TRUE(read_voice_wav(fine, back, err)) << err.toStdString();
    EXPECT_EQ(back.size(), second.size());
    // Each file is written under a name of its own first: none of those is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QFileInfo(cut).fileName(), QFileInfo(fine).fileName()}));
}
#endif

TEST(Wav, WriterRoundTripsAndFixesSizesOnFinish) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.wav");
    std::vector<std::int16_t> frame(700);
    // Runs from -14000 to 13960 in steps of 40, so the values fit 16 bits and a lost or shifted
    // sample shows.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::int16_t>(i * 40 - 14000);
    {
        // The inner scope matters: the sizes in the header are completed when the writer is
        // destroyed, so the file can be read only after that.
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(path, 16000, err));
        ASSERT_TRUE(w.write(frame.data(), frame.size()));
        ASSERT_TRUE(w.write(frame.data(), 10));
    }  // destructor finishes
    std::vector<std::int16_t> back;
    QString err;
    ASSERT_TRUE(read_voice_wav(path, back, err)) << err.toStdString();
    ASSERT_EQ(back.size(), 710u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.begin()));
    // The second write follows the first without a gap: sample 709 is the tenth of the repeated
    // ones.
    EXPECT_EQ(back[709], frame[9]);
}

TEST(TransmissionRecorder, OneFilePerTransmissionWithSafeNames) {
    QTemporaryDir dir;
    TransmissionRecorder rec(dir.path());
    const std::vector<std::int16_t> frame(8000, 1234);  // half a second: the shortest kept
    rec.frame(frame.data(), frame.size());  // before any talker: not recorded
    rec.talker_start(262, QStringLiteral("DL1ABC-2"));
    rec.frame(frame.data(), frame.size());
    rec.frame(frame.data(), frame.size());
    rec.talker_start(3000000000U, QStringLiteral("../../etc/x y"));  // a new talker ends the previous file
    rec.frame(frame.data(), frame.size());
    rec.talker_stop();
    const QString last = rec.flush(true);
    rec.talker_start(262, QStringLiteral("---"));  // audio ahead of its announcement
    rec.frame(frame.data(), frame.size());
    rec.talker_start(262, QStringLiteral("DL2XYZ"));
    rec.frame(frame.data(), frame.size());
    rec.talker_stop();
    rec.talker_start(262, QStringLiteral("EMPTY"));
    rec.talker_stop();
    EXPECT_TRUE(rec.flush(true).isEmpty());  // nothing heard, nothing written

    const QStringList files = rec.files();
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[2].endsWith(QStringLiteral("_DL2XYZ_TG262.wav"))) << files[2].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_DL1ABC-2_TG262.wav"))) << files[0].toStdString();
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("_______etc_x_y_TG3000000000.wav"))) << files[1].toStdString();
    EXPECT_EQ(QFileInfo(files[1]).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(last, files[1]);
    std::vector<std::int16_t> back;
    QString err;
    ASSERT_TRUE(read_voice_wav(files[0], back, err));
    EXPECT_EQ(back.size(), 16000u);
    EXPECT_EQ(back[0], 1234);
}

TEST(TransmissionRecorder, DatagramsTrailingTheStopStayInTheirFile) {
    QTemporaryDir dir;
    double now = 100.0;
    TransmissionRecorder rec(dir.path(), [&] { return now; });
    const std::vector<std::int16_t> frame(8000, 99);  // half a second: the shortest kept
    std::vector<std::int16_t> back;
    QString err;

    rec.talker_start(262, QStringLiteral("DL1ABC"));
    rec.frame(frame.data(), frame.size());
    rec.talker_stop();  // the stop overtook the last datagram
    now += 0.1;
    rec.frame(frame.data(), frame.size());
    EXPECT_TRUE(rec.flush().isEmpty());  // still within the grace
    now += TransmissionRecorder::TAIL_GRACE + 0.01;
    rec.frame(frame.data(), frame.size());  // too late: not part of it any more
    const QString first = rec.flush();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(read_voice_wav(first, back, err)) << err.toStdString();
    EXPECT_EQ(back.size(), 16000u);

    // A new talker within the grace writes the ended transmission at once and starts its own file; the
    // pending flush of the first stop must not cut the new one short.
    rec.talker_start(262, QStringLiteral("DL2XYZ"));
    rec.frame(frame.data(), frame.size());
    rec.talker_stop();
    rec.talker_start(262, QStringLiteral("DL3QRS"));
    rec.frame(frame.data(), frame.size());
    now += 0.1;
    rec.frame(frame.data(), frame.size());
    EXPECT_TRUE(rec.flush().isEmpty());
    ASSERT_EQ(rec.files().size(), 2);
    EXPECT_TRUE(rec.files()[1].endsWith(QStringLiteral("_DL2XYZ_TG262.wav")));
    rec.talker_stop();
    now += TransmissionRecorder::TAIL_GRACE + 0.01;
    const QString third = rec.flush();
    ASSERT_TRUE(read_voice_wav(third, back, err)) << err.toStdString();
    EXPECT_EQ(back.size(), 16000u);
}

// A reflector announcing one-frame talkers by the thousand made a file each. Too short to hear is not kept, and a
// minute holds at most FILES_PER_MINUTE files, with one line each time the bound starts dropping recordings.
TEST(TransmissionRecorder, ShortTransmissionsAreNotKeptAndFilesAreBoundedPerMinute) {
    QTemporaryDir dir;
    double now = 100.0;
    QStringList lines;
    TransmissionRecorder rec(dir.path(), [&] { return now; }, [&](const QString& line) { lines << line; });
    const auto transmission = [&](int i, std::size_t samples) {
        const std::vector<std::int16_t> pcm(samples, 500);
        rec.talker_start(262, QStringLiteral("N%1").arg(i));
        rec.frame(pcm.data(), pcm.size());
        rec.talker_stop();
        now += 0.01;
        return rec.flush(true);
    };
    const std::size_t half_second = 8000;
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(transmission(i, 320).isEmpty());  // one frame each
    EXPECT_TRUE(transmission(300, half_second - 1).isEmpty());
    EXPECT_FALSE(transmission(301, half_second).isEmpty());
    EXPECT_TRUE(lines.isEmpty());

    for (int i = 0; i < 600; ++i) transmission(1000 + i, half_second);  // ten times the bound, within 7 s
    EXPECT_EQ(rec.files().size(), TransmissionRecorder::FILES_PER_MINUTE);
    EXPECT_EQ(rec.dropped(), 600 + 1 - TransmissionRecorder::FILES_PER_MINUTE);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "⚠️ Aufnahme: 60 Dateien in einer Minute, weitere Aufnahmen werden verworfen");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), TransmissionRecorder::FILES_PER_MINUTE);

    // A minute later there is room again, and the next run of drops says so once more.
    now += 60.0;
    EXPECT_FALSE(transmission(2000, half_second).isEmpty());
    for (int i = 0; i < 100; ++i) transmission(3000 + i, half_second);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(rec.failures(), 0);
}

// Recordings onto a real file system that fills up: each transmission that does not fit says so, only whole
// files count as written, and the recorder keeps trying, so recordings succeed again once there is room.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "audio/TransmissionRecorder.h"
#include "audio/Wav.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(RecorderFullDisk, EachTransmissionThatDoesNotFitIsReportedAndSpaceFreedIsUsedAgain) {
    test::SmallDisk disk(QStringLiteral("300k"));
    ORVENDA_REQUIRE_PEER(disk.ok(), disk.error().toStdString());
    QStringList errors;
    TransmissionRecorder rec(disk.path(), {}, [&](const QString& line) { errors << line; });
    const std::vector<std::int16_t> three_seconds(3 * 16000, 1200);  // 96 000 bytes: three fit into 300 KiB
    const auto transmission = [&](int i) {
        rec.talker_start(262, QStringLiteral("N%1").arg(i));
        for (std::size_t at = 0; at < three_seconds.size(); at += 320) rec.frame(three_seconds.data() + at, 320);
        rec.talker_stop();
        return rec.flush(true);
    };

    QStringList files;
    for (int i = 1; i <= 8; ++i) files << transmission(i);

    // Three whole files, the fourth cut to what fitted, the rest lost: one error line each for those five.
    EXPECT_EQ(rec.failures(), 5);
    ASSERT_EQ(errors.size(), 5) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("❌ Aufnahme unvollständig: ")) && errors[0].contains("N4"))
        << errors[0].toStdString();
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(errors[i].startsWith(QStringLiteral("❌ Aufnahme fehlgeschlagen: ")) &&
                    errors[i].contains(QStringLiteral("N%1").arg(i + 4)))
            << errors[i].toStdString();
        EXPECT_TRUE(errors[i].contains(QLatin1String("No space left on device"))) << errors[i].toStdString();
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const QString& file = files[i];
        if (i >= 4) {
            EXPECT_TRUE(file.isEmpty());
            continue;
        }
        std::vector<std::int16_t> back;
        QString err;
        ASSERT_TRUE(read_voice_wav(file, back, err)) << err.toStdString();
        // The header tells exactly what reached the disk.
        EXPECT_EQ(QFileInfo(file).size(), 44 + static_cast<qint64>(back.size()) * 2);
        if (i < 3)
            EXPECT_EQ(back, three_seconds);
        else
            EXPECT_LT(back.size(), three_seconds.size());
    }
    // Only the four recordings: nothing written under a temporary name is left behind.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files).size(), 4)
        << QDir(disk.path()).entryList(QDir::Files).join(' ').toStdString();

    // Room again: the next transmission is recorded whole.
    for (int i = 0; i < 4; ++i) QFile::remove(files[i]);
    const QString again = transmission(9);
    std::vector<std::int16_t> back;
    QString err;
    ASSERT_TRUE(read_voice_wav(again, back, err)) << err.toStdString();
    EXPECT_EQ(back, three_seconds);
    EXPECT_EQ(rec.failures(), 5);
    EXPECT_EQ(errors.size(), 5);
}

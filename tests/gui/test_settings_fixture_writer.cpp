// The program's own sequence (first start, setup dialog confirmed and applied by the station, profiles, the
// migration of an older file, a hand-edited file) run again must write exactly the committed fixtures.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace {

QString data_dir() {
    const QString data = qEnvironmentVariable("ORVENDA_TEST_DATA");
    return QDir(data.isEmpty() ? QStringLiteral(ORVENDA_SOURCE_DIR "/tests/data") : data)
        .filePath(QStringLiteral("settings"));
}

}  // namespace

TEST(SettingsFixtureWriter, TheSameStepsWriteTheSameFiles) {
    orvenda::test::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* input : {"migration_input.json", "foreign_input.json"})
        orvenda::test::write_file(dir.filePath(QString::fromLatin1(input)),
                                  orvenda::test::read_file(QDir(data_dir()).filePath(QString::fromLatin1(input))));
    QByteArray output;
    ASSERT_EQ(orvenda::test::run_program(QStringLiteral(SETTINGS_FIXTURE_WRITER), {dir.path()}, &output), 0)
        << output.toStdString();
    for (const char* name : {"fresh.json", "setup_change.json", "profiles.json", "migrated.json", "foreign.json"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(orvenda::test::read_file(dir.filePath(QString::fromLatin1(name))).toStdString(),
                  orvenda::test::read_file(QDir(data_dir()).filePath(QString::fromLatin1(name))).toStdString());
    }
}

// Where a save goes and when it must not happen: links of a dotfiles setup, hard links, files that could not be
// read or copied aside, pipes as the source, and two programs saving at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "StoreKeys.h"
#include "base/Signals.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Gives each test its own folder and gathers what the stores report. The stores are locals of the
// tests, so they are gone before the failures list their connection writes to.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    // A store on `path`, loaded, with the failed-save lines collected.
    std::unique_ptr<SettingsStore> store_on(const QString& path) {
        auto store = std::make_unique<SettingsStore>(path, QString(), NetworkConfig{}, 30);
        // Connected before load(), so a failure reported during loading is counted as well.
        QObject::connect(store.get(), &SettingsStore::save_failed, [this](const QString& line) { failures << line; });
        store->load();
        return store;
    }
    // Temporary files of a save left anywhere in the folder.
    QStringList leftovers() const {
        QStringList out;
        QDir d(dir.path());
        // Hidden is needed because the temporary file of a dot file may start with a dot too. The
        // listing does not descend into subfolders.
        for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.contains(QLatin1String(".tmp."))) out << name;
        return out;
    }

    QTemporaryDir dir;
    QStringList failures;
};

}  // namespace

#ifndef _WIN32

TEST_F(SettingsFile, SaveThroughASymbolicLinkUpdatesItsTargetAndKeepsTheLink) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("dotfiles"));
    struct Case {
        const char* name;
        QString link;
        QString link_to;  // as written in the link (relative or absolute)
        QString target;   // the file that must hold the save
        bool target_exists;
    };
    // The order matters: "chain" points at a.json, the link made by the "absolute" case, so its
    // save has to follow two links to reach dotfiles/a.json.
    const Case cases[] = {
        {"absolute", at("a.json"), at("dotfiles/a.json"), at("dotfiles/a.json"), true},
        {"relative", at("r.json"), "dotfiles/r.json", at("dotfiles/r.json"), true},
        {"dangling", at("d.json"), at("dotfiles/new.json"), at("dotfiles/new.json"), false},
        {"chain", at("c.json"), at("a.json"), at("dotfiles/a.json"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dangling case gets no file here, so the save itself must create the target. In the
        // chain case the target is still there from the first case.
        if (c.target_exists && !QFileInfo::exists(c.target)) test::write_file(c.target, R"({"call": "OLD"})");
        // The link text is stored as given. "dotfiles/r.json" is therefore resolved from the
        // folder of the link, not from the working directory of the test.
        ASSERT_EQ(::symlink(QFile::encodeName(c.link_to).constData(), QFile::encodeName(c.link).constData()), 0);
        auto store = store_on(c.link);
        test::set_file_keys(*store, {{"call", c.name}});
        ASSERT_TRUE(store->write());
        // A save that renamed its temporary file onto the link's own name would leave a plain file
        // here and the target with its old content.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        EXPECT_EQ(Json::parse(test::read_file(c.target).toStdString())["call"], c.name);
        // The record can hold the operator's key, so group and others get no read access, even on
        // a newly created target.
        EXPECT_EQ(QFileInfo(c.target).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        // leftovers() sees just the top folder, so the folder of the targets needs its own look.
        EXPECT_TRUE(QDir(at("dotfiles")).entryList({"*.tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(SettingsFile, HardLinkedFileKeepsItsIdentity) {
    const QString path = at("s.json"), other = at("backup-name.json");
    test::write_file(path, R"({"call": "OLD"})");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);

    auto store = store_on(path);
    test::set_file_keys(*store, {{"call", "NEW"}});
    ASSERT_TRUE(store->write());
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    // The same inode and two links show that the content was rewritten in place. Renaming a new
    // file over the path would leave the other name behind with "OLD".
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(test::read_file(other), test::read_file(path));
    EXPECT_EQ(Json::parse(test::read_file(other).toStdString())["call"], "NEW");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SettingsFile, FilesASaveMustNotReplace) {
    // Each holds (or may hold) the operator's callsign and key; defaults must never be written over them.
    const QString sparse = at("sparse.json"), folder = at("folder.json"), no_copy = at("nocopy.json");
    const int fd = ::open(QFile::encodeName(sparse).constData(), O_WRONLY | O_CREAT, 0600);
    // Sets the length without writing data, so the file is far over the size the store accepts but
    // takes almost no disk space.
    ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);  // 1 GB, mostly holes
    ::close(fd);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
    test::write_file(no_copy, R"({"call": "N0CALL", "key": "secret",)");  // damaged...
    // A folder already sits at the name the store uses for its copy, so the copy fails and the
    // damaged file stays the sole holder of its content.
    ASSERT_TRUE(QDir(dir.path()).mkdir("nocopy.json.damaged"));           // ...and its copy cannot be made
    struct Case {
        QString path;
        const char* reason;
    };
    for (const Case& c : {Case{sparse, "zu groß"}, Case{folder, "Ordner"}, Case{no_copy, "keine Kopie"}}) {
        SCOPED_TRACE(c.path.toStdString());
        // Only the small damaged file is read for comparison. The folder and the 1 GB file give an
        // empty array here and are checked by type and size after the loop.
        const QByteArray before =
            QFileInfo(c.path).isFile() && QFileInfo(c.path).size() < 1000 ? test::read_file(c.path) : QByteArray();
        // Cleared before loading, so the count of one below covers load and write together: the
        // block itself adds no failure line, the refused write adds one.
        failures.clear();
        auto store = store_on(c.path);
        EXPECT_TRUE(store->save_blocked().contains(QString::fromUtf8(c.reason))) << store->save_blocked().toStdString();
        EXPECT_FALSE(store->write());
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("unverändert")) << failures[0].toStdString();
        if (!before.isEmpty()) {
            EXPECT_EQ(test::read_file(c.path), before);
        }
        // For nocopy.json the name exists as the folder made above, hence the test for a regular
        // file.
        EXPECT_FALSE(QFileInfo::exists(c.path + ".damaged") && QFileInfo(c.path + ".damaged").isFile());
    }
    EXPECT_EQ(QFileInfo(sparse).size(), 1LL << 30);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SettingsFile, TheWindowLogNamesARefusedSave) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("settings.json"));
    Signals hub;
    QStringList lines;
    QObject::connect(&hub, &Signals::log,
                     [&](const QString& text, const QString& level) { lines << level + ": " + text; });
    auto store = store_on(at("settings.json"));
    store->report_to(&hub);  // as the window does once its log exists
    // The block was found in load(), before the hub was attached, so report_to has to pass on the
    // earlier finding at once or the window would never show it.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("err: ⚠️ Settings werden nicht gespeichert")) << lines[0].toStdString();
    store->save_immediate();  // what closing the window does
    // The refusal is said again for each attempt, here as a second line with its own wording.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("speichern fehlgeschlagen") && lines[1].contains("unverändert"))
        << lines[1].toStdString();
}

TEST_F(SettingsFile, DamagedFileIsCopiedAsReadThenReplaced) {
    const QString path = at("s.json");
    const QByteArray damaged = R"({"call": "N0CALL", "key": "secret",)";
    test::write_file(path, damaged);
    auto store = store_on(path);
    // The copy succeeded, so saving is allowed. This is the counterpart to nocopy.json, where the
    // failed copy blocks it.
    EXPECT_TRUE(store->save_blocked().isEmpty());
    EXPECT_EQ(test::read_file(path + ".damaged"), damaged);
    // The copy holds the same key as the original and must be just as private.
    EXPECT_EQ(QFileInfo(path + ".damaged").permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    ASSERT_TRUE(store->write());
    // Nothing is salvaged from the damaged text: the new file starts with an empty callsign, and
    // "N0CALL" survives only in the copy.
    EXPECT_EQ(Json::parse(test::read_file(path).toStdString())["call"], "");
}

TEST_F(SettingsFile, APipeIsReadOnceForTheLanguageAndTheRecord) {
    const QString fifo = at("settings.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own
    // thread. The reader is read_early_language below.
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        const std::string text = R"({"language": "en", "call": "N0PIPE"})";
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
    });
    EXPECT_EQ(read_early_language(fifo), "en");
    writer.join();
    auto store = store_on(fifo);  // the pipe is empty now: the content read above serves
    EXPECT_EQ(store->settings().login.call, "N0PIPE");
    // A second read of the drained pipe could look like a damaged file, so no copy may appear.
    EXPECT_FALSE(QFileInfo::exists(fifo + ".damaged"));
    EXPECT_FALSE(store->write());  // nothing can be saved into a pipe
    EXPECT_TRUE(failures.value(0).contains("keine normale Datei")) << failures.value(0).toStdString();
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndTheNextSaveRetries) {
    const QString path = at("s.json");
    auto store = store_on(path);
    test::set_file_keys(*store, {{"call", "OLD"}});
    ASSERT_TRUE(store->write());
    const QByteArray before = test::read_file(path);
    // A file-size limit below the record's size makes the write fail as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error. By default the signal would
    // end the whole test program.
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    test::set_file_keys(*store, {{"call", "NEW"}});
    // The result is kept and judged after the limit is lifted, because the limit holds for the
    // whole process and a failed assertion in between would leave it in place for later tests.
    const bool written = store->write();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(written);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("speichern fehlgeschlagen"));
    EXPECT_EQ(test::read_file(path), before);
    EXPECT_TRUE(leftovers().isEmpty());
    // The failed save does not roll back the settings in memory, so the retry writes "NEW" without
    // a further edit.
    EXPECT_EQ(store->settings().login.call, "NEW");
    ASSERT_TRUE(store->write());
    EXPECT_EQ(Json::parse(test::read_file(path).toStdString())["call"], "NEW");
}

TEST_F(SettingsFile, TwoProgramsSavingAtOnceBothSucceed) {
    // Each saver writes in a loop and exits 1 at its first failed save.
    const QString path = at(".orvenda_settings.json");
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        p->start(QStringLiteral(SETTINGS_SAVE_LOOP), {path});
        ASSERT_TRUE(p->waitForStarted());
    }
    // Each saver prints its first output after one successful write, so from here on the file
    // exists and both loops are running.
    for (QProcess* p : {&a, &b}) ASSERT_TRUE(p->waitForReadyRead(10000)) << p->readAllStandardError().toStdString();
    std::this_thread::sleep_for(1500ms);
    for (QProcess* p : {&a, &b}) {
        // A saver ends by itself only when a save fails, so still running after 1.5 seconds means
        // that each save it finished had succeeded.
        EXPECT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished(5000);
    }
    // SIGKILL can strike in the middle of a write, yet the file must parse as a whole record.
    const Json saved = Json::parse(test::read_file(path).toStdString());
    const std::string generation = saved.at("generation").get<std::string>();
    // The two keys must come from the same record. "A" with 1000 characters, or "B" with 300000,
    // would mean that two saves were mixed.
    EXPECT_EQ(saved.at("filler").get<std::string>().size(), generation == "A" ? 300000u : 1000u);
    // A saver killed mid-write may leave its own temporary file, never more than one each.
    EXPECT_LE(leftovers().size(), 2);
}

#endif

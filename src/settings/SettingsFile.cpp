#include "settings/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvenda {

namespace {

#ifndef _WIN32
QString errno_text() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A hard-linked file keeps its identity: the new content goes into the same inode. The complete new text is
// already safe in the temporary file, which stays as the rescue copy if this step fails.
bool rewrite_in_place(const QByteArray& target, const QByteArray& temp, const std::string& bytes, QString& error) {
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno_text();
        ::unlink(temp.constData());
        return false;
    }
#ifdef __linux__
    // Room for the whole new text first, without changing the file: a full disk fails here, before a byte of the
    // old text is overwritten, and then the temporary copy is not needed either. A file system that cannot
    // reserve space goes on as before.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP) {
        error = errno_text();
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
#endif
    bool ok = write_all(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = QStringLiteral("%1; die vollständige neue Fassung liegt in %2")
                    .arg(QString::fromLocal8Bit(std::strerror(err)), QFile::decodeName(temp));
        return false;
    }
    ::unlink(temp.constData());
    return true;
}
#endif

}  // namespace

QString settings_save_target(const QString& path) {
    QString target = path;
    // A chain of links, possibly ending in a file that does not exist yet; a loop ends after a few rounds.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink()) break;
        target = info.symLinkTarget();
    }
    return target;
}

QString settings_temp_prefix(const QString& target) {
    if (target.endsWith(QLatin1String(".json"))) return target.chopped(5) + QStringLiteral(".tmp");
    return target + QStringLiteral(".tmp");
}

#ifdef _WIN32

bool write_file_atomically(const QString& path, const std::string& bytes, QString& error, QString*) {
    QSaveFile file(settings_save_target(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

#else

bool write_file_atomically(const QString& path, const std::string& bytes, QString& error, QString* note) {
    const QString target_name = settings_save_target(path);
    const QByteArray target = QFile::encodeName(target_name);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? QStringLiteral("ist ein Ordner, keine Datei")
                                    : QStringLiteral("ist keine normale Datei (Pipe oder Gerät)");
        return false;
    }
    // A name of our own for every save: two programs saving at once never share or remove each other's file.
    QByteArray temp = QFile::encodeName(settings_temp_prefix(target_name)) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // owner-only, since the file holds the reflector key
    if (fd < 0) {
        error = errno_text();
        return false;
    }
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        error = errno_text();
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    if (::close(fd) != 0) {
        error = errno_text();
        ::unlink(temp.constData());
        return false;
    }
    if (exists && st.st_nlink > 1) {
        if (note)
            *note = QStringLiteral("%1 hat %2 harte Links: an Ort und Stelle überschrieben")
                        .arg(target_name)
                        .arg(static_cast<qulonglong>(st.st_nlink));
        return rewrite_in_place(target, temp, bytes, error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        error = errno_text();
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

#endif

FileRead read_settings_source(const QString& path, std::size_t max_bytes) {
    static std::mutex mutex;
    static QHash<QString, std::string> pipes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = pipes.constFind(path);
        if (it != pipes.constEnd()) return FileRead{*it, {}, false};
    }
    FileRead read = read_file_bounded(QFile::encodeName(path).toStdString(), max_bytes);
    if (read.bytes && !read.regular) {
        std::lock_guard<std::mutex> lock(mutex);
        pipes.insert(path, *read.bytes);
    }
    return read;
}

}  // namespace orvenda

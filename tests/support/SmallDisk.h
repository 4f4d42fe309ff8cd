#pragma once

// A small file system for full-disk faults: a tmpfs of a given size on a fresh folder, unmounted on destruction.
// Mounting needs root (CI runs as root); elsewhere a test skips with the reason (ORVENDA_REQUIRE_PEER).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "support/TestSupport.h"

#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace orvenda::test {

class SmallDisk {
public:
    // size as mount takes it: "300k", "24k".
    explicit SmallDisk(const QString& size) {
#ifdef _WIN32
        error_ = QStringLiteral("a small tmpfs is a Linux facility");
#else
        QByteArray out;
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
        } else if (run_program(QStringLiteral("mount"),
                               {"-t", "tmpfs", "-o", "size=" + size + ",mode=700", "tmpfs", dir_.path()}, &out,
                               std::chrono::seconds(10)) != 0) {
            error_ = QStringLiteral("mount -t tmpfs -o size=%1 failed (root needed): %2")
                         .arg(size, QString::fromUtf8(out).trimmed());
        } else {
            mounted_ = true;
        }
#endif
    }
    ~SmallDisk() {
        // Lazy: a file a test still holds open must not keep the mount behind.
        if (mounted_) run_program(QStringLiteral("umount"), {"-l", dir_.path()}, nullptr, std::chrono::seconds(10));
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const {
        return mounted_;
    }
    const QString& error() const {
        return error_;
    }
    QString path() const {
        return dir_.path();
    }
    QString file(const QString& name) const {
        return QDir(dir_.path()).filePath(name);
    }

    // Bytes still free.
    qint64 free_bytes() const {
#ifdef _WIN32
        return -1;
#else
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(dir_.path()).constData(), &st) != 0) return -1;
        return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
#endif
    }
    // Fills the disk with a file of its own until at most `leave` bytes are free; false when it could not.
    bool fill(qint64 leave = 0) {
        QFile filler(file(QStringLiteral("filler-%1").arg(fillers_++)));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'x');
        while (free_bytes() > leave)
            if (filler.write(block.constData(), std::min<qint64>(block.size(), free_bytes() - leave)) <= 0) break;
        return free_bytes() <= leave;
    }
    // Frees what fill() took.
    void unfill() {
        for (int i = 0; i < fillers_; ++i) QFile::remove(file(QStringLiteral("filler-%1").arg(i)));
        fillers_ = 0;
    }

private:
    QTemporaryDir dir_;
    QString error_;
    bool mounted_ = false;
    int fillers_ = 0;
};

}  // namespace orvenda::test

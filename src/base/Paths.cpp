/*
 * Asks the operating system for the path of the running executable, with one branch per platform,
 * and derives the data folder from it; nothing is cached, so each call looks at the system again.
 */
#include "base/Paths.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>

#include <vector>
#else
#include <unistd.h>
#endif

namespace orvenda {

QString executable_dir() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(sizeof buf / sizeof buf[0]));
    if (n == 0) return QDir::currentPath();
    return QFileInfo(QString::fromWCharArray(buf, static_cast<int>(n))).absolutePath();
#elif defined(__APPLE__)
    uint32_t size = 0;
    // With no buffer and size 0 this call fails but stores the needed length in size, which the
    // second call relies on.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buf(size + 1, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return QDir::currentPath();
    return QFileInfo(QString::fromUtf8(buf.data())).canonicalPath();
#else
    char buf[4096];
    // readlink() adds no terminator, so the string below is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return QDir::currentPath();
    return QFileInfo(QString::fromUtf8(buf, static_cast<int>(n))).absolutePath();
#endif
}

QString program_data_dir() {
    const QDir exe(executable_dir());
#ifdef __APPLE__
    const QString candidate = exe.absoluteFilePath(QStringLiteral("../Resources"));
#else
    const QString candidate = exe.absoluteFilePath(QStringLiteral("../share/orvenda"));
#endif
    const QFileInfo info(candidate);
    // Only an existing folder counts; a missing path or a plain file gives an empty string.
    if (!info.isDir()) return {};
    return info.canonicalFilePath();
}

QString home_dir() {
    return QDir::homePath();
}

}  // namespace orvenda

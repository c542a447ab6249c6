/*
 * Every write in this namespace goes through systemWrite, which a test can limit with a byte
 * budget held in g_spaceLeft, so a full disk can be played out without one. writeAll loops
 * systemWrite until the whole buffer is out. copyFile streams the source through writeAll in 64
 * KiB chunks. writeWhole hands the bytes to kuPendingFile, and commit runs only after write
 * succeeds. errorText turns the errno left by any of these into a message for the user.
 */
#include "kudiskwrite.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// -1 means no test limit. It is atomic, so writes from any thread draw on the one budget.
QAtomicInteger<qint64> g_spaceLeft(-1);

QString tr(const char* text)
{
    return QCoreApplication::translate("kuDiskWrite", text);
}

// The one place this namespace calls write(). With a test's room set it answers as a full
// disk does: the bytes that fit are written and counted short, then -1 with ENOSPC.
ssize_t systemWrite(int fd, const char* data, qint64 size)
{
    const qint64 left = g_spaceLeft.loadRelaxed();
    if (left < 0)
        return ::write(fd, data, size_t(size));
    if (left == 0) {
        errno = ENOSPC;
        return -1;
    }
    // Only the bytes that write() really took are taken off the budget. With 10 left and 25 asked,
    // at most 10 go out, the budget falls to 0, and the next call fails with ENOSPC.
    const ssize_t written = ::write(fd, data, size_t(qMin(size, left)));
    if (written > 0)
        g_spaceLeft.fetchAndAddRelaxed(-qint64(written));
    return written;
}

} // namespace

namespace kuDiskWrite {

bool isNoSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString errorText(int error)
{
    if (isNoSpace(error))
        return tr("недостаточно места на диске");
    switch (error) {
    case EFBIG:
        return tr("файл больше, чем допускает диск");
    case EROFS:
        return tr("диск доступен только для чтения");
    case EACCES:
    case EPERM:
        return tr("нет прав на запись");
    case EIO:
        return tr("ошибка ввода-вывода диска");
    default:
        // Any other code gets the system's own text, decoded from the local 8-bit encoding.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = systemWrite(fd, data, size);
        // A write cut off by a signal is tried again with the same data.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A zero count would otherwise leave errno unset or stale; calling it ENOSPC gives the
            // caller a reason to show.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool writeWhole(const QString& path, const QByteArray& data, QString* reason, kuPendingFile::Creation creation)
{
    kuPendingFile file(path, creation);
    return file.write(data, reason) && file.commit(reason);
}

bool copyFile(const QString& from, const QString& to, int* error)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error)
            *error = errno;
        return false;
    }
    const QByteArray name = QFile::encodeName(to);
    // O_EXCL makes the open fail when to already exists, so no file is ever overwritten. 0600
    // keeps the copy to its owner.
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int failure = out < 0 ? errno : 0;
    char buffer[64 * 1024];
    while (failure == 0) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A read of 0 is the end of the file, which ends the loop with no failure.
            failure = got < 0 ? errno : 0;
            break;
        }
        if (!writeAll(out, buffer, got))
            failure = errno;
    }
    ::close(in);
    // A failed close counts only when nothing failed before it, so the first cause is the one
    // reported.
    if (out >= 0 && ::close(out) != 0 && failure == 0)
        failure = errno;
    // The unlink runs only when this call made the file, never on a file that already existed.
    if (out >= 0 && failure != 0)
        ::unlink(name.constData());
    if (error)
        *error = failure;
    return failure == 0;
}

void setSpaceLeftForTesting(qint64 bytes)
{
    g_spaceLeft.storeRelaxed(bytes);
}

} // namespace kuDiskWrite

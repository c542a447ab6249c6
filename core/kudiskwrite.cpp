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

QAtomicInteger<qint64> g_spaceLeft(-1);

QString tr(const char* text)
{
    return QCoreApplication::translate("kuDiskWrite", text);
}

// write() until every byte is out; false with errno set otherwise. A short write is no
// success: the disk may take part of a file and refuse the rest.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        qint64 chunk = size;
        const qint64 left = g_spaceLeft.loadRelaxed();
        if (left >= 0) {
            if (left == 0) {
                errno = ENOSPC;
                return false;
            }
            chunk = qMin(chunk, left);
            g_spaceLeft.storeRelaxed(left - chunk);
        }
        const ssize_t written = ::write(fd, data, size_t(chunk));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The file a link at path leads to: the link stays, its target gets the new bytes.
QString finalTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// The rename reaches the disk too; a folder that cannot be synced changes nothing of the write.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool writeWhole(const QString& path, const QByteArray& data, QString* reason)
{
    const QString target = finalTarget(path);
    QByteArray temporary = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    int error = 0;
    if (fd < 0) {
        error = errno;
    } else {
        // mkostemp makes it 0600 already; the settings hold proxy credentials.
        const bool ok = writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
        error = ok ? 0 : errno;
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
            error = errno;
        if (error != 0)
            ::unlink(temporary.constData());
        else
            syncFolder(QFileInfo(target).absolutePath());
    }
    if (error != 0 && reason)
        *reason = errorText(error);
    return error == 0;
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
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int failure = out < 0 ? errno : 0;
    char buffer[64 * 1024];
    while (failure == 0) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = got < 0 ? errno : 0;
            break;
        }
        if (!writeAll(out, buffer, got))
            failure = errno;
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && failure == 0)
        failure = errno;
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

#include "kucheckcopies.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kudiskwrite.h"

namespace {

const char checkSuffix[] = "-check-";

// The folder at fd, opened without following a link: locked for this process, or false
// when another process holds it. A file system without locks locks nothing.
bool lockFolder(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Whether the open folder is one a check of the database named name leaves: this user's,
// holding only regular files named as the database and its journal files are.
bool holdsOnlyCopies(int fd, const QString& folder, const QString& name, QStringList* files)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        return false;
    const QStringList copies{name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm"),
                             name + QStringLiteral("-journal")};
    const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        struct stat file = {};
        if (!copies.contains(entry) ||
            ::fstatat(fd, QFile::encodeName(entry).constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(file.st_mode))
            return false;
    }
    *files = entries;
    return true;
}

} // namespace

kuCheckCopies::kuCheckCopies(const QString& database)
{
    // Another start's removal of left-over folders may take this one between its making and
    // its lock: then it is made anew.
    for (int attempt = 0; attempt < 3 && m_path.isEmpty(); ++attempt) {
        QByteArray name = QFile::encodeName(database) + checkSuffix + "XXXXXX";
        if (!::mkdtemp(name.data())) {
            m_error = errno;
            return;
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info = {};
        if (fd >= 0 && lockFolder(fd) && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            m_fd = fd;
            m_path = QFile::decodeName(name);
            m_error = 0;
        } else {
            m_error = EBUSY;
            if (fd >= 0)
                ::close(fd);
        }
    }
}

kuCheckCopies::~kuCheckCopies()
{
    // Locked until it is gone.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString kuCheckCopies::copy(const QString& path, int* error)
{
    *error = m_error;
    if (m_path.isEmpty())
        return QString();
    const QString copy = m_path + QLatin1Char('/') + QFileInfo(path).fileName();
    for (const QString& suffix : QStringList{QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(path + suffix) && !kuDiskWrite::copyFile(path + suffix, copy + suffix, error))
            return QString();
    }
    return copy;
}

QStringList kuCheckCopies::removeLeftovers(const QString& database)
{
    const QFileInfo info(database);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    // mkdtemp's six letters and digits.
    const QRegularExpression checkName(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(name + QLatin1String(checkSuffix)) + QStringLiteral("[A-Za-z0-9]{6}")));
    QStringList removed;
    const QStringList entries = folder.entryList({name + QLatin1String(checkSuffix) + QLatin1Char('*')},
                                                 QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        if (!checkName.match(entry).hasMatch())
            continue;
        const QString path = folder.filePath(entry);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        QStringList files;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A check that runs now, or a file system without locks: nothing tells it was left.
            qDebug().noquote() << "Folder" << path << "is in use by a check of the database; it stays";
        } else if (!holdsOnlyCopies(fd, path, name, &files)) {
            qWarning().noquote() << "Folder" << path
                                 << "is named as a check's copies are but holds something else; it stays";
        } else {
            bool gone = true;
            for (const QString& file : qAsConst(files))
                gone = ::unlinkat(fd, QFile::encodeName(file).constData(), 0) == 0 && gone;
            gone = gone && ::rmdir(QFile::encodeName(path).constData()) == 0;
            if (gone) {
                removed << path;
                qWarning().noquote() << "Copies of the database that an interrupted check left were removed:" << path;
            } else {
                qWarning().noquote() << "Copies of the database that an interrupted check left in" << path
                                     << "could not all be removed:" << std::strerror(errno);
            }
        }
        ::close(fd);
    }
    return removed;
}

#include "kusetaside.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "kudiskwrite.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("kuSetAside", text);
}

// A dangling link still takes the name.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString candidate(const QString& path, const QString& kind, const QString& stamp, int number)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QLatin1Char('.') + kind + QLatin1Char('-') + stamp;
    if (number > 1)
        name += QLatin1Char('-') + QString::number(number);
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

// Renames from to to, never over what is there; errno in error when it fails.
bool renameFree(const QString& from, const QString& to, int* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = errno;
    if (*error != EINVAL && *error != ENOSYS)
        return false;
    // A file system that cannot refuse to replace: the name was free a moment ago.
    if (taken(to)) {
        *error = EEXIST;
        return false;
    }
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    *error = errno;
    return false;
}

} // namespace

namespace kuSetAside {

QString freeName(const QString& path, const QStringList& companions, const QString& kind)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int number = 1; number < 10000; ++number) {
        const QString name = candidate(path, kind, stamp, number);
        bool free = !taken(name);
        for (const QString& suffix : companions)
            free = free && !taken(name + suffix);
        if (free)
            return name;
    }
    return QString();
}

QString setAside(const QString& path, const QString& target, const QStringList& companions, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    // The file's companions first and the file last, so that it never stands alone
    // beside them under either name.
    QStringList present;
    for (const QString& suffix : companions + QStringList{QString()}) {
        if (taken(path + suffix))
            present << suffix;
    }
    if (present.isEmpty())
        return fail(tr("файла %1 нет").arg(path));
    const QString name = target.isEmpty() ? freeName(path, companions) : target;
    if (name.isEmpty())
        return fail(tr("рядом с файлом %1 нет свободного имени").arg(path));
    for (const QString& suffix : present) {
        if (taken(name + suffix))
            return fail(tr("%1 не переименован в %2: это имя уже занято").arg(path + suffix, name + suffix));
    }
    QStringList moved;
    for (const QString& suffix : present) {
        int error = 0;
        if (!renameFree(path + suffix, name + suffix, &error)) {
            // All or nothing: a journal without its file, or a file without its journal, is worse than both kept.
            for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
                int back = 0;
                if (!renameFree(name + *it, path + *it, &back))
                    qCritical().noquote()
                            << "Could not move" << name + *it << "back to" << path + *it << ":" << std::strerror(back);
            }
            return fail(error == EEXIST
                                ? tr("%1 не переименован в %2: это имя уже занято").arg(path + suffix, name + suffix)
                                : tr("%1 не переименован в %2: %3")
                                          .arg(path + suffix, name + suffix, kuDiskWrite::errorText(error)));
        }
        moved << suffix;
    }
    return name;
}

} // namespace kuSetAside

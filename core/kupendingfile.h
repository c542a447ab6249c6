#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A file written aside and put in place whole. write() makes a new file beside the target,
// named "<name>.velmoran-XXXXXX.tmp" and locked while this object holds it, writes it and
// flushes it to the disk; commit() renames it over the target. Until then the target is as
// it was, so other changes that must go with the file (a database row) can be made in
// between; a pending file that is not committed is removed. A link at the path keeps
// pointing where it pointed: the file it leads to is replaced.
class kuPendingFile
{
public:
    // The mode of a file that is new; a file that is replaced keeps its own mode and group.
    enum Creation
    {
        // 0600: the settings hold the proxy password.
        Private,
        // As any program makes a file: 0666 less the umask.
        Shared
    };

    explicit kuPendingFile(const QString& path, Creation creation = Private);
    ~kuPendingFile();
    kuPendingFile(const kuPendingFile&) = delete;
    kuPendingFile& operator=(const kuPendingFile&) = delete;

    // Once per object. False, with the reason in the user's words, when the data is not
    // whole on the disk; nothing is then left beside the target.
    bool write(const QByteArray& data, QString* reason = nullptr);
    // Puts the written file in place of the target; false, with the reason, when it could
    // not (the target then stays as it was).
    bool commit(QString* reason = nullptr);
    // Removes the written file, leaving the target as it was.
    void abandon();

    // Removes from folder what a write cut short by a crash left there: files named as
    // the pending ones, regular, of this user, with one name and held by nobody. The names
    // removed.
    static QStringList removeLeftovers(const QString& folder);

private:
    QString m_path;
    Creation m_creation;
    // Where the bytes go: the path, or the file a link there leads to.
    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A file written aside and put in place whole. write() makes a new file beside the target,
// named "<name>.velmoran-XXXXXX.tmp", writes it and flushes it to the disk; commit() renames
// it over the target. Until then the target is as it was, so other changes that must go with
// the file (a database row) can be made in between; a pending file that is not committed is
// removed. A link at the path keeps pointing where it pointed: the file it leads to is replaced.
//
// The file is locked from before any other process can see it until it is renamed or
// removed, and the profile's folder keeps a note of where it is meanwhile, and of what its
// target was when the write began: what a crash leaves, wherever it was written, is found by
// sweepLeftovers at the next start, which tells whether the target changed since.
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

    // What became of a write's target since the write began, as the profile's note of the
    // write recorded it then: whether it existed, its size, modification time and a digest
    // of its bytes. A copy over it changes its bytes or its time, an editor's rename over
    // it its time; device and inode numbers are left out, as a remount (after a power cut)
    // need not keep them.
    enum class Since
    {
        Unchanged,
        Changed,
        // No note of the write records its target (a note of an older version, a note
        // damaged in what it recorded, or none).
        Unknown
    };
    // A file a write cut short left under its temporary name, the file it was written for,
    // what became of that since, and whether a note of the profile names the write (a
    // leftover of the program's own, not one found by its name alone). The claim tells
    // whether the program still needs it (it then stays wherever the claim left it);
    // unclaimed, it is removed.
    using Claim = std::function<bool(const QString& leftover, const QString& target, Since since, bool noted)>;
    struct Swept
    {
        QStringList removed;
        QStringList claimed;
    };
    // Takes what writes cut short by a crash left: in every folder the profile's notes name and
    // in folders. Only files named as the pending ones, regular, of this user, with one name
    // and held by nobody; a folder in which a write is just making its file is left for later.
    static Swept sweepLeftovers(const QStringList& folders, const Claim& claim = Claim());
    // sweepLeftovers of one folder with no claim: the names removed.
    static QStringList removeLeftovers(const QString& folder);
    // Renames a leftover over its target and flushes the rename to the disk.
    static bool putInPlace(const QString& leftover, const QString& target, QString* reason = nullptr);

    // For tests: the moments of a write between which a crash may stop it.
    enum Step
    {
        // The file is there under its temporary name (still empty when made by name).
        Appeared,
        // Whole on the disk, not yet in place.
        Written,
        // commit() is about to rename it.
        Renaming,
        // In place; the profile's note of it still there.
        Renamed
    };
    using StepHook = std::function<void(Step step, const QString& temporary)>;
    static void setStepHookForTesting(StepHook hook);
    // For tests: makes the file by name under a lock of its folder, as where the file
    // system cannot make a file without a name.
    static void setNamedCreationForTesting(bool named);

private:
    void dropNote();

    QString m_path;
    Creation m_creation;
    // Where the bytes go: the path, or the file a link there leads to.
    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    // The note in the profile's folder, held while the write is pending.
    QByteArray m_note;
    int m_noteFd = -1;
};

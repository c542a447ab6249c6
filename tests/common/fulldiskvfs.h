/*
 * Makes SQLite's default a copy of the VFS that was the default before it, whose open wraps each
 * file. The File header sits at the start of the space SQLite allocates per file, with the real
 * file right after it. Every I/O method forwards to the real file, except that xWrite first checks
 * the static full flag and refuses any write that would extend the file. The destructor clears the
 * flag and unregisters.
 */
#pragma once

// A full disk for SQLite without a full disk: tests run as root and as a normal user alike.

#include <atomic>
#include <sqlite3.h>

// While it lives, SQLite's default VFS is one whose writes fail as a full disk makes them
// fail whenever full is set: a write that would make a file longer gets SQLITE_FULL (what
// SQLite reports for ENOSPC), one within the file's bytes goes through. Reads, locks and
// the WAL's index go through as they are.
class FullDiskVfs
{
public:
    FullDiskVfs()
    {
        // The earlier default, which open and every method forward to through base().
        base() = sqlite3_vfs_find(nullptr);
        m_vfs = *base();
        m_vfs.zName = "velmoran-test-full-disk";
        m_vfs.pNext = nullptr;
        // SQLite allocates szOsFile bytes per open file: room for the wrapper header plus the base
        // VFS's own file, which open places at wrapped + 1.
        m_vfs.szOsFile = int(sizeof(File)) + base()->szOsFile;
        m_vfs.xOpen = &open;
        // The 1 makes it the default, so connections that name no VFS use it.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDiskVfs()
    {
        // Files that are still open keep the wrapper's methods, so clearing the flag lets their
        // later writes through.
        full = false;
        sqlite3_vfs_unregister(&m_vfs);
    }
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;

    static inline std::atomic<bool> full{false};

private:
    struct File
    {
        sqlite3_file file;
        sqlite3_file* real;
    };

    static sqlite3_vfs*& base()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* wrapped = reinterpret_cast<File*>(file);
        wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        // A null pMethods keeps SQLite from calling xClose when the open fails; the wrapper's
        // methods are installed only after the real open has set its own.
        wrapped->file.pMethods = nullptr;
        const int rc = base()->xOpen(base(), name, wrapped->real, flags, outFlags);
        if (wrapped->real->pMethods)
            wrapped->file.pMethods = &methods;
        return rc;
    }

    // Version 3 of the table: the lambdas must follow the order of the members of
    // sqlite3_io_methods.
    static inline const sqlite3_io_methods methods = {
            3,
            [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
            [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
                return real(f)->pMethods->xRead(real(f), data, amount, offset);
            },
            [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
                sqlite3_int64 size = 0;
                // A file of 4096 bytes written at offset 4096 for 4096 bytes would reach 8192, so
                // it gets SQLITE_FULL, while a rewrite at offset 0 passes. A failed size query
                // also counts as full.
                if (full && (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK || offset + amount > size))
                    return SQLITE_FULL;
                return real(f)->pMethods->xWrite(real(f), data, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
            [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
            [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
            [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
            [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
            [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
            },
            [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
            [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
            [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return real(f)->pMethods->xFetch(real(f), offset, amount, out);
            },
            [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
                return real(f)->pMethods->xUnfetch(real(f), offset, page);
            },
    };

    sqlite3_vfs m_vfs;
};

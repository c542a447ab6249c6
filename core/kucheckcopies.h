#pragma once

#include <QString>
#include <QStringList>

// A folder beside the database ("Velmoran.db-check-XXXXXX") that holds copies of the database
// and its journal while the start checks them, removed with everything in it when this goes.
// The copies are the user's data (the proxy password too): the folder stays locked while a
// check uses it, so that an interrupted check's folder can be told from a running one's.
class kuCheckCopies
{
public:
    explicit kuCheckCopies(const QString& database);
    ~kuCheckCopies();
    kuCheckCopies(const kuCheckCopies&) = delete;
    kuCheckCopies& operator=(const kuCheckCopies&) = delete;

    // The copy of the database and its journals; empty, with errno in error, when it could not be made.
    QString copy(const QString& path, int* error);

    // Removes the folders of copies that checks of the database left when they were
    // interrupted: only folders of this user, named and filled as a check names and fills
    // them, that no running check holds. The folders removed.
    static QStringList removeLeftovers(const QString& database);

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

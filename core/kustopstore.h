#pragma once

#include "kuordercodes.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

// The stops the order watch follows, kept across a close of the program: a protective stop
// refused while the program was closed is news at the next login. One file per user and
// server in the given folder, written whole (kuDiskWrite). A file that cannot be read, is not
// of this form or names another user or server counts as none, with a line in the log; it is
// set aside, never written over, when stops are saved in its place, and so is a link there.
class kuStopStore
{
public:
    struct Stop
    {
        QString account;
        qint64 orderID = 0;
        int paperID = 0;
        // A stop buy or sale, as the orders stream lists it.
        int act = kuOrder::StopBuy;
        // Date and time the stream listed for it, blank when it never did.
        QString placed;
        // For the message when the instrument list has not come yet.
        QString ticker;
        // Its conditions as the orders stream names them ("fcond", "ifPrice1", ...); empty in a
        // file of an earlier version, which did not keep them.
        QJsonObject conditions;

        bool operator==(const Stop& other) const;
    };

    // The profile's folder by default.
    explicit kuStopStore(const QString& folder = QString());

    QVector<Stop> load(const QString& user, const QString& server) const;
    // False, with the reason in the user's words, when the file stayed as it was.
    bool save(const QString& user, const QString& server, const QVector<Stop>& stops, QString* reason = nullptr) const;
    QString path(const QString& user, const QString& server) const;

    // A file beyond this is no file of ours (1024 stops take a tenth of it).
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

private:
    QString m_folder;
};

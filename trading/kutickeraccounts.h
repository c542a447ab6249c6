#pragma once

#include <QCoreApplication>
#include <QString>

class QAbstractItemModel;

// Which of the user's accounts trade a ticker the shown account does not: said to a trader who typed it.
class kuTickerAccounts
{
    Q_DECLARE_TR_FUNCTIONS(kuTickerAccounts)

public:
    // The message for a ticker of the rows (column, paper id role) typed on the shown account; empty when
    // no row has that ticker.
    static QString message(const QAbstractItemModel& papers, int tickerColumn, int paperIDRole, const QString& typed,
                           const QString& shownAccount);
};

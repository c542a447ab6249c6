/*
 * Builds the message for a ticker typed on an account that does not trade it. The message lists
 * the user's accounts whose data contain the paper's exchange. Rows are scanned in order, and the
 * first one whose ticker matches, ignoring case, and whose paper is known gives the answer.
 */
#include "kutickeraccounts.h"

#include "kuaccount.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"

#include <QAbstractItemModel>

QString kuTickerAccounts::message(const QAbstractItemModel& papers, int tickerColumn, int paperIDRole,
                                  const QString& typed, const QString& shownAccount)
{
    for (int row = 0; row < papers.rowCount(); ++row) {
        const QModelIndex index = papers.index(row, tickerColumn);
        const QString ticker = index.data(Qt::DisplayRole).toString();
        if (ticker.compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        const QSharedPointer<kuPaperInfo> paper = kuPaperList::instance()->paper(index.data(paperIDRole).toInt());
        // If this row's paper is unknown, a later row with the same ticker may answer instead.
        if (!paper)
            continue;
        QStringList trading;
        for (const QString& account : kuAccount::instance()->accounts()) {
            if (kuAccount::instance()->accountData(account).contains(paper->exchangeID()))
                trading << account;
        }
        if (trading.isEmpty())
            return tr("Инструмент %1 не торгуется ни на одном из ваших счетов.").arg(ticker);
        // One account is named and the trader is asked to choose it; several are joined with
        // commas.
        return (trading.size() == 1 ? tr("Инструмент %1 торгуется на счете %2, а не на счете %3. Выберите счет %2, "
                                         "чтобы выставить поручение по %1.")
                                    : tr("Инструмент %1 торгуется на счетах %2, а не на счете %3. Выберите один из "
                                         "них, чтобы выставить поручение по %1."))
                .arg(ticker, trading.join(QStringLiteral(", ")), shownAccount);
    }
    return QString();
}

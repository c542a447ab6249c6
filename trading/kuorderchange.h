#pragma once

#include <QCoreApplication>
#include <QString>

// The order a change replaces, and what the change keeps of it: its side, its kind, its account
// and paper. Another side or kind, account or paper is a new order. Order number 0 is no change.
class kuOrderChange
{
    Q_DECLARE_TR_FUNCTIONS(kuOrderChange)

public:
    // What an order is; a change keeps it.
    enum Kind
    {
        UnknownKind = 0,
        LimitKind,
        MarketKind,
        StopKind
    };

    kuOrderChange() = default;
    // Order orderID (0: none), whose act (1 buy, 2 sell, 5 stop buy, 6 stop sell) and market flag fix
    // its side and kind; partly filled when some of it was filled already.
    kuOrderChange(qint64 orderID, int act, bool isMarket, bool partlyFilled);

    qint64 orderID() const { return m_orderID; }
    // 1 buy, -1 sell; 0 when unknown.
    int side() const { return m_side; }
    Kind kind() const { return m_kind; }
    bool partlyFilled() const { return m_partlyFilled; }

    // Why a request with this side (1, -1) and kind may not go out as this change; empty when it may.
    QString refusal(int side, Kind kind) const;
    // Why another account or paper may not.
    QString otherPaperRefusal() const;

private:
    qint64 m_orderID = 0;
    int m_side = 0;
    Kind m_kind = UnknownKind;
    bool m_partlyFilled = false;
};

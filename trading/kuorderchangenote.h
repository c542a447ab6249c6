#pragma once

#include "kuorderfills.h"

#include <QLabel>
#include <QPointer>

class kuAbstractDataConverter;

// Under the quantity of a change of an order: what the quantity means, and of a partly filled order
// how much is filled and how much rests. A change sends the order's whole quantity, not what rests.
// The filled part is added up from the trades whose notes name the order; the note asks for the
// trades once a session when it has none, and follows them while it is shown.
class kuOrderChangeNote : public QLabel
{
    Q_OBJECT

public:
    explicit kuOrderChangeNote(QWidget* parent = nullptr);

    // The account and whole quantity of the order a change is opened for.
    void setOrder(const QString& account, qint64 whole);
    // Shown for a change of a plain order; hidden for a new order (orderID 0) and a stop order.
    void showFor(qint64 orderID, bool stop, bool partlyFilled);

signals:
    // The text changed while the note is shown: its height may have.
    void on_textChanged();

private:
    void showText();
    // The trades of the session the note serves; asks for them when it has none.
    void followTrades(bool ask);
    void takeTrades(const QJsonObject& jsonTrades, bool snapshot);

    QString m_account;
    qint64 m_whole = 0;
    qint64 m_orderID = 0;
    bool m_partlyFilled = false;
    kuOrderFills m_fills;
    QPointer<kuAbstractDataConverter> m_source;
    QString m_session;
    bool m_asked = false;
};

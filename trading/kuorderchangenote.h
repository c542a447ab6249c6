#pragma once

#include <QLabel>
#include <QPointer>

class kuAccountStreams;

// Under the quantity of a change of an order: what the quantity means, and of a partly filled order
// how much is filled and how much rests. A change sends the order's whole quantity, not what rests.
// The filled part is added up from the trades whose notes name the order, of the trades stream the
// terminal follows in every session; the note follows it while it is shown.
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
    // The terminal's account streams of the current converter.
    void followTrades();

    QString m_account;
    qint64 m_whole = 0;
    qint64 m_orderID = 0;
    bool m_partlyFilled = false;
    QPointer<kuAccountStreams> m_streams;
};

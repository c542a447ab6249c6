#pragma once

#include <QLabel>

// Under the quantity of a change of an order: what the quantity means, and that a partly filled
// order's filled part is counted in it. A change sends the order's whole quantity, not what rests.
class kuOrderChangeNote : public QLabel
{
    Q_OBJECT

public:
    explicit kuOrderChangeNote(QWidget* parent = nullptr);

    // Shown for a change of a plain order; hidden for a new order (orderID 0) and a stop order.
    void showFor(qint64 orderID, bool stop, bool partlyFilled);
};

#pragma once

#include "kustopconditioncheck.h"

#include <QJsonObject>
#include <QObject>

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;

// The two conditions of the stop tab as the trader sees them: filled from an order, reset, and read
// as entered. Each condition's radio pair is kept exclusive here, not by Qt: a market order leaves
// no price of the placed order to type.
class kuStopConditionFields : public QObject
{
    Q_OBJECT

public:
    // A condition's widgets: the box that uses it, the price that fires it, the price of the order it
    // places, and the radio pair for a market order or one at that price.
    struct Row
    {
        QCheckBox* used;
        QDoubleSpinBox* ifPrice;
        QDoubleSpinBox* stopPrice;
        QRadioButton* market;
        QRadioButton* atPrice;
    };

    kuStopConditionFields(const Row& first, const Row& second, QObject* parent);

    // The first condition alone, no prices, market orders.
    void reset();
    // Condition 1 or 2 as order gives it (its "ifPriceN", "stopPriceN", "isMarketN"); an empty order
    // changes nothing.
    void setFirst(const QJsonObject& order);
    void setSecond(const QJsonObject& order);
    // Condition 1 or 2 as entered; no prices when it is not used.
    kuStopConditionCheck::Condition entered(int condition) const;

private:
    const Row& row(int condition) const { return condition == 1 ? m_first : m_second; }
    void setMode(const Row& row, bool market);
    void fill(const QJsonObject& order, int condition);

    Row m_first;
    Row m_second;
    bool m_firstFilled = false;
};

#pragma once

#include <QCoreApplication>
#include <QString>

// The checks of a stop order's conditions before it goes out: the exchange refuses a price off
// the step only when the stop fires, which is too late to tell the trader.
class kuStopConditionCheck
{
    Q_DECLARE_TR_FUNCTIONS(kuStopConditionCheck)

public:
    // One of the two conditions as entered; one not used is not checked.
    struct Condition
    {
        bool used = false;
        // The price that fires the stop.
        double ifPrice = 0;
        // The price of the order it places, unless that is a market order.
        double stopPrice = 0;
        bool market = false;
    };

    // For a stop order of this side (1 buy, -1 sell) on a paper of this price step, which takes
    // market orders or not.
    kuStopConditionCheck(int buySell, double priceStep, bool marketAllowed);

    // Why a stop order with these conditions may not go out; empty when it may. The first refusal
    // found: no condition used, then the first condition's, the second's, and their order.
    QString refusal(const Condition& first, const Condition& second) const;

    // Whether price is a whole number of steps, allowing for the rounding of large prices.
    static bool onStep(double price, double step);

private:
    QString conditionRefusal(const Condition& condition, bool first) const;

    int m_buySell;
    double m_priceStep;
    bool m_marketAllowed;
};

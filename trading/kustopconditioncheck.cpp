/*
 * Checks the stop conditions a trader entered and returns the first reason to refuse them, or an
 * empty string when the order may go out. refusal tests that some condition is used, runs
 * conditionRefusal on each used one in turn, then compares their trigger prices. onStep tests
 * prices against the paper's price step.
 */
#include "kustopconditioncheck.h"

#include <algorithm>
#include <cmath>

kuStopConditionCheck::kuStopConditionCheck(int buySell, double priceStep, bool marketAllowed)
    : m_buySell(buySell), m_priceStep(priceStep), m_marketAllowed(marketAllowed)
{}

// With step 0.01, 100.05 rounds to 10005 steps with a near-zero gap, while 100.055 leaves about
// 0.005, far above the tolerance of about 1e-11. A zero step fails every price, because the gap is
// NaN.
bool kuStopConditionCheck::onStep(double price, double step)
{
    // Scaling by 1e10 into 64 bits overflowed above 9.2e8; compare in steps instead,
    // allowing for the rounding of large prices.
    const double steps = std::round(price / step);
    const double tolerance = std::max(step * 1e-9, std::fabs(price) * 1e-14);
    return std::fabs(price - steps * step) <= tolerance;
}

QString kuStopConditionCheck::refusal(const Condition& first, const Condition& second) const
{
    if (!first.used && !second.used)
        return tr("Вы не указали ни одного условия срабатывания стоп-поручения!");
    for (const bool isFirst : {true, false}) {
        const Condition& condition = isFirst ? first : second;
        if (!condition.used)
            continue;
        if (const QString refusal = conditionRefusal(condition, isFirst); !refusal.isEmpty())
            return refusal;
    }
    // The comparison is strict: two triggers that are both 100 are refused.
    if (first.used && second.used && !(second.ifPrice > first.ifPrice))
        return tr("Цена срабатывания второго условия должна быть выше цены первого условия!");
    return QString();
}

QString kuStopConditionCheck::conditionRefusal(const Condition& condition, bool first) const
{
    // The price the fired stop places its order at: a buy's or a sale's.
    const QString side = m_buySell > 0 ? tr("покупки") : tr("продажи");
    if (condition.ifPrice <= 0)
        return first ? tr("Вы не указали цену срабатывания для первого условия!")
                     : tr("Вы не указали цену срабатывания для второго условия!");
    if (!onStep(condition.ifPrice, m_priceStep))
        return first ? tr("Вы указали неправильный шаг цены срабатывания для первого условия!")
                     : tr("Вы указали неправильный шаг цены срабатывания для второго условия!");
    // A market condition skips both order-price checks, so its stop price may stay zero.
    if (condition.stopPrice <= 0 && !condition.market)
        return (first ? tr("Вы не указали цену %1 для первого условия!")
                      : tr("Вы не указали цену %1 для второго условия!"))
                .arg(side);
    if (!condition.market && !onStep(condition.stopPrice, m_priceStep))
        return (first ? tr("Вы указали неправильный шаг цены %1 для первого условия!")
                      : tr("Вы указали неправильный шаг цены %1 для второго условия!"))
                .arg(side);
    if (condition.market && !m_marketAllowed)
        return tr("Запрещены рыночные поручения по малоликвидным бумагам!");
    return QString();
}

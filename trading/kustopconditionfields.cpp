/*
 * Binds the stop tab's two condition rows to kuStopConditionCheck::Condition values and to an
 * order's JSON fields. Each row's radio buttons call setMode, which checks one, unchecks the other
 * and enables the stop price box only for an order at a price. reset comes first, then setFirst
 * and setSecond fill the rows from an order, with m_firstFilled telling setSecond whether the
 * first condition was filled.
 */
#include "kustopconditionfields.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>

namespace {
bool flagValue(const QJsonValue& value)
{
    // A string or null reads as 0, so as false.
    return value.isBool() ? value.toBool() : value.toDouble() != 0;
}
} // namespace

kuStopConditionFields::kuStopConditionFields(const Row& first, const Row& second, QObject* parent)
    : QObject(parent), m_first(first), m_second(second)
{
    for (const Row* r : {&m_first, &m_second}) {
        // The lambdas point at the members, not at the rows passed in, so the pointers stay valid
        // for this object's life.
        connect(r->market, &QRadioButton::clicked, this, [this, r] { setMode(*r, true); });
        connect(r->atPrice, &QRadioButton::clicked, this, [this, r] { setMode(*r, false); });
    }
}

void kuStopConditionFields::setMode(const Row& row, bool market)
{
    row.market->setChecked(market);
    row.atPrice->setChecked(!market);
    row.stopPrice->setEnabled(!market);
}

kuStopConditionCheck::Condition kuStopConditionFields::entered(int condition) const
{
    const Row& r = row(condition);
    kuStopConditionCheck::Condition entered;
    entered.used = r.used->isChecked();
    if (!entered.used)
        return entered;
    entered.ifPrice = r.ifPrice->value();
    entered.stopPrice = r.stopPrice->value();
    entered.market = r.market->isChecked();
    return entered;
}

void kuStopConditionFields::reset()
{
    m_first.used->setChecked(true);
    m_second.used->setChecked(false);
    for (QDoubleSpinBox* box : {m_first.ifPrice, m_first.stopPrice, m_second.ifPrice, m_second.stopPrice})
        box->setValue(0);
    // click() rather than setChecked, so that setMode runs and disables the stop price boxes.
    m_first.market->click();
    m_second.market->click();
    m_firstFilled = false;
}

void kuStopConditionFields::fill(const QJsonObject& order, int condition)
{
    if (order.isEmpty())
        return;
    const Row& r = row(condition);
    const QString n = QString::number(condition);
    r.used->setChecked(true);
    const QJsonValue ifPrice = order.value(QStringLiteral("ifPrice") + n);
    if (!ifPrice.isUndefined())
        r.ifPrice->setValue(ifPrice.toDouble());
    const QJsonValue stopPrice = order.value(QStringLiteral("stopPrice") + n);
    if (!stopPrice.isUndefined()) {
        r.stopPrice->setValue(stopPrice.toDouble());
        // A positive stop price selects an order at that price. A true isMarket flag read
        // afterwards switches back to market, so the flag wins when both are given.
        if (stopPrice.toDouble() > 0)
            r.atPrice->click();
    }
    // Orders carry the flag as a boolean or as a number.
    const QJsonValue market = order.value(QStringLiteral("isMarket") + n);
    if (!market.isUndefined() && flagValue(market))
        r.market->click();
}

void kuStopConditionFields::setFirst(const QJsonObject& order)
{
    fill(order, 1);
    if (!order.isEmpty())
        m_firstFilled = true;
}

void kuStopConditionFields::setSecond(const QJsonObject& order)
{
    // Needs setFirst to have run first for the same order; otherwise the first condition is
    // unchecked.
    fill(order, 2);
    // A stop with only its second condition must not keep the first one checked.
    if (!order.isEmpty() && !m_firstFilled)
        m_first.used->setChecked(false);
}

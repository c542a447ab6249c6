#pragma once

#include "kuobjectmodelabstractitem.h"

#include <QDate>
#include <QtMath>

#include <optional>

// One position of an account: quantity, cost and its value at the last price.
// Bonds are priced in per cent of the nominal plus the accrued coupon; futures
// and options are valued by price steps and count nothing in the account totals.
// A figure the record lacks (NaN, or no amount) leaves its cell and the figures
// made from it empty.
class kuPortfolioPositionItem : public kuObjectModelAbstractItem
{
    Q_OBJECT
public:
    kuPortfolioPositionItem(int paperID, std::optional<qint64> amount, double avgPrice, double price, double cost,
                            double blocked, double expected, const QDate& date);

    // The columns a new last price shows in, first to last: the price, the values and the changes.
    static constexpr int firstPriceColumn = 6;
    static constexpr int lastPriceColumn = 10;

    // Only for this row's instrument.
    void updateLastPrice(int paperID, double price);
    // Every figure and instrument detail the row shows is the other's: so is every cell.
    bool sameFigures(const kuPortfolioPositionItem& other) const;
    void revalue();

    int paperID() const { return m_paperID; }
    std::optional<qint64> amount() const { return m_amount; }
    int type() const { return m_type; }
    double lastPrice() const { return m_lastPrice; }
    // 0 for futures and options, which the account totals leave out.
    double marketValue() const;
    double changeSum() const;
    double changePercent() const { return m_changePercent; }
    // Takes the change at the present last price as the one the record's money figures were made at.
    void markRecordChange();
    // What the row adds to the money row's change: its change, or for a future or an option
    // (whose running result the record's profit holds) its change since the record.
    double moneyRowChange() const;
    bool isDerivative() const { return m_type == 4 || m_type == 5; }

    QString displayText(int column) const override;
    QVariant decoration(int column) const override;
    int alignment(int column) const override;
    QColor color(int column) const override;
    QString toolTip(int column) const override;
    QVariant sortValue(int column) const override;
    int itemType() const override { return itPortfolioPosition; }

private:
    bool isBond() const { return m_type == 2 || m_type == 9; }

    int m_paperID;
    QDate m_date;
    std::optional<qint64> m_amount;
    double m_avgPrice;
    double m_cost;
    double m_changeSum = 0;
    double m_changePercent = 0;
    double m_blocked;
    double m_expected;
    double m_nominal = 0;
    double m_accruedCoupon = 0;
    double m_priceStep = 1;
    double m_lastPrice;
    double m_basePrice;
    double m_marketValue = 0;
    // A derivative's change at the record's last price; NaN until marked.
    double m_recordChange = qQNaN();
    int m_decimals = 2;
    QString m_ticker;
    QString m_issuer;
    // Unknown instruments are valued plainly.
    int m_type = 0;
};

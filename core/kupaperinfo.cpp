/*
 * Describes one instrument from raw fields and settles them once, in the constructor. A missing,
 * NaN or tiny price step becomes 1, and a negative type becomes -1. An empty exchange name gets a
 * default, except when the type was negative and a name was given. Some types force lot and
 * market-order rules. The digits a price is shown with come from the settled step through
 * decimalsOf.
 */
#include "kupaperinfo.h"

#include <QtMath>

#include <cmath>
#include <utility>

kuPaperInfo::kuPaperInfo(int id, QString ticker, QString issuer, int type, int lot, double priceStep, double nominal,
                         int spareInt, double accruedCoupon, bool marketAllowed, QString shortName, QString spareText,
                         int exchangeID, QString exchangeName)
    : m_id(id), m_type(type), m_lot(lot), m_exchangeID(exchangeID), m_spareInt(spareInt),
      m_marketAllowed(marketAllowed), m_priceStep(priceStep), m_nominal(nominal), m_accruedCoupon(accruedCoupon),
      m_ticker(std::move(ticker)), m_issuer(std::move(issuer)), m_shortName(std::move(shortName)),
      m_spareText(std::move(spareText)), m_exchangeName(std::move(exchangeName))
{
    // NaN fails every comparison, so test for "not at least 1e-10".
    if (!(m_priceStep >= 1e-10))
        m_priceStep = 1.0;

    // A negative type with a named exchange becomes -1 and skips the type rules. A negative type
    // without an exchange name also becomes -1, and its exchange gets the default name.
    bool applyTypeRules = true;
    if (m_type < 0 && !m_exchangeName.isEmpty()) {
        m_type = -1;
        applyTypeRules = false;
    } else {
        if (m_type < 0)
            m_type = -1;
        if (m_exchangeName.isEmpty())
            m_exchangeName = tr("МБ");
    }

    if (applyTypeRules) {
        // Types 4 and 5 get lot 1, market orders and the ticker as short name. Types 8 and 80 get
        // only lot 1 and market orders, and type 7 only market orders.
        switch (m_type) {
        case 7:
            m_marketAllowed = true;
            break;
        case 4:
        case 5:
            m_lot = 1;
            m_marketAllowed = true;
            m_shortName = m_ticker;
            break;
        case 8:
        case 80:
            m_lot = 1;
            m_marketAllowed = true;
            break;
        default:
            break;
        }
    }

    // This runs after the step is settled, so a NaN or tiny step, having become 1.0, yields 0
    // decimals.
    m_decimals = decimalsOf(m_priceStep);
}

int kuPaperInfo::decimalsOf(double step)
{
    // Whole and non-finite steps give 0 without touching the per-thread cache.
    if (!std::isfinite(step) || step - std::floor(step) == 0.0)
        return 0;
    // Instruments of a list mostly share their step: the text of the last one is kept.
    thread_local double lastStep = 0.0;
    thread_local int lastDecimals = 0;
    if (step == lastStep)
        return lastDecimals;
    // For example, 0.025 prints as 0.0250000000. Trailing zeros are dropped back to index 4, and
    // with the point at index 1 this gives 3.
    const QString fixed = QString::number(step, 'f', 10);
    const int point = fixed.indexOf(QLatin1Char('.'));
    int last = fixed.size() - 1;
    while (point >= 0 && last > point && fixed.at(last) == QLatin1Char('0'))
        --last;
    lastStep = step;
    lastDecimals = point < 0 ? 0 : last - point;
    return lastDecimals;
}

QString kuPaperInfo::typeName() const
{
    // Any type not listed here, including -1, is named as a share.
    switch (m_type) {
    case 0:
        return tr("Индекс");
    case 2:
        return tr("Облигация");
    case 3:
        return tr("Пай");
    case 4:
        return tr("Фьючерс");
    case 5:
        return tr("Опцион");
    case 7:
        return tr("Валютный контракт");
    case 9:
        return tr("Еврооблигация");
    default:
        return tr("Акция");
    }
}

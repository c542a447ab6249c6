/*
 * Implements a vertical Fibonacci retracement. The event filter turns pointer moves into the
 * segment's x and its top and bottom prices. The object keeps that x as a scene x and, once the
 * mouse moves it, as a distance from the plot's right edge. Each setter calls layLine to move the
 * segment at once, while repaint lays out the segment, both markers and, for each ratio, a level
 * line with a price label and a ratio label. Both prices start as NaN, so hasSecondAnchor and
 * isPlaced stay false until the prices are set.
 */
#include "kuchartobjectfibo.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kugraphicsscene.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

using kuChartAnchor::inPlot;
using kuChartAnchor::inside;

kuChartObjectFiboEventFilter::kuChartObjectFiboEventFilter(kuChartObjectFibo* owner, QGraphicsItem* parent,
                                                           double hoverOpacity, double normalOpacity)
    : kuChartAnchorPairEventFilter(owner, parent, hoverOpacity, normalOpacity,
                                   {AwaitingFirst, PlacingSecond, DraggingTop, DraggingBottom, Idle}, owner->lineItem(),
                                   owner->topMarker(), owner->bottomMarker()),
      m_owner(owner)
{}

QPointF kuChartObjectFiboEventFilter::gripPoint(quint8 dragState) const
{
    // Any state other than DraggingTop gives the bottom anchor's point.
    return dragState == DraggingTop ? m_owner->topPoint() : m_owner->bottomPoint();
}

void kuChartObjectFiboEventFilter::moved(const kuChartAnchorMove& m)
{
    // The price is read before the state is checked, but it is used only when the move carries a
    // y.
    const double price = m_owner->chartCore()->priceAtPointer(qint64(m.at.y()));
    // Both anchors share the segment's x: it follows the pointer.
    if (m_dragState == DraggingTop) {
        if (m.x)
            m_owner->placeAt(m.at.x());
        if (m.y)
            m_owner->setPriceTop(price);
        m_owner->repaint();
    } else if (m_dragState == PlacingSecond || m_dragState == DraggingBottom) {
        if (m.x)
            m_owner->placeAt(m.at.x());
        if (m.y)
            m_owner->setPriceBottom(price);
        m_owner->repaint();
    }
}

bool kuChartObjectFiboEventFilter::takesAnchorAt(const QPointF& point) const
{
    // Any point in the plot can take an anchor, because the segment needs no candle under it.
    return inPlot(m_owner->chartCore(), point);
}

void kuChartObjectFiboEventFilter::placeFirst(const kuChartAnchorMove& m)
{
    // The first click sets the x and the top price; the bottom price stays NaN until the second
    // anchor.
    m_owner->placeAt(m.at.x());
    m_owner->setPriceTop(m_owner->chartCore()->priceAtPointer(qint64(m.at.y())));
}

void kuChartObjectFiboEventFilter::takeAnchor(bool top, const kuChartAnchorMove& m)
{
    // The segment's x stays where the moves showed it.
    if (m.x)
        m_owner->placeAt(m.at.x());
    if (!m.y)
        return;
    const double price = m_owner->chartCore()->priceAtPointer(qint64(m.at.y()));
    if (top)
        m_owner->setPriceTop(price);
    else
        m_owner->setPriceBottom(price);
}

bool kuChartObjectFiboEventFilter::hasSecondAnchor() const
{
    // A NaN bottom price marks that only the first anchor exists.
    return !std::isnan(m_owner->priceBottom());
}

kuChartObjectFibo::kuChartObjectFibo(kuChartCore* core, const QJsonObject& json)
    : kuChartObjectFiboBase(core, LineLevels), m_lineItem(new kuChartGrabLineItem),
      m_topMarker(new kuChartGrabRectItem(m_lineItem)), m_bottomMarker(new kuChartGrabRectItem(m_lineItem)),
      m_eventFilter(new kuChartObjectFiboEventFilter(this, m_lineItem, hoverOpacity, normalOpacity)),
      m_priceTop(std::numeric_limits<double>::quiet_NaN()), m_priceBottom(std::numeric_limits<double>::quiet_NaN())
{
    labelText = tr("Коррекция по Фибоначчи");
    setObjectType(otFibo);
    setupItems();
    // begin runs after the items and the filter are set up.
    m_eventFilter->begin(json);
}

void kuChartObjectFibo::setupItems()
{
    setUpToolItems(m_lineItem, {m_topMarker, m_bottomMarker}, m_eventFilter);
}

void kuChartObjectFibo::repaint()
{
    if (!beginRepaint(otFibo))
        return;
    kuChartCore* core = chartCore();
    const double top = double(core->paneTop());
    const double bottom = double(core->paneBottom());
    const double right = double(core->plotRight());
    const double yTop = core->priceToY(m_priceTop);
    const double yBottom = core->priceToY(m_priceBottom);
    // Never clipped: an anchor out of the pane hides it all. The segment's place is always
    // in the plot, whatever its size.
    const double x = x1();
    if (!inside(yTop, top, bottom) || !inside(yBottom, top, bottom) || !inside(x, double(core->plotLeft()), right))
        return;
    m_lineItem->setLine(x, yTop, x, yBottom);
    m_lineItem->setPen(linePen);
    m_lineItem->show();
    // The top marker sits above yTop and the bottom marker below yBottom, both centred on x: with
    // a size of 8, the top rectangle is (x - 4, yTop - 8, 8, 8).
    const int m = anchorMarkerSize;
    const int h = m / 2;
    m_topMarker->setRect(x - h, yTop - m, m, m);
    m_bottomMarker->setRect(x - h, yBottom, m, m);
    m_topMarker->show();
    m_bottomMarker->show();
    const QPen plain(linePen.color());
    const int decimals = core->priceDecimals();
    for (int i = 0; i < fiboLevels.size(); ++i) {
        const kuFiboLevel& level = fiboLevels.at(i);
        const double price = levelPrice(fiboRatios.at(i));
        level.priceLabel->setText(QString::number(price, 'f', decimals));
        // The price label ends 2 px short of the plot's right edge, and its level line stops 8 px
        // before xEnd: with right 800 and a 50 px label, xEnd is 748, the line ends at 740 and the
        // label starts at 749.
        const double xEnd = right - (level.priceLabel->boundingRect().width() + 2);
        const double y = core->priceToY(price);
        auto* line = static_cast<QGraphicsLineItem*>(level.item);
        line->setPen(linePen);
        line->setLine(x, y, xEnd - 8, y);
        line->show();
        level.priceLabel->setPen(plain);
        // y - 12 lifts the label above its level line.
        level.priceLabel->setPos(xEnd + 1, y - 12);
        level.priceLabel->setRow(y, kuChartLabelItem::LevelPrice);
        level.priceLabel->setSpan(x, right);
        level.priceLabel->show();
        level.ratioLabel->setPen(plain);
        // The ratio label's right edge sits 5 px left of the segment.
        level.ratioLabel->setPos(x - (level.ratioLabel->boundingRect().width() + 2) - 3, y - 12);
        level.ratioLabel->setRow(y, kuChartLabelItem::LevelRatio);
        level.ratioLabel->show();
    }
}

kuChartPropertyInfo kuChartObjectFibo::propertyInfo(const QString& name)
{
    return anchorPropertyInfo(name, {"priceTop", "priceBottom", "x1", "x1FromRight"});
}

void kuChartObjectFibo::setPriceTop(double price)
{
    m_priceTop = price;
    // Each setter moves the segment at once through layLine; the levels and markers follow only on
    // repaint.
    layLine(x1());
}

void kuChartObjectFibo::setPriceBottom(double price)
{
    m_priceBottom = price;
    layLine(x1());
}

void kuChartObjectFibo::setX1(double x)
{
    m_x1 = x;
    // Clearing the distance lets the scene x govern until placeAt sets a distance again.
    m_fromRight = std::numeric_limits<double>::quiet_NaN();
    layLine(x1());
}

double kuChartObjectFibo::x1() const
{
    const kuChartCore* core = chartCore();
    if (!core)
        return m_x1;
    const double left = double(core->plotLeft());
    const double right = double(core->plotRight());
    // A finite distance wins: with right at 800 and a distance of 100, x is 700.
    const double x = std::isfinite(m_fromRight) ? right - m_fromRight : m_x1;
    // A place saved in a larger view, or a scene x beyond a smaller plot, comes back inside.
    if (!std::isfinite(x) || right <= left)
        return x;
    // With the plot at 50..800, an x of 1200 comes back as 800.
    return std::clamp(x, left, right);
}

double kuChartObjectFibo::x1FromRight() const
{
    // Without a stored distance, it is worked out from the clamped x; without a core, the stored
    // NaN is returned.
    if (std::isfinite(m_fromRight) || !chartCore())
        return m_fromRight;
    return double(chartCore()->plotRight()) - x1();
}

void kuChartObjectFibo::setX1FromRight(double distance)
{
    // A negative or broken distance leaves the scene x in charge.
    if (!std::isfinite(distance) || distance < 0)
        return;
    m_fromRight = distance;
    layLine(x1());
}

void kuChartObjectFibo::placeAt(double x)
{
    m_x1 = x;
    // With right at 800, x = 650 stores a distance of 150; with no core or a non-finite x, the
    // distance becomes NaN.
    m_fromRight = chartCore() && std::isfinite(x) ? double(chartCore()->plotRight()) - x
                                                  : std::numeric_limits<double>::quiet_NaN();
    layLine(x1());
}

QPointF kuChartObjectFibo::topPoint() const
{
    return QPointF(x1(), chartCore() ? chartCore()->priceToY(m_priceTop) : 0.0);
}

QPointF kuChartObjectFibo::bottomPoint() const
{
    return QPointF(x1(), chartCore() ? chartCore()->priceToY(m_priceBottom) : 0.0);
}

double kuChartObjectFibo::levelPrice(double ratio) const
{
    // Measured up from the lower price, whichever anchor holds it: with prices 110 and 100 and a
    // ratio of 0.618, the level is 106.18.
    return std::min(m_priceTop, m_priceBottom) + std::abs(m_priceTop - m_priceBottom) * ratio;
}

void kuChartObjectFibo::layLine(double x)
{
    kuChartCore* core = chartCore();
    if (!core)
        return;
    auto yOf = [core](double price) {
        const double y = core->priceToY(price);
        // A price with no finite y maps to 0, so the line still gets finite ends.
        return std::isfinite(y) ? y : 0.0;
    };
    m_lineItem->setLine(std::isfinite(x) ? x : 0.0, yOf(m_priceTop), std::isfinite(x) ? x : 0.0, yOf(m_priceBottom));
}

bool kuChartObjectFibo::isPlaced() const
{
    // The filter must count the tool as placed, and the x and both prices must all be finite.
    return m_eventFilter->isPlaced() && std::isfinite(x1()) && std::isfinite(m_priceTop) &&
           std::isfinite(m_priceBottom);
}

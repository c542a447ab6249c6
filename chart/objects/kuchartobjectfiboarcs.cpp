/*
 * Draws Fibonacci arcs from two anchors, each set by a candle date-time and a price. The event
 * filter moves the line's ends and the anchors as the pointer moves, and repaint lays out the
 * anchor line, its two markers and one circle per ratio centred on the left anchor. A circle's
 * radius is the distance from the left anchor to the point whose x lies at that ratio of the
 * anchors' x span and whose y is that of the level price. setupItems takes the ratio labels out of
 * the mouse handling and pins them to their rings.
 */
#include "kuchartobjectfiboarcs.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kuchartlabels.h"
#include "kugraphicsscene.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>

#include <cmath>
#include <limits>

using kuChartAnchor::inPlot;
using kuChartAnchor::inside;

kuChartObjectFiboArcsEventFilter::kuChartObjectFiboArcsEventFilter(kuChartObjectFiboArcs* owner, QGraphicsItem* parent,
                                                                   double hoverOpacity, double normalOpacity)
    : kuChartAnchorPairEventFilter(owner, parent, hoverOpacity, normalOpacity,
                                   {AwaitingFirst, PlacingRight, DraggingLeft, DraggingRight, Idle}, owner->lineItem(),
                                   owner->leftMarker(), owner->rightMarker()),
      m_owner(owner)
{}

QPointF kuChartObjectFiboArcsEventFilter::gripPoint(quint8 dragState) const
{
    // Any state other than DraggingLeft gives the right anchor's point.
    return dragState == DraggingLeft ? m_owner->leftPoint() : m_owner->rightPoint();
}

void kuChartObjectFiboArcsEventFilter::moved(const kuChartAnchorMove& m)
{
    // An anchor moves only onto a candle: price and date-time go together.
    const double price = m_owner->chartCore()->priceAtPointer(qint64(m.at.y()));
    // The line's ends follow the pointer directly, and repaint then lays everything out again.
    QGraphicsLineItem* line = m_owner->lineItem();
    if (m_dragState == DraggingLeft) {
        // A move along x goes through only over a candle; a move along y alone skips the candle
        // lookup.
        if (!m.x || m_owner->setLeftDateTimeFromX(m.at.x())) {
            line->setLine(QLineF(m.at, line->line().p2()));
            if (m.y)
                m_owner->setPriceLeft(price);
            m_owner->repaint();
        }
    } else if (m_dragState == PlacingRight || m_dragState == DraggingRight) {
        // PlacingRight drives the right end too, so the second click sets the right anchor.
        if (!m.x || m_owner->setRightDateTimeFromX(m.at.x())) {
            line->setLine(QLineF(line->line().p1(), m.at));
            if (m.y)
                m_owner->setPriceRight(price);
            m_owner->repaint();
        }
    }
}

void kuChartObjectFiboArcsEventFilter::takeAnchor(bool left, const kuChartAnchorMove& m)
{
    // When the x lands on no candle, the setter leaves the date-time as it was and its false
    // result is not used here.
    const double price = m_owner->chartCore()->priceAtPointer(qint64(m.at.y()));
    if (left) {
        if (m.x)
            m_owner->setLeftDateTimeFromX(m.at.x());
        if (m.y)
            m_owner->setPriceLeft(price);
    } else {
        if (m.x)
            m_owner->setRightDateTimeFromX(m.at.x());
        if (m.y)
            m_owner->setPriceRight(price);
    }
}

bool kuChartObjectFiboArcsEventFilter::takesAnchorAt(const QPointF& point) const
{
    // The point must be in the plot and over a candle that gives a valid date-time.
    return inPlot(m_owner->chartCore(), point) && m_owner->dateTimeAtX(point.x()).isValid();
}

bool kuChartObjectFiboArcsEventFilter::hasSecondAnchor() const
{
    return m_owner->hasRightAnchor();
}

kuChartObjectFiboArcs::kuChartObjectFiboArcs(kuChartCore* core, const QJsonObject& json)
    : kuChartObjectFiboBase(core, CircleLevels), m_lineItem(new kuChartGrabLineItem),
      m_rightMarker(new kuChartGrabRectItem(m_lineItem)), m_leftMarker(new kuChartGrabRectItem(m_lineItem)),
      m_eventFilter(new kuChartObjectFiboArcsEventFilter(this, m_lineItem, hoverOpacity, normalOpacity))
{
    labelText = tr("Окружности по Фибоначчи");
    setObjectType(otFiboArcs);
    setupItems();
    // begin runs after the items and the filter are set up.
    m_eventFilter->begin(json);
}

void kuChartObjectFiboArcs::setupItems()
{
    setUpToolItems(m_lineItem, {m_rightMarker, m_leftMarker}, m_eventFilter);
    // A ratio label stands off its ring: the pointer over it is not over the arcs.
    for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
        // With no filter, no hover and no accepted buttons, a press on a ratio label goes to the
        // items under it.
        level.ratioLabel->removeSceneEventFilter(m_eventFilter);
        level.ratioLabel->setAcceptHoverEvents(false);
        level.ratioLabel->setAcceptedMouseButtons(Qt::NoButton);
        level.ratioLabel->unsetCursor();
        // It names its ring where the ring crosses the line: moved off, it would name another.
        level.ratioLabel->setRow(std::numeric_limits<double>::quiet_NaN(), kuChartLabelItem::Mark);
    }
}

void kuChartObjectFiboArcs::repaint()
{
    if (!beginRepaint(otFiboArcs))
        return;
    kuChartCore* core = chartCore();
    const double xL = xForDateTime(m_left.dateTime);
    const double xR = xForDateTime(m_right.dateTime);
    const double yL = core->priceToY(m_left.price);
    const double yR = core->priceToY(m_right.price);
    const double top = double(core->paneTop());
    const double bottom = double(core->paneBottom());
    const double left = double(core->plotLeft());
    // The right limit is pulled in by rightClearance: a plot right of 900 gives 825.
    const double right = double(core->plotRight()) - rightClearance;
    // Never clipped: an anchor off its candle or out of the pane hides it all.
    if (!inside(yL, top, bottom) || !inside(yR, top, bottom) || !inside(xL, left, right) || !inside(xR, left, right))
        return;
    m_lineItem->setLine(xL, yL, xR, yR);
    m_lineItem->setPen(linePen);
    m_lineItem->show();
    const int m = anchorMarkerSize;
    const int h = m / 2;
    // The left marker sits above its anchor and the right marker below its anchor, both centred on
    // the anchor's x.
    m_leftMarker->setRect(xL - h, yL - m, m, m);
    m_rightMarker->setRect(xR - h, yR, m, m);
    m_leftMarker->show();
    m_rightMarker->show();
    const QPen plain(linePen.color());
    for (int i = 0; i < fiboLevels.size(); ++i) {
        const kuFiboLevel& level = fiboLevels.at(i);
        const double r = fiboRatios.at(i);
        // With xL at 100, xR at 300 and a ratio of 0.5, xi is 200.
        const double xi = xL + r * (xR - xL);
        const double yi = core->priceToY(levelPrice(r));
        const double radius = std::hypot(xL - xi, yL - yi);
        auto* circle = static_cast<QGraphicsEllipseItem*>(level.item);
        circle->setPen(linePen);
        // The rectangle is centred on the left anchor, so each circle's centre is that anchor.
        circle->setRect(xL - radius, yL - radius, 2 * radius, 2 * radius);
        circle->show();
        level.ratioLabel->setPen(plain);
        // The label sits 12 px right of the point at this ratio along the anchor line.
        level.ratioLabel->setPos(xi + 12, yL + r * (yR - yL));
        level.ratioLabel->show();
    }
    // This runs after the loop, so every label is already placed and shown.
    keepRatioLabelsApart();
}

kuChartPropertyInfo kuChartObjectFiboArcs::propertyInfo(const QString& name)
{
    return anchorPropertyInfo(name, {"priceRight", "priceLeft", "candleDateTimeRight", "candleDateTimeLeft"});
}

void kuChartObjectFiboArcs::setPriceRight(double price)
{
    m_right.price = price;
    // Without a core only the price is stored, and the line's end keeps its y.
    if (kuChartCore* core = chartCore())
        setLineEndY(m_lineItem, false, core->priceToY(price));
}

void kuChartObjectFiboArcs::setPriceLeft(double price)
{
    m_left.price = price;
    if (kuChartCore* core = chartCore())
        setLineEndY(m_lineItem, true, core->priceToY(price));
}

bool kuChartObjectFiboArcs::setRightDateTimeFromX(double x)
{
    // takeDateTimeAtX writes into the anchor's date-time, and its result tells the filter whether
    // a candle was found.
    return takeDateTimeAtX(x, m_right.dateTime);
}

bool kuChartObjectFiboArcs::setLeftDateTimeFromX(double x)
{
    return takeDateTimeAtX(x, m_left.dateTime);
}

bool kuChartObjectFiboArcs::hasRightAnchor() const
{
    // A right anchor needs both a valid date-time and a finite price.
    return m_right.dateTime.isValid() && std::isfinite(m_right.price);
}

double kuChartObjectFiboArcs::levelPrice(double ratio) const
{
    // Levels go up from the left price by the absolute difference, whichever anchor is higher:
    // with prices 100 and 90 and a ratio of 0.5, the level is 105.
    return m_left.price + std::abs(m_left.price - m_right.price) * ratio;
}

bool kuChartObjectFiboArcs::isPlaced() const
{
    // The filter must count the tool as placed, and both anchors must be set.
    return m_eventFilter->isPlaced() && m_left.isPlaced() && hasRightAnchor();
}

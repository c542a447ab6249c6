/*
 * Draws and edits a trend line between two anchors, each a price and a candle date-time, with a
 * square marker and a price label at each end. The event filter, built on the shared anchor-pair
 * filter, tracks the drag state. On each pointer move it turns the pointer's y into a price and
 * its x into a candle, writes them into one anchor through setPriceLeft/Right and
 * setCandleDateTime*AtX, and then calls repaint. repaint hides every item and shows them again
 * only when both ends lie inside the price pane and the plot. The filter reads the markers in its
 * constructor, so it must be built after them, and setupItems runs before begin(json).
 */
#include "kuchartobjecttline.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kugraphicsscene.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>

using kuChartAnchor::inside;

// Passes the base its five state values, with the line item and both markers as the items it
// handles. The markers must exist by now: they are declared, and so built, before m_eventFilter in
// kuChartObjectTLine.
kuChartObjectTLineEventFilter::kuChartObjectTLineEventFilter(kuChartObjectTLine* owner, QGraphicsItem* parent,
                                                             double hoverOpacity, double normalOpacity)
    : kuChartAnchorPairEventFilter(owner, parent, hoverOpacity, normalOpacity,
                                   {AwaitingFirst, PlacingRight, DraggingLeft, DraggingRight, Idle}, owner->lineItem(),
                                   owner->leftMarker(), owner->rightMarker()),
      m_owner(owner)
{}

// A drag starts from the left anchor's scene point only in DraggingLeft. Every other state,
// PlacingRight included, uses the right anchor's point.
QPointF kuChartObjectTLineEventFilter::gripPoint(quint8 dragState) const
{
    return dragState == DraggingLeft ? m_owner->leftPoint() : m_owner->rightPoint();
}

void kuChartObjectTLineEventFilter::takeAnchor(bool left, const kuChartAnchorMove& m)
{
    // The pointer's y is truncated to qint64 and converted to a price on every call. The price is
    // stored only when the move carries y.
    const double price = m_owner->chartCore()->priceAtPointer(qint64(m.at.y()));
    if (left) {
        // Each axis is written only when the move carries it, so a move along one axis keeps the
        // anchor's other coordinate unchanged.
        if (m.y)
            m_owner->setPriceLeft(price);
        if (m.x)
            m_owner->setCandleDateTimeLeftAtX(m.at.x());
    } else {
        if (m.y)
            m_owner->setPriceRight(price);
        if (m.x)
            m_owner->setCandleDateTimeRightAtX(m.at.x());
    }
}

void kuChartObjectTLineEventFilter::moved(const kuChartAnchorMove& m)
{
    // PlacingRight and DraggingRight both move the right anchor, so while the line is being placed
    // its second end follows the pointer. AwaitingFirst and Idle return before repaint, so nothing
    // changes.
    if (m_dragState == DraggingLeft)
        takeAnchor(true, m);
    else if (m_dragState == PlacingRight || m_dragState == DraggingRight)
        takeAnchor(false, m);
    else
        return;
    m_owner->repaint();
}

bool kuChartObjectTLineEventFilter::takesAnchorAt(const QPointF& point) const
{
    return kuChartAnchor::overData(m_owner->chartCore(), point);
}

bool kuChartObjectTLineEventFilter::hasSecondAnchor() const
{
    return m_owner->hasRightAnchor();
}

// The title template has two placeholders, which label() fills with the left price and then the
// right price.
kuChartObjectTLine::kuChartObjectTLine(kuChartCore* core, const QJsonObject& json)
    : kuChartLineTool(core, tr("Линия тренда %1 - %2")), m_rightMarker(new kuChartGrabRectItem(m_lineItem)),
      m_leftMarker(new kuChartGrabRectItem(m_lineItem)), m_rightPriceText(new kuChartLabelItem),
      m_eventFilter(new kuChartObjectTLineEventFilter(this, m_lineItem, hoverOpacity, normalOpacity))
{
    setObjectType(otTrendLine);
    // The line belongs to price pane 1. setupItems has to configure the line, markers and labels
    // before begin(json) starts the filter; per the header, an empty object leaves the line
    // awaiting its first click.
    setPricePane(1);
    setupItems();
    m_eventFilter->begin(json);
}

kuChartObjectTLine::~kuChartObjectTLine()
{
    // The markers are children of m_lineItem, while the right price text is a separate top-level
    // scene item. Each of the three is handed to dropSceneItem.
    dropSceneItem(m_rightMarker);
    dropSceneItem(m_leftMarker);
    dropSceneItem(m_rightPriceText);
}

void kuChartObjectTLine::setupItems()
{
    setUpLine(kuChartGrab::clickCursor, m_eventFilter);
    // Without a core the label precision stays at its default of 2 decimals.
    if (kuChartCore* core = chartCore())
        m_priceDecimals = core->priceDecimals();
    for (QGraphicsRectItem* marker : {m_rightMarker, m_leftMarker}) {
        marker->show();
        marker->setAcceptHoverEvents(true);
        marker->setCursor(kuChartGrab::dragCursor);
        marker->setPen(QPen(linePen.color()));
        // Installing the filter on each marker is what lets a press on a marker reach the filter
        // and start dragging that end.
        marker->installSceneEventFilter(m_eventFilter);
    }
    // The item is added only when it is not already in this scene, so a second call to setupItems
    // does not add it twice.
    if (kuGraphicsScene* s = scene(); s && m_rightPriceText->scene() != s)
        s->addItem(m_rightPriceText);
    if (QGraphicsSimpleTextItem* c = caption()) {
        // The caption carries the left price; the right label copies its font so that both ends
        // look the same.
        m_rightPriceText->setFont(c->font());
        c->setPen(QPen(linePen.color()));
        c->setZValue(kuChartGrab::z);
        c->setPos(0, 0);
        c->show();
    }
    m_rightPriceText->setPen(QPen(linePen.color()));
    m_rightPriceText->setZValue(kuChartGrab::z);
    m_rightPriceText->setPos(0, 0);
    m_rightPriceText->show();
}

void kuChartObjectTLine::repaint()
{
    kuChartCore* core = chartCore();
    if (!core || !isVisible())
        return;
    QGraphicsSimpleTextItem* c = caption();
    // Only the line's visibility is tested, because the markers and labels are shown together with
    // it further down.
    if (m_lineItem->isVisible()) {
        m_lineItem->hide();
        m_rightMarker->hide();
        m_leftMarker->hide();
        c->hide();
        m_rightPriceText->hide();
    }
    // A deleted line stays hidden after the reset above.
    if (isDeleted())
        return;
    c->setText(QString::number(m_left.price, 'f', m_priceDecimals));
    m_rightPriceText->setText(QString::number(m_right.price, 'f', m_priceDecimals));
    const double xL = xForDateTime(m_left.dateTime);
    const double xR = xForDateTime(m_right.dateTime);
    const double yL = core->priceToY(m_left.price);
    const double yR = core->priceToY(m_right.price);
    const double top = double(core->paneTop());
    const double bottom = double(core->paneBottom());
    const double left = double(core->plotLeft());
    const double right = double(core->plotRight());
    // If either end falls outside the pane or the plot, the whole line stays hidden. For example,
    // once the left candle scrolls past plotLeft, xL is less than left.
    if (!inside(yL, top, bottom) || !inside(yR, top, bottom) || !inside(xL, left, right) || !inside(xR, left, right))
        return;
    m_lineItem->setLine(xL, yL, xR, yR);
    m_lineItem->setPen(linePen);
    m_lineItem->show();
    const int s = anchorMarkerSize;
    const int h = s / 2;
    // Each marker is an s-by-s square centred on its end horizontally and resting on top of it.
    // With s=8 and an end at (100,50), h=4 and the rect spans x 96..104, y 42..50.
    m_rightMarker->setRect(xR - h, yR - s, s, s);
    m_leftMarker->setRect(xL - h, yL - s, s, s);
    m_rightMarker->show();
    m_leftMarker->show();
    // Each price label ends 2 px left of its anchor and sits 12 px above it. A 30-px-wide label at
    // (100,50) is placed at (68,38).
    c->setPos(xL - (2 + c->boundingRect().width()), yL - 12);
    m_rightPriceText->setPos(xR - (2 + m_rightPriceText->boundingRect().width()), yR - 12);
    c->show();
    m_rightPriceText->show();
}

void kuChartObjectTLine::appendLabels(QVector<kuChartLabelItem*>& labels)
{
    kuChartLineTool::appendLabels(labels);
    // Appends the right price after the base's labels, so the left price comes first.
    labels.append(m_rightPriceText);
}

void kuChartObjectTLine::setOpacity(double opacity)
{
    kuChartLineTool::setOpacity(opacity);
    // The right price text has no parent item, so the base's opacity and visibility changes do not
    // reach it; it is set here directly.
    m_rightPriceText->setOpacity(opacity);
}

void kuChartObjectTLine::setVisible(bool visible)
{
    kuChartLineTool::setVisible(visible);
    m_rightMarker->setVisible(visible);
    m_leftMarker->setVisible(visible);
    m_rightPriceText->setVisible(visible);
}

kuHeldCursor& kuChartObjectTLine::heldCursor()
{
    return m_eventFilter->cursor();
}

QString kuChartObjectTLine::label()
{
    return m_labelTemplate.arg(QString::number(m_left.price, 'f', m_priceDecimals),
                               QString::number(m_right.price, 'f', m_priceDecimals));
}

kuChartPropertyInfo kuChartObjectTLine::propertyInfo(const QString& name)
{
    // Pen properties are answered first. The four anchor properties, which the loop names hidden,
    // get true and an empty JSON object in place of the base class's entry.
    if (std::optional<kuChartPropertyInfo> pen = penPropertyInfo(name, false))
        return *pen;
    for (const char* hidden : {"priceRight", "priceLeft", "candleDateTimeRight", "candleDateTimeLeft"}) {
        if (name == QLatin1String(hidden))
            return {name, true, QVariant(QJsonObject())};
    }
    return kuChartObject::propertyInfo(name);
}

void kuChartObjectTLine::setLineColor(const QColor& color)
{
    // An unchanged colour returns early and does not reset the pen.
    if (color == linePen.color())
        return;
    kuChartLinePen::setLineColor(color);
    m_lineItem->setPen(linePen);
}

void kuChartObjectTLine::setPriceRight(double price)
{
    // Only the y of the current segment's end is moved and its x is kept; without a core only the
    // stored price changes. The markers and labels move at the next repaint.
    m_right.price = price;
    if (kuChartCore* core = chartCore()) {
        QLineF line = m_lineItem->line();
        line.setP2(QPointF(line.x2(), core->priceToY(price)));
        m_lineItem->setLine(line);
    }
}

void kuChartObjectTLine::setPriceLeft(double price)
{
    m_left.price = price;
    if (kuChartCore* core = chartCore()) {
        QLineF line = m_lineItem->line();
        line.setP1(QPointF(line.x1(), core->priceToY(price)));
        m_lineItem->setLine(line);
    }
}

bool kuChartObjectTLine::setCandleDateTimeRightAtX(double x)
{
    // takeDateTimeAtX writes into m_right.dateTime and returns whether x fell on a candle.
    return takeDateTimeAtX(x, m_right.dateTime);
}

bool kuChartObjectTLine::setCandleDateTimeLeftAtX(double x)
{
    return takeDateTimeAtX(x, m_left.dateTime);
}

bool kuChartObjectTLine::isPlaced() const
{
    // A line counts as placed only when the filter says so and both anchors hold values.
    return m_eventFilter->isPlaced() && hasLeftAnchor() && hasRightAnchor();
}

/*
 * A horizontal line object and its filter: the filter turns pointer positions into the line's
 * price, and the line draws itself from that price. A new line starts with a NaN price and follows
 * the pointer until a press fixes it. takeAnchor accepts only points between the pane's top and
 * bottom, and setPrice rounds the price to the core's step. repaint hides the line while its price
 * lies outside the visible tick range. Otherwise it draws the line across the plot with the price
 * text at its right end.
 */
#include "kuchartobjecthline.h"

#include "kuchartcore.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>

#include <cmath>
#include <limits>

kuChartObjectHLineEventFilter::kuChartObjectHLineEventFilter(kuChartObjectHLine* owner, QGraphicsItem* parent,
                                                             double hoverOpacity, double normalOpacity)
    : kuChartObjectEventFilter(owner, parent, hoverOpacity, normalOpacity), m_line(owner)
{}

bool kuChartObjectHLineEventFilter::followPointer(const kuChartAnchorMove& move)
{
    // A point outside the pane is refused before anything is repainted or marked.
    if (!takeAnchor(move))
        return false;
    m_line->repaint();
    m_line->chartCore()->showPriceMarker(qint64(move.at.y()));
    return true;
}

bool kuChartObjectHLineEventFilter::takeAnchor(const kuChartAnchorMove& move)
{
    const kuChartCore* core = m_line->chartCore();
    const double y = move.at.y();
    if (!core || y < core->paneTop() || y > core->paneBottom())
        return false;
    // rewind runs only after the range check passes, so a refused move leaves the drag as it was.
    rewind(move);
    // Only a move with its y part set changes the price; otherwise the price stays.
    if (move.y)
        m_line->setPrice(core->priceAtPointer(qint64(y)));
    return true;
}

QPointF kuChartObjectHLineEventFilter::anchorPoint(const QPointF& press) const
{
    const kuChartCore* core = m_line->chartCore();
    // x comes from the press and y from the current price, so a drag keeps the pointer's vertical
    // offset to the line. Without a core the press's own y is used.
    return QPointF(press.x(), core ? core->priceToY(m_line->price()) : press.y());
}

bool kuChartObjectHLineEventFilter::hasAnchor() const
{
    return !std::isnan(m_line->price());
}

kuChartObjectHLine::kuChartObjectHLine(kuChartCore* core, const QJsonObject& json)
    : kuChartLineTool(core, tr("Горизонтальная линия %1")),
      m_eventFilter(new kuChartObjectHLineEventFilter(this, m_lineItem, hoverOpacity, normalOpacity)),
      m_price(std::numeric_limits<double>::quiet_NaN())
{
    setObjectType(otHorizontalLine);
    setPricePane(1);
    setupItems();
    // 0.7 is the opacity a new line is shown at while it follows the pointer.
    m_eventFilter->begin(json, 0.7);
}

void kuChartObjectHLine::setupItems()
{
    setUpLine(Qt::SizeVerCursor, m_eventFilter);
    // Decimals are read once at setup; without a core the default of 2 stays.
    if (kuChartCore* core = chartCore())
        m_priceDecimals = core->priceDecimals();
    setUpCaption(Qt::SizeVerCursor, m_eventFilter);
}

void kuChartObjectHLine::repaint()
{
    kuChartCore* core = chartCore();
    if (!core || !isVisible() || isDeleted())
        return;
    QGraphicsSimpleTextItem* c = caption();
    c->setPen(QPen(linePen.color()));
    // The caption text is updated before the range check, so label and caption stay in step even
    // while hidden.
    c->setText(QString::number(m_price, 'f', m_priceDecimals));
    if (objectType() != otHorizontalLine)
        return;
    // The visible range is the tick counts times the tick size. For example, ticks 100 to 200 at a
    // tick of 0.5 give 50 to 100, and a price of exactly 100 is hidden because the tests are
    // strict.
    const double lowest = double(core->bottomTicks()) * core->priceTick();
    const double highest = double(core->topTicks()) * core->priceTick();
    // NaN (not placed yet) fails both tests.
    if (!(lowest < m_price && m_price < highest)) {
        m_lineItem->hide();
        c->hide();
        return;
    }
    m_lineItem->show();
    c->show();
    const double y = core->priceToY(m_price);
    // The caption is right-aligned to plotRight and raised 10 px above the line. The line stops 10
    // px short of the caption's left edge.
    const double w = c->boundingRect().width();
    m_lineItem->setPen(linePen);
    m_lineItem->setLine(double(core->plotLeft()), y, double(core->plotRight()) - w - 10, y);
    c->setPos(double(core->plotRight()) - w, y - 10);
    caption()->setRow(y);
}

kuHeldCursor& kuChartObjectHLine::heldCursor()
{
    return m_eventFilter->cursor();
}

QString kuChartObjectHLine::label()
{
    return m_labelTemplate.arg(QString::number(m_price, 'f', m_priceDecimals));
}

kuChartPropertyInfo kuChartObjectHLine::propertyInfo(const QString& name)
{
    if (std::optional<kuChartPropertyInfo> pen = penPropertyInfo(name, false))
        return *pen;
    if (name == QLatin1String("price"))
        return {tr("Значение"), false, QVariant(QJsonObject())};
    return kuChartObject::propertyInfo(name);
}

void kuChartObjectHLine::setPrice(double price)
{
    // A typed price off the paper's step would be drawn at one price and labelled with another.
    if (const kuChartCore* core = chartCore())
        price = core->roundToPriceStep(price);
    if (price != m_price)
        m_price = price;
}

bool kuChartObjectHLine::isPlaced() const
{
    // Placed requires both the filter's placed flag and a non-NaN price.
    return m_eventFilter->isPlaced();
}

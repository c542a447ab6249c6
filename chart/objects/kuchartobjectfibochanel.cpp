/*
 * Fibonacci channel tool. A mouse filter steps through a state machine: three clicks place
 * bottom-left, bottom-right and top-left, and later drags move a single anchor by its marker. Each
 * step writes the anchor's price and candle into the channel and stretches a guide line while the
 * pointer moves. repaint maps the three anchors to scene points and draws the base as level 0 and
 * the bottom-right to top-left diagonal as the main line. The top and middle levels run parallel
 * to the base from the left side on to the chart's axes. A hint label asks for the third point
 * until top-left is set.
 */
#include "kuchartobjectfibochanel.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kuchartlabels.h"
#include "kugraphicsscene.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

using kuChartAnchor::inside;

namespace {

bool finite(const QPointF& p)
{
    // True only when both coordinates are finite.
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Where the infinite lines through a-b and c-d meet; false when they are
// (nearly) parallel or one of them is no line.
bool meet(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d, QPointF* at)
{
    // Each line is written as a x + b y = c and the pair is solved by Cramer's rule. For a=(0,0),
    // b=(2,2), c=(0,2), d=(2,0) this gives det = -8 and the point (1,1).
    const double a1 = a.y() - b.y();
    const double b1 = b.x() - a.x();
    const double c1 = a1 * a.x() + b1 * a.y();
    const double a2 = c.y() - d.y();
    const double b2 = d.x() - c.x();
    const double c2 = a2 * c.x() + b2 * c.y();
    const double det = a1 * b2 - b1 * a2;
    // Written as a negated >= so that a NaN det is also rejected.
    if (!(std::abs(det) >= 1e-9))
        return false;
    *at = QPointF((c1 * b2 - b1 * c2) / det, (a1 * c2 - c1 * a2) / det);
    return true;
}

} // namespace

kuChartObjectFiboChanelEventFilter::kuChartObjectFiboChanelEventFilter(kuChartObjectFiboChanel* owner,
                                                                       QGraphicsItem* parent, double hoverOpacity,
                                                                       double normalOpacity)
    : kuChartToolEventFilter(owner, parent, hoverOpacity, normalOpacity, AwaitingBottomLeft, Idle), m_owner(owner)
{
    // The channel makes its markers before its filter.
    addGrip(owner->bottomLeftMarker(), DraggingBottomLeft);
    // Each marker is tied to the drag state it starts, and gripPoint maps that state back to the
    // matching anchor.
    addGrip(owner->bottomRightMarker(), DraggingBottomRight);
    addGrip(owner->topLeftMarker(), DraggingTopLeft);
}

QPointF kuChartObjectFiboChanelEventFilter::gripPoint(quint8 dragState) const
{
    switch (dragState) {
    case DraggingBottomLeft:
        return m_owner->bottomLeftPoint();
    case DraggingBottomRight:
        return m_owner->bottomRightPoint();
    // Covers DraggingTopLeft and any state that has no grip.
    default:
        return m_owner->topLeftPoint();
    }
}

void kuChartObjectFiboChanelEventFilter::moved(const kuChartAnchorMove& m)
{
    kuChartCore* core = m_owner->chartCore();
    const QPointF p = m.at;
    // The pointer y is truncated to whole pixels before it is turned into a price.
    const double price = core->priceAtPointer(qint64(p.y()));
    switch (m_dragState) {
    case PlacingBottomRight: {
        // Only the base follows; the rest is drawn once bottom-right is fixed.
        QGraphicsLineItem* guide = m_owner->guideLine(kuChartObjectFiboChanel::BaseGuide);
        // The base's start stays where the first click put it; only its end follows the pointer,
        // and nothing is repainted.
        guide->setLine(QLineF(guide->line().p1(), p));
        m_owner->setPriceBottomRight(price);
        m_owner->setBottomRightDateTimeFromX(p.x());
        break;
    }
    case PlacingTopLeft:
    case DraggingTopLeft: {
        // The hint follows the pointer only while the third point is being placed, not during a
        // later drag.
        if (m_dragState == PlacingTopLeft)
            m_owner->showThirdPointHint(p);
        QGraphicsLineItem* guide = m_owner->guideLine(kuChartObjectFiboChanel::DiagonalGuide);
        guide->setLine(QLineF(guide->line().p1(), p));
        // A move changes only the axes it flags, so a drag along one axis keeps the anchor's other
        // coordinate.
        if (m.y)
            m_owner->setPriceTopLeft(price);
        if (m.x)
            m_owner->setTopLeftDateTimeFromX(p.x());
        m_owner->repaint();
        break;
    }
    case DraggingBottomLeft: {
        QGraphicsLineItem* guide = m_owner->guideLine(kuChartObjectFiboChanel::BaseGuide);
        // Dragging bottom-left moves the base's start and keeps its end.
        guide->setLine(QLineF(p, guide->line().p2()));
        if (m.y)
            m_owner->setPriceBottomLeft(price);
        if (m.x)
            m_owner->setBottomLeftDateTimeFromX(p.x());
        m_owner->repaint();
        break;
    }
    case DraggingBottomRight: {
        QGraphicsLineItem* guide = m_owner->guideLine(kuChartObjectFiboChanel::BaseGuide);
        guide->setLine(QLineF(guide->line().p1(), p));
        if (m.y)
            m_owner->setPriceBottomRight(price);
        if (m.x)
            m_owner->setBottomRightDateTimeFromX(p.x());
        m_owner->repaint();
        break;
    }
    default:
        break;
    }
}

void kuChartObjectFiboChanelEventFilter::released(const kuChartAnchorMove& m)
{
    kuChartCore* core = m_owner->chartCore();
    const QPointF p = m.at;
    // An anchor comes only from a point over the data inside the price pane;
    // elsewhere it keeps what the moves gave it.
    const bool overData = kuChartAnchor::overData(core, p);
    const double price = core->priceAtPointer(qint64(p.y()));
    // A dragged anchor takes the axes the pointer travelled along.
    auto take = [&](void (kuChartObjectFiboChanel::*setPrice)(double),
                    bool (kuChartObjectFiboChanel::*setDateTime)(double)) {
        if (!overData)
            return;
        rewind(m);
        if (m.y)
            (m_owner->*setPrice)(price);
        if (m.x)
            (m_owner->*setDateTime)(p.x());
    };
    switch (m_dragState) {
    case AwaitingBottomLeft: {
        if (!overData)
            break;
        // The first click needs a point over the data; any other release leaves the filter
        // waiting.
        m_owner->setPriceBottomLeft(price);
        m_owner->setBottomLeftDateTimeFromX(p.x());
        // Collapsed on the pointer; the next move shows it.
        m_owner->levelLine(0)->setLine(QLineF(p, p));
        m_dragState = PlacingBottomRight;
        break;
    }
    case PlacingBottomRight: {
        if (overData) {
            m_owner->setPriceBottomRight(price);
            m_owner->setBottomRightDateTimeFromX(p.x());
        }
        // If no bottom-right has been set yet, for example after a release off the data, the
        // filter stays in PlacingBottomRight.
        if (!m_owner->hasBottomRight())
            break;
        QGraphicsLineItem* guide = m_owner->guideLine(kuChartObjectFiboChanel::BaseGuide);
        // Off the data, the base keeps the end that the last move gave it.
        const QPointF end = overData ? p : guide->line().p2();
        guide->setLine(QLineF(guide->line().p1(), end));
        // The main line is collapsed onto the base's end, so the diagonal guide then stretches
        // from bottom-right to the pointer.
        m_owner->lineItem()->setLine(QLineF(end, end));
        m_dragState = PlacingTopLeft;
        m_owner->showThirdPointHint(p);
        break;
    }
    case PlacingTopLeft:
    case DraggingTopLeft:
        take(&kuChartObjectFiboChanel::setPriceTopLeft, &kuChartObjectFiboChanel::setTopLeftDateTimeFromX);
        // The channel is complete only once top-left is set; until then the state and the hint
        // stay.
        if (m_owner->hasTopLeft()) {
            m_owner->hideThirdPointHint();
            settle();
        }
        break;
    case DraggingBottomLeft:
        take(&kuChartObjectFiboChanel::setPriceBottomLeft, &kuChartObjectFiboChanel::setBottomLeftDateTimeFromX);
        // A drag settles on release even off the data, keeping the anchor where its moves left it.
        settle();
        break;
    case DraggingBottomRight:
        take(&kuChartObjectFiboChanel::setPriceBottomRight, &kuChartObjectFiboChanel::setBottomRightDateTimeFromX);
        settle();
        break;
    default:
        break;
    }
}

// Members are built in the order the header declares them. The markers are parented to the main
// line and come before the filter, whose constructor registers them as grips.
kuChartObjectFiboChanel::kuChartObjectFiboChanel(kuChartCore* core, const QJsonObject& json)
    : kuChartObjectFiboBase(core, LineLevels), m_lineItem(new kuChartGrabLineItem),
      m_bottomRightMarker(new kuChartGrabRectItem(m_lineItem)), m_bottomLeftMarker(new kuChartGrabRectItem(m_lineItem)),
      m_topLeftMarker(new kuChartGrabRectItem(m_lineItem)),
      m_eventFilter(new kuChartObjectFiboChanelEventFilter(this, m_lineItem, hoverOpacity, normalOpacity))
{
    labelText = tr("Каналы по Фибоначчи");
    setObjectType(otFiboChannel);
    // setupItems needs the main line, markers and filter built above.
    setupItems();
    m_hint = new kuChartLabelItem(tr("Щёлкните третью точку — верхнюю границу канала"));
    if (caption())
        m_hint->setFont(caption()->font());
    m_hint->setPen(QPen(linePen.color()));
    m_hint->setBrush(linePen.color());
    // Drawn one step above the grab items so that the lines do not cover it.
    m_hint->setZValue(kuChartGrab::z + 1);
    m_hint->hide();
    if (kuGraphicsScene* s = scene())
        s->addItem(m_hint);
    // Started last: its handlers use the anchors, the guide lines and the hint, which all exist by
    // now.
    m_eventFilter->begin(json);
}

kuChartObjectFiboChanel::~kuChartObjectFiboChanel()
{
    // Only the hint is dropped here; the base destructor drops the line, the markers, the filter
    // and the levels.
    dropSceneItem(m_hint);
}

void kuChartObjectFiboChanel::setVisible(bool visible)
{
    kuChartObjectFiboBase::setVisible(visible);
    if (!visible)
        hideThirdPointHint();
}

void kuChartObjectFiboChanel::showThirdPointHint(const QPointF& pointer)
{
    kuChartCore* core = chartCore();
    // With no chart, or a hidden or deleted tool, the hint keeps whatever position and visibility
    // it had.
    if (!core || !isVisible() || isDeleted())
        return;
    m_hint->setBacking(core->backColor());
    // Beside the pointer, turned to whichever side keeps it in the plot.
    const QRectF box = m_hint->boundingRect();
    const double gap = 14;
    double x = pointer.x() + gap;
    double y = pointer.y() + gap;
    // Pointer at x 500, box 180 wide, plot right at 600: 514 + 180 = 694 overflows, so x becomes
    // 500 - 14 - 180 = 306.
    if (x + box.width() > double(core->plotRight()))
        x = pointer.x() - gap - box.width();
    if (y + box.height() > double(core->paneBottom()))
        y = pointer.y() - gap - box.height();
    // The clamp keeps the hint's top-left corner inside the plot even when neither side has room
    // for it.
    m_hint->setPos(std::max(double(core->plotLeft()), x), std::max(double(core->paneTop()), y));
    m_hint->show();
}

void kuChartObjectFiboChanel::hideThirdPointHint()
{
    m_hint->hide();
}

void kuChartObjectFiboChanel::setupItems()
{
    setUpToolItems(m_lineItem, {m_bottomRightMarker, m_bottomLeftMarker, m_topLeftMarker}, m_eventFilter);
    // A ratio names its level where the level starts: moved off, it would name another line.
    for (const kuFiboLevel& level : qAsConst(fiboLevels))
        level.ratioLabel->setRow(std::numeric_limits<double>::quiet_NaN(), kuChartLabelItem::Mark);
}

void kuChartObjectFiboChanel::repaint()
{
    // The diagonal is dashed and one pixel wide, so it reads as a guide rather than a level.
    const QPen guidePen(QBrush(linePen.color()), 1, Qt::DashLine, Qt::RoundCap, Qt::BevelJoin);
    if (!beginRepaint(otFiboChannel))
        return;
    kuChartCore* core = chartCore();

    // Anchors that are not yet set map to values that fail the inside check below.
    const double xBL = xForDateTime(m_bottomLeft.dateTime);
    const double yBL = core->priceToY(m_bottomLeft.price);
    const double xBR = xForDateTime(m_bottomRight.dateTime);
    const double yBR = core->priceToY(m_bottomRight.price);
    const double xTL = xForDateTime(m_topLeft.dateTime);
    const double yTL = core->priceToY(m_topLeft.price);
    const double left = double(core->plotLeft());
    const double right = double(core->plotRight());
    const double top = double(core->paneTop());
    const double bottom = double(core->paneBottom());
    // Never clipped: one anchor out of the plot (or not yet set) hides it all.
    for (const QPointF& anchor : {QPointF(xBL, yBL), QPointF(xBR, yBR), QPointF(xTL, yTL)}) {
        if (!inside(anchor.x(), left, right) || !inside(anchor.y(), top, bottom))
            return;
    }
    // The fourth corner of the parallelogram: BL(100,400), BR(300,380), TL(100,200) give
    // TR(300,180).
    const double xTR = xTL + xBR - xBL;
    const double yTR = yTL + yBR - yBL;
    const QPen plain(linePen.color());
    // With seven ratios, last is 6.
    const int last = fiboLevels.size() - 1;

    const kuFiboLevel& base = fiboLevels.at(0);
    levelLine(0)->setPen(linePen);
    // The base is drawn only between its two anchors and is not extended to the axes.
    levelLine(0)->setLine(xBL, yBL, xBR, yBR);
    base.item->show();
    base.ratioLabel->setText(levelText(m_bottomLeft.price, fiboRatios.at(0)));
    base.ratioLabel->setPen(plain);
    base.ratioLabel->setPos(xBL - 20, yBL - 18);
    base.ratioLabel->show();

    m_lineItem->setPen(guidePen);
    m_lineItem->setLine(xBR, yBR, xTL, yTL);
    m_lineItem->show();

    const kuFiboLevel& topLevel = fiboLevels.at(last);
    levelLine(last)->setPen(linePen);
    // The top level starts at top-left, runs parallel to the base through TR and is extended to
    // the axes.
    levelLine(last)->setLine(QLineF(QPointF(xTL, yTL), extendToAxis(QPointF(xTL, yTL), QPointF(xTR, yTR))));
    topLevel.item->show();
    topLevel.ratioLabel->setText(levelText(m_topLeft.price, fiboRatios.at(last)));
    topLevel.ratioLabel->setPen(plain);
    topLevel.ratioLabel->setPos(xTL - 20, yTL - 18);
    topLevel.ratioLabel->show();

    const int s = anchorMarkerSize;
    const int h = s / 2;
    // Markers are centred on their x; bottom-right sits below its point and the other two sit
    // above theirs.
    m_bottomLeftMarker->setRect(xBL - h, yBL - s, s, s);
    m_bottomRightMarker->setRect(xBR - h, yBR, s, s);
    m_topLeftMarker->setRect(xTL - h, yTL - s, s, s);
    m_bottomLeftMarker->show();
    m_bottomRightMarker->show();
    m_topLeftMarker->show();

    // Coinciding left anchors leave no side to put the other levels on.
    if (xBL == xTL && yBL == yTL) {
        // Only the middle levels are hidden; the base, the top level and their labels stay shown.
        for (int i = 1; i < last; ++i) {
            fiboLevels.at(i).item->hide();
            fiboLevels.at(i).ratioLabel->hide();
        }
        keepRatioLabelsApart();
        return;
    }
    // The left side as y = m x + c; on one candle it leans to 1.1 times xTL.
    const double xSide = xBL == xTL ? 1.1 * xTL : xTL;
    // Slope and intercept of the left side through (xBL, yBL) and (xSide, yTL); xSide keeps the
    // divisor from being zero. With xBL = xTL = 100, xSide = 110 and the divisor is -10.
    const double m = (yBL - yTL) / (xBL - xSide);
    const double c = (yTL * xBL - yBL * xSide) / (xBL - xSide);
    for (int i = 1; i < last; ++i) {
        const kuFiboLevel& level = fiboLevels.at(i);
        // With the last ratio at 1, t equals the ratio, for example 0.382.
        const double t = fiboRatios.at(i) / fiboRatios.at(last);
        // Interpolated in price rather than in y, so each level sits at its ratio on the chart's
        // price scale.
        const double price = m_bottomLeft.price + t * (m_topLeft.price - m_bottomLeft.price);
        const double y = core->priceToY(price);
        // The level starts where the left side crosses that height.
        double x = (y - c) / m;
        // A flat side (left anchors at one height) has no x for a y: the
        // level starts at its share of the way from bottom-left to top-left.
        if (!std::isfinite(x))
            x = xBL + t * (xSide - xBL);
        const QPointF start(x, y);
        // Stepping by the base's vector keeps every level parallel to the base.
        const QPointF end = extendToAxis(start, QPointF(x + xBR - xBL, y + yBR - yBL));
        // A non-finite start or end hides the level and its label rather than drawing a broken
        // line.
        if (!finite(start) || !finite(end)) {
            level.item->hide();
            level.ratioLabel->hide();
            continue;
        }
        levelLine(i)->setPen(linePen);
        levelLine(i)->setLine(QLineF(start, end));
        level.item->show();
        level.ratioLabel->setText(levelText(price, fiboRatios.at(i)));
        level.ratioLabel->setPen(plain);
        // Labels sit 20 pixels left of and 18 above each level's start, matching the base and top
        // labels.
        level.ratioLabel->setPos(x - 20, y - 18);
        level.ratioLabel->show();
    }
    keepRatioLabelsApart();
}

QPointF kuChartObjectFiboChanel::extendToAxis(const QPointF& p1, const QPointF& p2) const
{
    kuChartCore* core = chartCore();
    // Without a chart or either axis line, the line ends at p2 as given.
    if (!core || !core->priceAxisLine() || !core->separatorLine())
        return p2;
    const QLineF priceAxis = core->priceAxisLine()->line();
    const QLineF timeAxis = core->separatorLine()->line();
    QPointF at;
    // The price axis counts only when the crossing lies above the end of the time-axis separator.
    if (meet(p1, p2, priceAxis.p1(), priceAxis.p2(), &at) && at.y() < timeAxis.y2())
        return at;
    if (meet(p1, p2, timeAxis.p1(), timeAxis.p2(), &at))
        return at;
    // The last fallback is the vertical line at scene x 0, spanning the view's height.
    if (meet(p1, p2, QPointF(0, 0), QPointF(0, core->viewHeight()), &at))
        return at;
    return p2;
}

QString kuChartObjectFiboChanel::levelText(double price, double ratio) const
{
    // Price 1.23456 with 4 decimals and ratio 0.382 give "1.2346 (0.38)".
    const int decimals = chartCore() ? chartCore()->priceDecimals() : 2;
    return QStringLiteral("%1 (%2)").arg(QString::number(price, 'f', decimals), QString::number(ratio, 'f', 2));
}

QGraphicsLineItem* kuChartObjectFiboChanel::guideLine(int code)
{
    if (code == BaseGuide) {
        levelLine(0)->show();
        return levelLine(0);
    }
    if (code == DiagonalGuide)
        m_lineItem->show();
    return m_lineItem;
}

QGraphicsLineItem* kuChartObjectFiboChanel::levelLine(int level) const
{
    // The cast is valid because the constructor passes LineLevels, so every level item is a line.
    return static_cast<QGraphicsLineItem*>(fiboLevels.at(level).item);
}

kuChartPropertyInfo kuChartObjectFiboChanel::propertyInfo(const QString& name)
{
    // The three prices and three candle date-times are set only with the mouse.
    return anchorPropertyInfo(name, {"priceBottomRight", "priceBottomLeft", "priceTopLeft", "candleDateTimeBottomRight",
                                     "candleDateTimeBottomLeft", "candleDateTimeTopLeft"});
}

void kuChartObjectFiboChanel::setPriceBottomRight(double price)
{
    m_bottomRight.price = price;
    // The base's end moves at once, so the guide matches the new price before any repaint.
    if (kuChartCore* core = chartCore())
        setLineEndY(levelLine(0), false, core->priceToY(price));
}

void kuChartObjectFiboChanel::setPriceBottomLeft(double price)
{
    m_bottomLeft.price = price;
    if (kuChartCore* core = chartCore())
        setLineEndY(levelLine(0), true, core->priceToY(price));
}

void kuChartObjectFiboChanel::setPriceTopLeft(double price)
{
    m_topLeft.price = price;
    // Top-left is the end of the diagonal, so its price moves the main line's second point.
    if (kuChartCore* core = chartCore())
        setLineEndY(m_lineItem, false, core->priceToY(price));
}

bool kuChartObjectFiboChanel::setBottomRightDateTimeFromX(double x)
{
    // Each anchor's candle comes from takeDateTimeAtX, which also gives the result.
    return takeDateTimeAtX(x, m_bottomRight.dateTime);
}

bool kuChartObjectFiboChanel::setBottomLeftDateTimeFromX(double x)
{
    return takeDateTimeAtX(x, m_bottomLeft.dateTime);
}

bool kuChartObjectFiboChanel::setTopLeftDateTimeFromX(double x)
{
    return takeDateTimeAtX(x, m_topLeft.dateTime);
}

bool kuChartObjectFiboChanel::isPlaced() const
{
    // Needs both the filter to report placement and all three anchors to be set.
    return m_eventFilter->isPlaced() && hasBottomLeft() && hasBottomRight() && hasTopLeft();
}

/*
 * Builds and keeps the shared items of a Fibonacci tool. For each ratio there is one level item, a
 * line or an ellipse chosen by levelItemKind, plus a ratio label and a price label. The subclass
 * hands in the main line, its anchor markers and its mouse filter through setUpToolItems. Opacity,
 * visibility and hiding are applied to all of these items together. A subclass repaint calls
 * beginRepaint first, which hides everything so that only what it places again is shown, and calls
 * keepRatioLabelsApart once the levels are placed.
 */
#include "kuchartobjectfibobase.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kuchartlabels.h"
#include "kugraphicsscene.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QVarLengthArray>

#include <cmath>

kuChartObjectFiboBase::kuChartObjectFiboBase(kuChartCore* core, int levelItemKind)
    : kuChartObjectBase(core), levelItemKind(levelItemKind)
{
    // beginRepaint draws only when the price-pane flag is 1, and this sets it.
    setPricePane(1);
    // The levels must exist before the subclass calls setUpToolItems, which installs the filter on
    // every level's items.
    createLevels();
}

kuChartObjectFiboBase::~kuChartObjectFiboBase()
{
    // The markers and the filter are the line's children: they go first.
    for (QGraphicsRectItem* marker : qAsConst(m_toolMarkers))
        dropSceneItem(marker);
    delete m_toolFilter;
    dropSceneItem(m_toolLine);
    for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
        dropSceneItem(level.item);
        dropSceneItem(level.ratioLabel);
        dropSceneItem(level.priceLabel);
    }
}

void kuChartObjectFiboBase::createLevels()
{
    const QFont font = caption() ? caption()->font() : QFont();
    // Seven ratios give seven levels, the last being 1; the channel divides each ratio by that
    // last one.
    fiboRatios = {0, 0.236, 0.382, 0.5, 0.618, 0.764, 1};
    kuChartCore* core = chartCore();
    for (double ratio : qAsConst(fiboRatios)) {
        kuFiboLevel level;
        level.item = createLevelItem();
        // The percentage uses two decimals: 0.236 gives "23.60" and 0.618 gives "61.80".
        level.ratioLabel = new kuChartLabelItem(QString::number(ratio * 100, 'f', 2));
        level.priceLabel = new kuChartLabelItem(QStringLiteral("0.0"));
        // Both labels get the same clipping, font, pen, cursor and z; they stay hidden until a
        // repaint places them.
        for (QGraphicsSimpleTextItem* text : {level.ratioLabel, level.priceLabel}) {
            if (core)
                core->clipToPlot(text);
            text->setFont(font);
            text->setPen(linePen);
            text->hide();
            text->setAcceptHoverEvents(true);
            text->setCursor(kuChartGrab::clickCursor);
            text->setZValue(kuChartGrab::z);
        }
        fiboLevels.append(level);
    }
    resetPen(core);
}

QGraphicsItem* kuChartObjectFiboBase::createLevelItem()
{
    QGraphicsItem* item;
    // Only CircleLevels gives an ellipse; LineLevels and any other value give a line item.
    if (levelItemKind == CircleLevels) {
        auto* ellipse = new kuChartGrabEllipseItem;
        ellipse->setBrush(Qt::NoBrush);
        ellipse->setPen(linePen);
        item = ellipse;
    } else {
        auto* line = new kuChartGrabLineItem;
        line->setPen(linePen);
        item = line;
    }
    // Circles and channel levels run on past the pane: its price scale clips them.
    if (kuChartCore* core = chartCore())
        core->clipToPlot(item);
    item->hide();
    item->setAcceptHoverEvents(true);
    item->setCursor(kuChartGrab::clickCursor);
    item->setZValue(kuChartGrab::z);
    return item;
}

// Null until setUpToolItems has run.
QGraphicsItem* kuChartObjectFiboBase::graphicsItem()
{
    return m_toolLine;
}

void kuChartObjectFiboBase::setOpacity(double opacity)
{
    m_toolLine->setOpacity(opacity);
    for (QGraphicsRectItem* marker : qAsConst(m_toolMarkers))
        marker->setOpacity(opacity);
    for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
        level.item->setOpacity(opacity);
        level.ratioLabel->setOpacity(opacity);
        level.priceLabel->setOpacity(opacity);
    }
    kuChartObject::setOpacity(opacity);
}

void kuChartObjectFiboBase::setVisible(bool visible)
{
    m_toolLine->setVisible(visible);
    for (QGraphicsRectItem* marker : qAsConst(m_toolMarkers))
        marker->setVisible(visible);
    for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
        level.item->setVisible(visible);
        level.ratioLabel->setVisible(visible);
        level.priceLabel->setVisible(visible);
    }
    kuChartObject::setVisible(visible);
    // Needs m_toolFilter, so setUpToolItems must have run before the tool is hidden.
    if (!visible)
        m_toolFilter->cursor().release();
}

QString kuChartObjectFiboBase::label()
{
    return labelText;
}

kuChartPropertyInfo kuChartObjectFiboBase::propertyInfo(const QString& name)
{
    // Pen properties are matched first; any other name falls back to kuChartObject's table.
    if (std::optional<kuChartPropertyInfo> pen = penPropertyInfo(name, true))
        return *pen;
    return kuChartObject::propertyInfo(name);
}

void kuChartObjectFiboBase::setUpToolItems(QGraphicsLineItem* line, std::initializer_list<QGraphicsRectItem*> markers,
                                           kuChartToolEventFilter* filter)
{
    m_toolLine = line;
    m_toolMarkers = markers;
    m_toolFilter = filter;
    kuGraphicsScene* s = scene();
    if (kuChartCore* core = chartCore())
        core->clipToPlot(line);
    // Zero length until the tool's first anchor is set.
    line->setLine(0, 0, 0, 0);
    for (QGraphicsRectItem* marker : markers) {
        marker->show();
        marker->setAcceptHoverEvents(true);
        marker->setCursor(kuChartGrab::dragCursor);
        marker->setPen(linePen);
    }
    line->hide();
    line->setAcceptHoverEvents(true);
    line->setCursor(kuChartGrab::clickCursor);
    line->setZValue(kuChartGrab::z);
    line->setPen(linePen);
    // Qt installs a scene event filter only between items in the same scene, so nothing is
    // installed without one.
    if (s) {
        line->installSceneEventFilter(filter);
        for (QGraphicsRectItem* marker : markers)
            marker->installSceneEventFilter(filter);
        for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
            level.item->installSceneEventFilter(filter);
            level.ratioLabel->installSceneEventFilter(filter);
            level.priceLabel->installSceneEventFilter(filter);
        }
    }
    if (QGraphicsSimpleTextItem* c = caption()) {
        c->setPos(0, 0);
        c->hide();
    }
}

void kuChartObjectFiboBase::hideToolItems()
{
    m_toolLine->hide();
    for (QGraphicsRectItem* marker : qAsConst(m_toolMarkers))
        marker->hide();
    for (const kuFiboLevel& level : qAsConst(fiboLevels)) {
        level.item->hide();
        level.ratioLabel->hide();
        level.priceLabel->hide();
    }
}

void kuChartObjectFiboBase::keepRatioLabelsApart()
{
    kuChartCore* core = chartCore();
    if (!core || fiboLevels.isEmpty())
        return;
    // With seven levels the order is 0, 6, 1, 2, 3, 4, 5, so the outermost labels claim their room
    // before the middle ones.
    QVarLengthArray<QGraphicsItem*, 8> order;
    order.append(fiboLevels.first().ratioLabel);
    if (fiboLevels.size() > 1)
        order.append(fiboLevels.last().ratioLabel);
    for (int i = 1; i + 1 < fiboLevels.size(); ++i)
        order.append(fiboLevels.at(i).ratioLabel);
    // The box runs from the plot's left edge to 3 pixels past its right edge, and spans the pane's
    // full height.
    const QRectF plot(double(core->plotLeft()), double(core->paneTop()),
                      double(core->plotRight() + 3 - core->plotLeft()), core->paneHeight());
    // Starts empty, so the first label is kept unless it leaves the plot.
    QVector<QRectF> kept;
    kuChartLabels::keepApart(order.data(), order.size(), plot, kept);
}

void kuChartObjectFiboBase::appendLabels(QVector<kuChartLabelItem*>& labels)
{
    const int count = fiboLevels.size();
    for (int n = 0; n < count; ++n) {
        // The outermost levels give the tool's reach: 0, the last, then those between. The
        // price first: read at the plot's right edge, it is what a level tells.
        const int i = n == 0 ? 0 : (n == 1 ? count - 1 : n - 1);
        labels.append(fiboLevels.at(i).priceLabel);
        labels.append(fiboLevels.at(i).ratioLabel);
    }
}

bool kuChartObjectFiboBase::beginRepaint(int type)
{
    if (!chartCore() || !isVisible())
        return false;
    // Hides the tool even when the check below fails, so a tool of another type or pane is left
    // hidden.
    if (m_toolLine->isVisible())
        hideToolItems();
    return !isDeleted() && objectType() == type && isPricePane() == 1;
}

kuChartPropertyInfo kuChartObjectFiboBase::anchorPropertyInfo(const QString& name,
                                                              std::initializer_list<const char*> anchors)
{
    // Anchor names must match exactly; each one gets an info built from the name, a true flag and
    // an empty JSON object.
    for (const char* anchor : anchors) {
        if (name == QLatin1String(anchor))
            return {name, true, QVariant(QJsonObject())};
    }
    // Qualified so that it skips the subclass override, which calls back into this method and
    // would otherwise recurse.
    return kuChartObjectFiboBase::propertyInfo(name);
}

void kuChartObjectFiboBase::setLineEndY(QGraphicsLineItem* item, bool first, double y)
{
    if (!std::isfinite(y))
        return;
    // Only y changes; the end keeps its x.
    QLineF line = item->line();
    if (first)
        line.setP1(QPointF(line.x1(), y));
    else
        line.setP2(QPointF(line.x2(), y));
    item->setLine(line);
}

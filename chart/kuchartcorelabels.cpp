// Labels of the chart's objects: where each stands on a crowded pane, and the
// candles they would cover.

#include "kuchartcore.h"

#include "kuchartgraphicsitem.h"
#include "kuchartlabels.h"
#include "kuchartobject.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

void kuChartCore::fitObjectLabels()
{
    QVector<kuChartLabelItem*> labels;
    // Where each object's labels begin in `labels`, and their end.
    QVector<int> starts;
    for (kuChartObject* object : qAsConst(m_objects)) {
        if (!object->isDeleted()) {
            starts.append(labels.size());
            object->appendLabels(labels);
        }
    }
    starts.append(labels.size());
    const QRectF pane(double(m_plotLeft), double(m_paneTop), double(m_plotRight - m_plotLeft),
                      double(m_paneBottom - m_paneTop));
    // The lines that shown labels name, given way or not: the lines are drawn all the same.
    QVector<double> rows;
    for (const kuChartLabelItem* label : qAsConst(labels)) {
        if (label && label->isVisible() && std::isfinite(label->row()))
            rows.append(label->row());
    }
    // The ratios drawn by the objects before.
    QVector<QRectF> ratios;
    kuChartLabels::Lanes lanes;
    lanes.rows = &rows;
    lanes.beside = &ratios;
    QVector<QRectF> kept;
    for (int i = 0; i + 1 < starts.size(); ++i) {
        // A label that meets one of its own object's gives way: the object is crowded in itself.
        QVector<QRectF> ownKept;
        // Beside its own object's ratio a label reads right.
        QVector<QRectF> ownRatios;
        for (int j = starts.at(i); j < starts.at(i + 1); ++j) {
            kuChartLabelItem* label = labels.at(j);
            if (!label)
                continue;
            label->setBacking(m_backColor);
            label->setShift(QPointF());
            // Hidden by its object, a label takes no room.
            if (!label->isVisible()) {
                label->setGivenWay(false);
                continue;
            }
            // A label in a clip is read only whole inside it.
            const QGraphicsItem* clip = label->parentItem();
            const QRectF bounds = clip && clip->type() == kuChartClipItem::Type
                                          ? pane & clip->mapRectToScene(
                                                           static_cast<const kuChartClipItem*>(clip)->rect())
                                          : pane;
            // One that meets another object's label moves aside rather than vanish.
            const QRectF home = label->sceneBoundingRect();
            QPointF shift;
            lanes.ownRow = label->row();
            // A level's labels keep to its row; a ratio or a mark stays where it is, or gives way.
            const kuChartLabelItem::Reading reading = label->reading();
            lanes.keepRow = reading != kuChartLabelItem::Plain;
            const bool pinned = reading == kuChartLabelItem::LevelRatio || reading == kuChartLabelItem::Mark;
            lanes.spanLeft = pinned ? home.left() : label->spanLeft();
            lanes.spanRight = pinned ? home.right() : label->spanRight();
            const bool placed = !kuChartLabels::overlapsAny(home, ownKept) &&
                                kuChartLabels::freePlace(home, bounds, kept, &shift, lanes);
            if (placed) {
                label->setShift(shift);
                kept.append(home.translated(shift));
                ownKept.append(home.translated(shift));
                if (label->reading() == kuChartLabelItem::LevelRatio)
                    ownRatios.append(home.translated(shift));
            }
            label->setGivenWay(!placed);
        }
        ratios += ownRatios;
    }
    // On a crowded pane every object still tells what it is: the first label it shows.
    for (int i = 0; i + 1 < starts.size(); ++i) {
        kuChartLabelItem* first = nullptr;
        bool drawn = false;
        for (int j = starts.at(i); j < starts.at(i + 1) && !drawn; ++j) {
            kuChartLabelItem* label = labels.at(j);
            if (!label || !label->isVisible())
                continue;
            drawn = label->isDrawn();
            if (!first)
                first = label;
        }
        if (first && !drawn)
            first->setGivenWay(false);
    }
    if (!m_inRedraw) {
        fitAxisLabels();
        uncoverCandles(labels);
    }
}

namespace {

// The whole pixels of the scene that a pooled series item draws within the rectangle.
QRegion drawnUnder(const QGraphicsItem* item, const QRectF& rect)
{
    if (!item->isVisible())
        return QRegion();
    if (item->type() == kuChartGraphicsCandleItem::Type) {
        const auto* candle = static_cast<const kuChartGraphicsCandleItem*>(item);
        const kuCandleGeometry& g = candle->candle();
        // The candle's reach from its geometry, before anything is made of it.
        if (g.x > rect.right() + 3 || g.x + g.width < rect.left() - 3 || g.y - g.upperShadow > rect.bottom() + 3 ||
            g.y + g.height + 2 + g.lowerShadow < rect.top() - 3)
            return QRegion();
        return candle->drawnRegion() & rect.toAlignedRect();
    }
    if (!item->sceneBoundingRect().intersects(rect))
        return QRegion();
    // A bar is narrow and upright: its bounds are what it draws. A line's segment is stroked.
    if (item->type() == kuChartGraphicsBarItem::Type)
        return QRegion(item->sceneBoundingRect().toAlignedRect()) & rect.toAlignedRect();
    return QRegion(item->mapToScene(item->shape()).toFillPolygon().toPolygon()) & rect.toAlignedRect();
}

} // namespace

void kuChartCore::uncoverCandles()
{
    QVector<kuChartLabelItem*> labels;
    for (kuChartObject* object : qAsConst(m_objects)) {
        if (!object->isDeleted())
            object->appendLabels(labels);
    }
    uncoverCandles(labels);
}

void kuChartCore::uncoverCandles(const QVector<kuChartLabelItem*>& labels)
{
    const double slot = m_candleWidth * m_candleSpacing;
    // Slot k of the pool holds the k-th visible candle from the right; its body starts here.
    const double slotsEnd = double(m_plotLeft) + m_plotWidth + 1.0;
    const int used = std::min(m_usedCount, int(m_itemPool.size()));
    for (kuChartLabelItem* label : labels) {
        if (!label)
            continue;
        QRegion under;
        if (label->isDrawn() && slot > 0 && used > 0) {
            const QRectF r = label->sceneBoundingRect();
            // The slots the label spans, and one more on each side for a line's segment.
            const int from = std::max(0, int(std::floor((slotsEnd - r.right()) / slot)) - 2);
            const int to = std::min(used - 1, int(std::ceil((slotsEnd - r.left()) / slot)) + 1);
            for (int k = from; k <= to; ++k)
                under += drawnUnder(m_itemPool.at(k)->graphicsItem(), r);
        }
        // Pool items stand in a clip at the scene's origin: their coordinates are the scene's.
        // The label's own origin, with the shift that moved it aside.
        const QPointF at = label->mapToScene(QPointF());
        label->setUncovered(under.translated(-qRound(at.x()), -qRound(at.y())));
    }
}

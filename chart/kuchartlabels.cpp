#include "kuchartlabels.h"

#include <QGraphicsItem>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>

void kuChartLabelItem::setBacking(const QColor& color)
{
    if (color == m_backing)
        return;
    m_backing = color;
    update();
}

void kuChartLabelItem::setUncovered(const QRegion& region)
{
    if (region == m_uncovered)
        return;
    m_uncovered = region;
    update();
}

void kuChartLabelItem::setGivenWay(bool givenWay)
{
    if (givenWay == m_givenWay)
        return;
    m_givenWay = givenWay;
    update();
}

QPainterPath kuChartLabelItem::shape() const
{
    return m_givenWay ? QPainterPath() : kuChartTextItem::shape();
}

bool kuChartLabelItem::contains(const QPointF& point) const
{
    return !m_givenWay && kuChartTextItem::contains(point);
}

void kuChartLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (m_givenWay)
        return;
    if (m_backing.isValid() && m_uncovered.isEmpty()) {
        painter->fillRect(boundingRect(), m_backing);
    } else if (m_backing.isValid()) {
        const QRectF box = boundingRect();
        painter->save();
        painter->setClipRegion(QRegion(box.toAlignedRect()) - m_uncovered, Qt::IntersectClip);
        painter->fillRect(box, m_backing);
        painter->restore();
    }
    kuChartTextItem::paint(painter, option, widget);
}

namespace kuChartLabels {

namespace {
constexpr double edgeSlack = 1e-3;
} // namespace

QRectF textRect(const QGraphicsItem* label)
{
    const QRectF r = label->sceneBoundingRect();
    if (const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(label)) {
        const double margin = text->document()->documentMargin();
        return r.adjusted(margin, margin, -margin, -margin);
    }
    return r;
}

bool overlapsAny(const QRectF& rect, const QVector<QRectF>& kept)
{
    return std::any_of(kept.cbegin(), kept.cend(), [&rect](const QRectF& k) { return k.intersects(rect); });
}

bool crosses(const QGraphicsItem* item, const QRectF& rect)
{
    if (!item || !item->isVisible() || !item->sceneBoundingRect().intersects(rect))
        return false;
    QPainterPath box;
    box.addRect(rect);
    return item->collidesWithPath(item->mapFromScene(box));
}

bool keepOne(const QRectF& r, const QRectF& bounds, QVector<QRectF>& kept)
{
    // A label moved onto the bounds' edge may miss it by a rounding.
    const QRectF within = bounds.adjusted(-edgeSlack, -edgeSlack, edgeSlack, edgeSlack);
    if (overlapsAny(r, kept) || (!bounds.isNull() && !within.contains(r)))
        return false;
    kept.append(r);
    return true;
}

void keepApart(QGraphicsItem* const* labels, int count, const QRectF& bounds, QVector<QRectF>& kept)
{
    for (int i = 0; i < count; ++i) {
        QGraphicsItem* label = labels[i];
        if (!label || !label->isVisible())
            continue;
        if (!keepOne(textRect(label), bounds, kept))
            label->setVisible(false);
    }
}

} // namespace kuChartLabels

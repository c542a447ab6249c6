#include "kuchartlabels.h"

#include <QGraphicsItem>
#include <QGraphicsTextItem>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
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

void kuChartLabelItem::setShift(const QPointF& shift)
{
    if (shift == m_shift)
        return;
    m_shift = shift;
    setTransform(QTransform::fromTranslate(shift.x(), shift.y()));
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
        const QRegion whole(box.toAlignedRect());
        painter->save();
        painter->setClipRegion(whole - m_uncovered, Qt::IntersectClip);
        painter->fillRect(box, m_backing);
        painter->restore();
        // Over the candles a ring of the background round each letter: the text reads on a
        // body of its own colour, and the candle shows between and round the letters.
        painter->save();
        painter->setClipRegion(whole & m_uncovered, Qt::IntersectClip);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->strokePath(haloPath(), QPen(m_backing, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->restore();
    }
    kuChartTextItem::paint(painter, option, widget);
}

const QPainterPath& kuChartLabelItem::haloPath()
{
    if (m_haloText == text() && m_haloFont == font())
        return m_halo;
    m_haloText = text();
    m_haloFont = font();
    m_halo = QPainterPath();
    // The glyphs where the simple text item draws them: its lines laid out unwrapped from the
    // left, one under the other.
    QTextLayout layout(QString(m_haloText).replace(QLatin1Char('\n'), QChar::LineSeparator), m_haloFont);
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QVector<quint32> glyphs = run.glyphIndexes();
        const QVector<QPointF> positions = run.positions();
        for (int i = 0; i < glyphs.size() && i < positions.size(); ++i)
            m_halo.addPath(font.pathForGlyph(glyphs.at(i)).translated(positions.at(i)));
    }
    return m_halo;
}

namespace kuChartLabels {

namespace {
constexpr double edgeSlack = 1e-3;
// How many label heights a label is moved up or down at most to find a free place: farther
// it would be read as another line's.
constexpr int maxShifts = 2;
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

bool keepOne(const QRectF& r, const QRectF& bounds, QVector<QRectF>& kept)
{
    // A label moved onto the bounds' edge may miss it by a rounding.
    const QRectF within = bounds.adjusted(-edgeSlack, -edgeSlack, edgeSlack, edgeSlack);
    if (overlapsAny(r, kept) || (!bounds.isNull() && !within.contains(r)))
        return false;
    kept.append(r);
    return true;
}

bool freePlace(const QRectF& home, const QRectF& bounds, const QVector<QRectF>& kept, QPointF* shift)
{
    const QRectF within = bounds.adjusted(-edgeSlack, -edgeSlack, edgeSlack, edgeSlack);
    auto fits = [&](const QRectF& r) { return !overlapsAny(r, kept) && (bounds.isNull() || within.contains(r)); };
    auto take = [shift](double dx, double dy) {
        *shift = QPointF(dx, dy);
        return true;
    };
    if (fits(home))
        return take(0, 0);
    // A line's label nearest its own place: above or below by whole label heights.
    const double step = home.height() + 1;
    for (int k = 1; k <= maxShifts; ++k) {
        bool room = false;
        for (const double dy : {-k * step, k * step}) {
            const QRectF r = home.translated(0, dy);
            room = room || bounds.isNull() || (r.top() >= within.top() && r.bottom() <= within.bottom());
            if (fits(r))
                return take(0, dy);
        }
        if (!room)
            break;
    }
    // Left of whatever it meets on its own line.
    QRectF r = home;
    for (int i = 0; i <= kept.size(); ++i) {
        const auto hit = std::find_if(kept.cbegin(), kept.cend(), [&r](const QRectF& k) { return k.intersects(r); });
        if (hit == kept.cend())
            break;
        r.moveRight(hit->left() - 2);
    }
    if (fits(r))
        return take(r.left() - home.left(), 0);
    return false;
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

#include "kuchartlabels.h"

#include <QGraphicsItem>
#include <QGraphicsTextItem>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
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
        drawRing(painter);
        painter->restore();
    }
    kuChartTextItem::paint(painter, option, widget);
}

void kuChartLabelItem::drawRing(QPainter* painter)
{
    const QPainterPath& ring = haloRing();
    // Not the device transform: on a window's backing store that holds the widget's own place
    // in the window, which the painter adds again to whatever it draws.
    const QTransform toDevice = painter->combinedTransform();
    const QPaintDevice* device = painter->device();
    if (toDevice.type() > QTransform::TxTranslate || !device || device->devicePixelRatioF() != 1.0) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->fillPath(ring, m_backing);
        return;
    }
    // The ring's pixels are kept: a chart that scrolls, zooms or is painted again puts them
    // down whole, on the whole pixel the letters are drawn from, rather than filling the
    // curves anew.
    if (m_ringImage.isNull() || m_ringColor != m_backing) {
        const QRect box = ring.boundingRect().toAlignedRect();
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter onImage(&image);
        onImage.setRenderHint(QPainter::Antialiasing, true);
        onImage.translate(-box.topLeft());
        onImage.fillPath(ring, m_backing);
        onImage.end();
        m_ringImage = image;
        m_ringColor = m_backing;
        m_ringCorner = box.topLeft();
    }
    const QPoint origin = toDevice.map(QPointF(0, 0)).toPoint();
    painter->resetTransform();
    painter->drawImage(origin + m_ringCorner, m_ringImage);
}

const QPainterPath& kuChartLabelItem::haloRing()
{
    if (m_haloText == text() && m_haloFont == font())
        return m_halo;
    m_haloText = text();
    m_haloFont = font();
    m_ringImage = QImage();
    QPainterPath letters;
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
            letters.addPath(font.pathForGlyph(glyphs.at(i)).translated(positions.at(i)));
    }
    // Stroking the letters' curves is the dear part of a label's paint, and a chart paints its
    // labels at every scroll: the ring is made once per text and filled thereafter.
    QPainterPathStroker ring;
    ring.setWidth(4.0);
    ring.setCapStyle(Qt::RoundCap);
    ring.setJoinStyle(Qt::RoundJoin);
    m_halo = ring.createStroke(letters);
    return m_halo;
}

namespace kuChartLabels {

namespace {
constexpr double edgeSlack = 1e-3;
// How many label heights a label is moved up or down at most to find a free place: farther
// it would be read as another line's.
constexpr int maxShifts = 2;
// A line this near a moved label's text counts as on its row.
constexpr double rowSlack = 2;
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

bool freePlace(const QRectF& home, const QRectF& bounds, const QVector<QRectF>& kept, QPointF* shift,
               const Lanes& lanes)
{
    const QRectF within = bounds.adjusted(-edgeSlack, -edgeSlack, edgeSlack, edgeSlack);
    auto fits = [&](const QRectF& r) { return !overlapsAny(r, kept) && (bounds.isNull() || within.contains(r)); };
    // Moved, a label stays where its line is.
    auto onSpan = [&](const QRectF& r) {
        return r.left() >= lanes.spanLeft - edgeSlack && r.right() <= lanes.spanRight + edgeSlack;
    };
    // Nearer than a label height on the row of one it must not stand beside.
    auto besideAny = [&](const QRectF& r) {
        return lanes.beside && overlapsAny(r.adjusted(-r.height(), 0, r.height(), 0), *lanes.beside);
    };
    auto onOtherRow = [&](const QRectF& r) {
        if (!lanes.rows)
            return false;
        return std::any_of(lanes.rows->cbegin(), lanes.rows->cend(), [&](double y) {
            return y != lanes.ownRow && y > r.top() - rowSlack && y < r.bottom() + rowSlack;
        });
    };
    auto take = [shift](double dx, double dy) {
        *shift = QPointF(dx, dy);
        return true;
    };
    if (fits(home))
        return take(0, 0);
    // A line's label nearest its own place: above or below by whole label heights, on no
    // other line's row.
    const double step = home.height() + 1;
    for (int k = 1; k <= maxShifts && !lanes.keepRow; ++k) {
        bool room = false;
        for (const double dy : {-k * step, k * step}) {
            const QRectF r = home.translated(0, dy);
            room = room || bounds.isNull() || (r.top() >= within.top() && r.bottom() <= within.bottom());
            if (fits(r) && onSpan(r) && !onOtherRow(r) && !besideAny(r))
                return take(0, dy);
        }
        if (!room)
            break;
    }
    // Left of whatever it meets on its own line, as far as the line goes.
    QRectF r = home;
    for (int i = 0; i <= kept.size() && onSpan(r); ++i) {
        const auto hit = std::find_if(kept.cbegin(), kept.cend(), [&r](const QRectF& k) { return k.intersects(r); });
        if (hit == kept.cend())
            break;
        r.moveRight(hit->left() - 2);
    }
    if (fits(r) && onSpan(r) && !besideAny(r))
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

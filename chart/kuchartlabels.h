#pragma once

#include "kucharttextitem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QVector>

#include <limits>

class QGraphicsItem;

// A chart object's label. It stands on the chart's background, so that the lines under it do
// not strike through its text; over candles the background rings the letters only, so that the
// text reads on any candle and the candles show round it. Where it meets another label it can be
// moved aside (its shift) or give way: then it draws nothing and takes no pointer, while whether
// it shows stays its object's say.
class kuChartLabelItem : public kuChartTextItem
{
public:
    using kuChartTextItem::kuChartTextItem;

    // The colour under the text; an invalid one leaves the text bare.
    void setBacking(const QColor& color);
    QColor backing() const { return m_backing; }
    // What the backing leaves open, in whole pixels of the item's coordinates: the candles under
    // the label.
    void setUncovered(const QRegion& region);
    const QRegion& uncovered() const { return m_uncovered; }
    void setGivenWay(bool givenWay);
    bool hasGivenWay() const { return m_givenWay; }
    // How far the label stands from where its object put it, in scene pixels.
    void setShift(const QPointF& shift);
    QPointF shift() const { return m_shift; }

    // What a label names. A level's ratio or price is read as the level's on its line's row:
    // neither is moved off that row, a ratio (left of where its line starts) not at all, and no
    // other object's label is moved beside a ratio. A mark stands at one point of its line (a
    // channel level's start, a ring's ratio): moved at all, it would name another place.
    enum Reading
    {
        Plain,
        LevelRatio,
        LevelPrice,
        Mark
    };
    // The scene y of the line the label names (NaN for none): no other label is moved onto it.
    void setRow(double y, Reading reading = Plain)
    {
        m_row = y;
        m_reading = reading;
    }
    double row() const { return m_row; }
    Reading reading() const { return m_reading; }
    // The scene x reach of the line the label names: moved along its row, the label stays
    // within it.
    void setSpan(double left, double right)
    {
        m_spanLeft = left;
        m_spanRight = right;
    }
    double spanLeft() const { return m_spanLeft; }
    double spanRight() const { return m_spanRight; }
    // Shown by its object and not given way.
    bool isDrawn() const { return isVisible() && !m_givenWay; }

    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The ring of the background round the letters, as a pen 4 pixels wide draws it.
    const QPainterPath& haloRing();
    void drawRing(QPainter* painter);

    QColor m_backing;
    QRegion m_uncovered;
    bool m_givenWay = false;
    QPointF m_shift;
    double m_row = std::numeric_limits<double>::quiet_NaN();
    Reading m_reading = Plain;
    double m_spanLeft = -std::numeric_limits<double>::infinity();
    double m_spanRight = std::numeric_limits<double>::infinity();
    // The ring, made again when the text or the font changes, and its pixels as last drawn.
    QPainterPath m_halo;
    QImage m_ringImage;
    QColor m_ringColor;
    QPoint m_ringCorner;
    QString m_haloText;
    QFont m_haloFont;
};

// Labels that share a place are kept apart rather than printed over one another.
namespace kuChartLabels {

// The scene rectangle of a label's text: a text item's document margin is left out,
// so that labels set one under another do not count as touching.
QRectF textRect(const QGraphicsItem* label);

// Goes through the labels in the order given, the one that matters most first: a shown
// label is hidden when its text would overlap one in `kept` or would not lie wholly within
// `bounds` (a null rectangle sets no bounds); otherwise it stays and joins `kept`.
// `kept` may come holding places taken by labels that matter more.
void keepApart(QGraphicsItem* const* labels, int count, const QRectF& bounds, QVector<QRectF>& kept);

// keepApart for one label's text rectangle: true when it stays, and then it joins `kept`.
bool keepOne(const QRectF& rect, const QRectF& bounds, QVector<QRectF>& kept);

// What a label moved from its own place keeps clear of, besides the labels kept.
struct Lanes
{
    // The rows of the lines that labels name: a label moved up or down lands on none but its
    // own, where it would be read as another line's.
    const QVector<double>* rows = nullptr;
    double ownRow = std::numeric_limits<double>::quiet_NaN();
    // Labels that one moved must not stand beside (on their row, nearer than a label height):
    // it would be read as theirs.
    const QVector<QRectF>* beside = nullptr;
    // Read only on its own row: not moved up or down.
    bool keepRow = false;
    // The scene x reach of its line: moved, the label stays within it, where its line is.
    double spanLeft = -std::numeric_limits<double>::infinity();
    double spanRight = std::numeric_limits<double>::infinity();
};

// Where a label of the rectangle `home` can stand clear of `kept` and within `bounds`: the
// shift from its own place (none when that is free), else the nearest free place above or
// below it, else left of what it meets on its own line, within its line's span; false when
// there is none.
bool freePlace(const QRectF& home, const QRectF& bounds, const QVector<QRectF>& kept, QPointF* shift,
               const Lanes& lanes = Lanes());

// Whether the rectangle overlaps any of those kept.
bool overlapsAny(const QRectF& rect, const QVector<QRectF>& kept);

} // namespace kuChartLabels

/*
 * Draws a text item on a rounded background that reaches past the text's right side, with a dashed
 * child line at the background's mid height that runs from x = line length to just left of the
 * text. The constructor and every document size change call placeLine, so the line keeps up with
 * the text's height. setBackgroundColor recolours the background and the line together.
 * boundingRect widens the base rectangle to cover the background, and boxRect and paint derive the
 * same rounded area from the base rectangle.
 */
#include "kugraphicstextitem.h"

#include "kulabeltext.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsLineItem>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

namespace {
// The background reaches this far right of the text.
constexpr int backgroundRight = 16;

// A 1 px dashed pen; the constructor and setBackgroundColor both build it from the background
// colour, so the line always matches the background.
QPen linePen(const QColor& color)
{
    return QPen(QBrush(color), 1.0, Qt::DashLine, Qt::RoundCap, Qt::BevelJoin);
}
} // namespace

kuGraphicsTextItem::kuGraphicsTextItem(QGraphicsItem* parent)
    : QGraphicsTextItem(parent), m_line(new QGraphicsLineItem(this))
{
    // A Z value of 1 stacks the label above sibling items left at the default 0.
    setZValue(1.0);
    m_line->setPen(linePen(m_backgroundColor));
    // The text's height sets the line's.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { placeLine(); });
    // The signal fires only on later size changes, so the line is placed once here as well.
    placeLine();
}

void kuGraphicsTextItem::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    m_line->setPen(linePen(color));
    update();
}

void kuGraphicsTextItem::showText(const QString& text)
{
    kuLabelText::replace(document(), text);
}

void kuGraphicsTextItem::setLineLength(int length)
{
    if (length == m_lineLength)
        return;
    m_lineLength = length;
    placeLine();
}

void kuGraphicsTextItem::placeLine()
{
    const QRect r = QGraphicsTextItem::boundingRect().toRect();
    // The background is inset 3 px top and bottom, and midY is the middle of that band: top 0 and
    // bottom 19 give (3 + 16) / 2 = 9.
    const int midY = ((r.top() + 3) + (r.bottom() - 3)) / 2;
    // With a length of -200 and the text's left at 0, the line runs from x = -200 to x = -1.
    m_line->setLine(QLineF(QPointF(m_lineLength, midY), QPointF(r.left() - 1, midY)));
}

QRectF kuGraphicsTextItem::boundingRect() const
{
    // The extra backgroundRight + 2 covers the background's overhang so that the scene repaints
    // it; it must stay at least as wide as the rectangle paint draws.
    return QGraphicsTextItem::boundingRect().adjusted(0, 0, backgroundRight + 2, 0);
}

QRectF kuGraphicsTextItem::boxRect() const
{
    const QRect r = QGraphicsTextItem::boundingRect().toRect();
    // QRect's right() is left + width - 1, hence the + 1: a text rect of 0..49 by 0..19 gives a 66
    // by 14 box.
    return QRectF(r.left(), r.top() + 3, (r.right() + backgroundRight) - r.left() + 1,
                  (r.bottom() - 3) - (r.top() + 3) + 1);
}

void kuGraphicsTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // The background hangs from the text's own rectangle, whatever part is exposed.
    const QRect r = QGraphicsTextItem::boundingRect().toRect();
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
    painter->drawRoundedRect(QRectF(x1, y1 + 3, (x2 + backgroundRight) - x1 + 1, (y2 - 3) - (y1 + 3) + 1), 20, 15,
                             Qt::RelativeSize);
    painter->restore();

    QStyleOptionGraphicsItem textOption(*option);
    // Painting from a copy without the focus flag keeps keyboard focus alone from adding a frame
    // around the text.
    textOption.state &= ~QStyle::State_HasFocus;
    QGraphicsTextItem::paint(painter, &textOption, widget);
}

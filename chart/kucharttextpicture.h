#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QTransform>
#include <QVector>

class QGraphicsSimpleTextItem;
class QStyleOptionGraphicsItem;
class QWidget;

// What an outlined text item draws, kept so that a frame need not lay out the text and trace its
// glyphs again: the glyph outlines as the item drew them, and their fill as a picture for the
// pixel grid the item stands on. The outline is stroked anew on each paint, so that every pixel
// comes out exactly as the item's own drawing gives it. What is kept belongs to one text, font,
// pen, brush and set of render hints: any change lays the text out anew.
class kuChartTextPicture
{
public:
    // Paints the item's text as the item's own paint would; false when this painter or item is one
    // the picture does not serve (the caller then paints the text itself).
    bool paint(QPainter* painter, QGraphicsSimpleTextItem* item, const QStyleOptionGraphicsItem* option,
               QWidget* widget);
    // Whether the last paint drew from what is kept.
    bool servedLastPaint() const { return m_served; }

private:
    // One glyph run as the item drew it: a path filled with one brush and stroked with one pen.
    struct Run
    {
        QPainterPath path;
        QPen outline;
        QBrush fill;
        QPainter::RenderHints hints;
        QTransform transform;
        // The fill drawn on transparency, for the kept fraction of a device pixel.
        QImage picture;
        QPoint pictureAt;
    };

    bool sameKey(const QGraphicsSimpleTextItem* item, QPainter::RenderHints hints) const;
    void catchRuns(QGraphicsSimpleTextItem* item, const QStyleOptionGraphicsItem* option, QWidget* widget,
                   QPainter::RenderHints hints);
    void drawPictures(double fx, double fy);

    QString m_text;
    QFont m_font;
    QPen m_pen;
    QBrush m_brush;
    QPainter::RenderHints m_hints;
    bool m_caught = false;
    // Whether the item's drawing was outlined paths alone, which is what can be kept.
    bool m_kept = false;
    bool m_served = false;
    QVector<Run> m_runs;
    double m_fx = -1;
    double m_fy = -1;
};

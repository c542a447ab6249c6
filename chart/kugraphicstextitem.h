#pragma once

#include <QColor>
#include <QGraphicsTextItem>

class QGraphicsLineItem;

// A label at the price axis on a rounded background, with a dashed line of its
// own at mid height: a negative length runs the line left from the label. The
// line is a child item, so that a label that moves repaints a thin line across
// the plot and not a band as high as the label.
class kuGraphicsTextItem : public QGraphicsTextItem
{
public:
    explicit kuGraphicsTextItem(QGraphicsItem* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    int lineLength() const { return m_lineLength; }
    // x in item coordinates where the dashed line starts.
    void setLineLength(int length);
    QGraphicsLineItem* lineItem() const { return m_line; }
    // As setPlainText, drawn the same; a new text replaces the old in the document, which
    // keeps its frame and formats rather than building them again.
    void showText(const QString& text);

    // The background behind the text, in item coordinates.
    QRectF boxRect() const;
    // The text with its background.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // The line from its length to the background, at the text's mid height.
    void placeLine();

    QColor m_backgroundColor = Qt::green;
    int m_lineLength = 0;
    QGraphicsLineItem* m_line;
};

#pragma once

#include "kucharttextpicture.h"

#include <QGraphicsSimpleTextItem>

// A simple text item that draws its text from what it keeps of it (kuChartTextPicture): a frame
// that leaves the text, font and colours as they were does not lay it out and trace it again.
class kuChartTextItem : public QGraphicsSimpleTextItem
{
public:
    using QGraphicsSimpleTextItem::QGraphicsSimpleTextItem;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Whether the last paint drew the text from what was kept of it.
    bool drewKeptText() const { return m_text.servedLastPaint(); }

private:
    kuChartTextPicture m_text;
};

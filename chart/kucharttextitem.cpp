/*
 * Paints from the kept picture where it serves, otherwise as the plain text item does.
 */
#include "kucharttextitem.h"

void kuChartTextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (!m_text.paint(painter, this, option, widget))
        QGraphicsSimpleTextItem::paint(painter, option, widget);
}

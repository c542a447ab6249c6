/*
 * Puts left-to-right marks round a number text in right-to-left cells, keeping its figures and
 * signs in reading order, and strips them again for measuring.
 */
#include "kuitemdelegate.h"

namespace {
const QChar mark(0x200E);
} // namespace

QString kuItemDelegate::inReadingOrder(const QString& text, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft || !isNumberText(text))
        return text;
    return mark + text + mark;
}

QString kuItemDelegate::unmarked(const QString& text)
{
    // The size check keeps a lone mark from being stripped as both ends: it takes two characters
    // to carry both marks.
    if (text.size() >= 2 && text.front() == mark && text.back() == mark)
        return text.mid(1, text.size() - 2);
    return text;
}

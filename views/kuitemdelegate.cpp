#include "kuitemdelegate.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

// The delegate's jobs have files of their own: measuring (kuitemdelegatesize.cpp), a text drawn
// from its kept layout (kuitemdelegatetext.cpp), the background laid under a cell and a cell's
// kept pixels (kuitemdelegatebackground.cpp), a number's right-to-left marks
// (kuitemdelegatereadingorder.cpp).

kuItemDelegate::kuItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

bool kuItemDelegate::isNumberText(const QString& text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (c.isLetter())
            return false;
    }
    return digit;
}

void kuItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isNumberText(option->text)) {
        option->textElideMode = Qt::ElideNone;
        option->text = inReadingOrder(option->text, option->direction);
    }
}

bool kuItemDelegate::Key::operator==(const Key& other) const
{
    return widget == other.widget && style == other.style && size == other.size && numbers == other.numbers &&
           text == other.text && font == other.font;
}

uint qHash(const kuItemDelegate::Key& key, uint seed)
{
    // Not by the font: hashing one costs more than the rest, and a view's cells mostly share one.
    uint hash = qHash(key.text, seed) ^ qHash(quintptr(key.widget), seed) ^
                qHash(key.size.width() * 4099 + key.size.height(), seed);
    for (const qint64 number : key.numbers)
        hash = hash * 31 + qHash(number, seed);
    return hash;
}

void kuItemDelegate::watch(const QWidget* widget) const
{
    if (m_watched.contains(widget))
        return;
    // A new style sheet for the application keeps the style object: the view's events tell.
    const_cast<QWidget*>(widget)->installEventFilter(const_cast<kuItemDelegate*>(this));
    m_watched.insert(widget);
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
        m_watched.remove(gone);
        m_margins.remove(gone);
        m_panels.clear();
        m_sizes.clear();
        m_looks.clear();
        m_rests.clear();
        m_iconLooks.clear();
    });
}

bool kuItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // A watched view is no editor: its keys and focus are none of the delegate's business.
    if (!m_watched.contains(watched))
        return QStyledItemDelegate::eventFilter(watched, event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_margins.remove(watched);
        m_panels.clear();
        m_sizes.clear();
        m_looks.clear();
        m_rests.clear();
        m_iconLooks.clear();
    }
    return false;
}

void kuItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    Underlay* under = m_underlay && widget && widget == m_underlay->view ? m_underlay : nullptr;
    bool laid = false;
    if (under) {
        // Under an open editor the table clips the cell to it: the rest of the cell is not painted.
        if (painter->hasClipping()) {
            for (const QRect& part : painter->clipRegion().intersected(option.rect))
                under->cells.append(part);
        } else {
            under->cells.append(option.rect);
        }
    }
    if (paintKeptText(painter, option, index, style, under, &laid))
        return;
    if (under && !laid)
        layUnder(painter, option, *under, style);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

const QFont& kuItemDelegate::resolvedFont(const QFont& cell, const QFont& view) const
{
    // The same fonts share their data: comparing them is comparing two pointers.
    if (!m_resolved || !(m_resolved->cell == cell) || !(m_resolved->view == view) ||
        m_resolved->cellMask != cell.resolve() || m_resolved->viewMask != view.resolve())
        m_resolved = Resolved{cell, view, cell.resolve(), view.resolve(), cell.resolve(view)};
    return m_resolved->font;
}

int kuItemDelegate::fontNumber(const QFont& font) const
{
    for (int i = m_fonts.size() - 1; i >= 0; --i) {
        if (m_fonts.at(i) == font)
            return i;
    }
    m_fonts.append(font);
    return m_fonts.size() - 1;
}

int kuItemDelegate::textMargin(const QWidget* widget, QStyle* style) const
{
    const auto kept = m_margins.constFind(widget);
    if (kept != m_margins.constEnd() && kept->style == style)
        return kept->margin;
    watch(widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    m_margins.insert(widget, Margin{style, margin});
    return margin;
}

#include "kuelidedlabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

kuElidedLabel::kuElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void kuElidedLabel::setFullText(const QString& text, const QString& tip)
{
    m_fullText = text;
    m_tip = tip;
    updateGeometry();
    elide();
}

bool kuElidedLabel::isElided() const
{
    return text() != m_fullText;
}

QSize kuElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2 * margin();
    return QSize(width, QLabel::sizeHint().height());
}

QSize kuElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone: the row may give the text less than it needs.
    const QMargins margins = contentsMargins();
    const int width =
            fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right() + 2 * margin();
    return QSize(m_fullText.isEmpty() ? 0 : width, QLabel::minimumSizeHint().height());
}

void kuElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        elide();
}

void kuElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void kuElidedLabel::elide()
{
    // Until a layout has given it a width, the label has none of its own to keep to.
    const int room = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    // Measured as sizeHint measures it: a text given the room it asked for shows whole.
    const bool fits = !testAttribute(Qt::WA_Resized) || metrics.horizontalAdvance(m_fullText) <= room;
    const QString shown = fits ? m_fullText : metrics.elidedText(m_fullText, Qt::ElideRight, qMax(0, room));
    if (shown != text())
        setText(shown);
    const QString tip = !m_tip.isEmpty() ? m_tip : shown != m_fullText ? m_fullText : QString();
    if (tip != toolTip())
        setToolTip(tip);
}

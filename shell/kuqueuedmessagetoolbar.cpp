/*
 * Hosts one kuQueuedMessageWidget in a fixed top toolbar and forwards the append, remove and
 * withdraw calls to it. The widget's signals drive the bar's visibility: shown shows it and
 * finished hides it. While a message is queued, the bar paints that message's background with a
 * darker outline. Its layout margins are 0 in one-line mode and 3 otherwise.
 */
#include "kuqueuedmessagetoolbar.h"

#include "kuqueuedmessagewidget.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QPainter>

kuQueuedMessageToolBar::kuQueuedMessageToolBar(QWidget* parent)
    : QToolBar(parent), m_messageWidget(new kuQueuedMessageWidget(this))
{
    setObjectName(QStringLiteral("kuQueuedMessageToolBar"));
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(Qt::TopToolBarArea);
    // The user cannot hide the bar through its view action, so only shown and finished change its
    // visibility.
    toggleViewAction()->setEnabled(false);
    toggleViewAction()->setVisible(false);
    setMargins();
    addWidget(m_messageWidget);

    connect(m_messageWidget, &kuQueuedMessageWidget::shown, this, &kuQueuedMessageToolBar::messageShown);
    connect(m_messageWidget, &kuQueuedMessageWidget::finished, this, &kuQueuedMessageToolBar::messageFinished);
}

void kuQueuedMessageToolBar::setOneLine(bool oneLine)
{
    m_messageWidget->setOneLine(oneLine);
    setMargins();
}

void kuQueuedMessageToolBar::setMargins()
{
    // In one line the bar is exactly as tall as the widget's line height; otherwise 3 pixels frame
    // the message on every side.
    const int margin = m_messageWidget->isOneLine() ? 0 : 3;
    layout()->setContentsMargins(margin, margin, margin, margin);
}

void kuQueuedMessageToolBar::appendMessage(const QString& message, int milliSeconds)
{
    m_messageWidget->append(message, milliSeconds);
}

void kuQueuedMessageToolBar::appendMessage(const QString& message)
{
    // With -1 the widget falls back to its default time-out.
    m_messageWidget->append(message, -1);
}

void kuQueuedMessageToolBar::appendMessage(const kuQueuedMessage& message)
{
    m_messageWidget->append(message);
}

void kuQueuedMessageToolBar::removeMessage(const kuQueuedMessage& message)
{
    m_messageWidget->remove(message);
}

void kuQueuedMessageToolBar::withdrawMessage(const QString& topic)
{
    m_messageWidget->withdraw(topic);
}

void kuQueuedMessageToolBar::messageShown(const kuQueuedMessage&)
{
    if (isHidden())
        show();
}

void kuQueuedMessageToolBar::messageFinished()
{
    if (!isHidden())
        hide();
}

void kuQueuedMessageToolBar::paintEvent(QPaintEvent* event)
{
    if (m_messageWidget->count() == 0) {
        QToolBar::paintEvent(event);
        return;
    }
    const QBrush background = m_messageWidget->currentBackground();
    QPainter painter(this);
    painter.setBrush(background);
    painter.setPen(background.color().darker(150));
    // The rectangle is shrunk by one pixel so that the right and bottom strokes of the one-pixel
    // pen stay inside the contents.
    painter.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}

void kuQueuedMessageToolBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_messageWidget->setFont(font());
    QToolBar::changeEvent(event);
    // The base class has now applied the style's own margins, so ours are set again after it.
    if (event->type() == QEvent::StyleChange)
        setMargins();
}

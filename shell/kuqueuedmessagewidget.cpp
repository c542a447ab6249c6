/*
 * Keeps the messages in one list whose first entry is the message on screen. append queues a
 * message and, when the list was empty, schedules showNext on a zero-delay timer. showMessage
 * fills the pixmap label, the text label (through showText) and the button box from the front
 * message, then starts the single-shot time-out timer. closeMessage runs on a time-out, a button
 * or withdraw: it drops the front, schedules the next message or clearMessage, and emits finished
 * once the list is empty. In one-line mode the widget keeps a fixed lineHeight and elides the
 * text; otherwise its height grows with the wrapped text.
 */
#include "kuqueuedmessagewidget.h"

#include "kuiconmanager.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

kuQueuedMessageWidget::kuQueuedMessageWidget(QWidget* parent)
    : QWidget(parent), m_defaultPixmap(kuIconManager::pixmap(QStringLiteral("info.png"))),
      m_defaultBackground(QColor(250, 230, 147, 255), Qt::SolidPattern),
      m_defaultForeground(QColor(0, 0, 0, 255), Qt::SolidPattern), m_pixmapLabel(new QLabel(this)),
      m_textLabel(new QLabel(this)), m_buttonBox(new QDialogButtonBox(this)), m_timeoutTimer(new QTimer(this))
{
    kuQueuedMessage::registerMetaTypes();
    setObjectName(QStringLiteral("kuQueuedMessageWidget"));

    m_pixmapLabel->setAlignment(Qt::AlignCenter);
    // Maximum keeps the pixmap and button columns at their hinted widths and leaves the rest of
    // the row to the text label.
    m_pixmapLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_pixmapLabel->setObjectName(QStringLiteral("messagePixmap"));

    // Texts come from the server: never read them as markup or links.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_textLabel->setWordWrap(true);
    m_textLabel->setOpenExternalLinks(true);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    m_textLabel->setObjectName(QStringLiteral("messageText"));
    // Another width may wrap the text into more or fewer lines.
    m_textLabel->installEventFilter(this);

    m_buttonBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    setOwnStyleSheet();

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pixmapLabel, 0, Qt::AlignCenter);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_buttonBox, 0, Qt::AlignCenter);

    QFont small = font();
    small.setPointSize(9);
    setFont(small);

    // showMessage restarts this timer with each message's own time-out, and closeMessage stops it.
    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer, &QTimer::timeout, this, &kuQueuedMessageWidget::closeMessage);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &kuQueuedMessageWidget::buttonClicked);
    connect(m_textLabel, &QLabel::linkActivated, this, &kuQueuedMessageWidget::linkActivated);
    connect(m_textLabel, &QLabel::linkHovered, this, &kuQueuedMessageWidget::linkHovered);
}

bool kuQueuedMessageWidget::openExternalLinks() const
{
    return m_textLabel->openExternalLinks();
}

kuQueuedMessage kuQueuedMessageWidget::currentMessage() const
{
    // The getters below fall back to the defaults when the message's pixmap is null or its brush
    // has no style, so an empty queue yields the defaults.
    return m_queue.isEmpty() ? kuQueuedMessage() : m_queue.first();
}

QPixmap kuQueuedMessageWidget::currentPixmap() const
{
    const QPixmap own = currentMessage().pixmap;
    return own.isNull() ? m_defaultPixmap : own;
}

QBrush kuQueuedMessageWidget::currentBackground() const
{
    const QBrush own = currentMessage().background;
    return own.style() == Qt::NoBrush ? m_defaultBackground : own;
}

QBrush kuQueuedMessageWidget::currentForeground() const
{
    const QBrush own = currentMessage().foreground;
    return own.style() == Qt::NoBrush ? m_defaultForeground : own;
}

kuQueuedMessage kuQueuedMessageWidget::append(const QString& text, int timeout)
{
    kuQueuedMessage message;
    message.text = text;
    // The default is resolved at append time. With a default of 5000, append("x") queues 5000, and
    // a later setDefaultTimeout leaves that value alone.
    message.timeout = timeout != -1 ? timeout : m_defaultTimeout;
    message.pixmap = m_defaultPixmap;
    message.background = m_defaultBackground;
    message.foreground = m_defaultForeground;
    append(message);
    return message;
}

QSize kuQueuedMessageWidget::sizeHint() const
{
    return minimumSizeHint();
}

void kuQueuedMessageWidget::setOwnStyleSheet()
{
    // The labels show the message's colour under them. Each by its name: a rule with no
    // selector would reach the labels' tool tips too, and leave them unreadable.
    QString sheet = QStringLiteral("QLabel#messagePixmap, QLabel#messageText { background: transparent; }");
    // In the one line the buttons have no room above and below their text.
    if (m_oneLine)
        sheet += QStringLiteral(" QDialogButtonBox QPushButton { padding-top: 0; padding-bottom: 0; }");
    // The whole sheet is replaced each time, so turning one line off also drops the padding rule.
    setStyleSheet(sheet);
}

void kuQueuedMessageWidget::setOneLine(bool oneLine)
{
    if (oneLine == m_oneLine)
        return;
    m_oneLine = oneLine;
    setOwnStyleSheet();
    m_textLabel->setWordWrap(!oneLine);
    // One line gets the room the row leaves it, however long the text.
    m_textLabel->setSizePolicy(oneLine ? QSizePolicy::Ignored : QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 1 gives the text label the row's spare width, since the Ignored policy asks for
    // none.
    static_cast<QBoxLayout*>(layout())->setStretchFactor(m_textLabel, oneLine ? 1 : 0);
    // Shows the stored text again: elided on one line, or whole and wrapped.
    showText();
    updateGeometry();
}

int kuQueuedMessageWidget::lineHeight() const
{
    // The line kept for the bar costs the windows under it their room: no taller than the text,
    // the pixmap and the buttons are fitted to it.
    if (m_lineHeight < 0) {
        const QMargins margins = layout()->contentsMargins();
        // The value stays cached until a font or style change resets it. For example, a 14-pixel
        // font height with zero margins gives 14.
        m_lineHeight = m_textLabel->fontMetrics().height() + margins.top() + margins.bottom();
    }
    return m_lineHeight;
}

void kuQueuedMessageWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_lineHeight = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QSize kuQueuedMessageWidget::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    if (m_oneLine) {
        hint.setHeight(lineHeight());
        return hint;
    }
    // The bar gives its widgets the height they ask for, whatever their width: a text
    // wrapped into more lines asks for all of them at the width it has.
    if (m_textLabel->testAttribute(Qt::WA_Resized) && !m_textLabel->text().isEmpty()) {
        // WA_Resized means a layout has given the label a width. For example, at 300 pixels a text
        // that wraps into three 14-pixel lines asks for at least 42 pixels plus margins.
        const QMargins margins = layout()->contentsMargins();
        hint.setHeight(qMax(hint.height(),
                            m_textLabel->heightForWidth(m_textLabel->width()) + margins.top() + margins.bottom()));
    }
    return hint;
}

bool kuQueuedMessageWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only a width change alters wrapping or elision; the height changes that the widget's own
    // hint causes are passed through unhandled.
    if (watched == m_textLabel && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width()) {
        // In one line the text is elided again to the new width; wrapped text asks the layout for
        // a height that fits.
        if (m_oneLine)
            showText();
        else
            updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void kuQueuedMessageWidget::showText()
{
    QString shown = m_text;
    // Until a layout has given the label a width, it has none of its own to keep to.
    if (m_oneLine && !shown.isEmpty()) {
        // Line breaks become spaces so that a multi-line text reads as one line.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Until the label is resized the text stays whole. After that it is cut on the right with
        // an ellipsis to the label's contents width, and qMax keeps that width from going
        // negative.
        if (m_textLabel->testAttribute(Qt::WA_Resized))
            shown = m_textLabel->fontMetrics().elidedText(shown, Qt::ElideRight,
                                                           qMax(0, m_textLabel->contentsRect().width()));
    }
    // An unchanged text is not set again, which spares a relayout on each resize that leaves the
    // elision as it was.
    if (shown != m_textLabel->text())
        m_textLabel->setText(shown);
}

void kuQueuedMessageWidget::setOpenExternalLinks(bool open)
{
    m_textLabel->setOpenExternalLinks(open);
}

void kuQueuedMessageWidget::setDefaultTimeout(int timeout)
{
    m_defaultTimeout = timeout;
}

void kuQueuedMessageWidget::setDefaultPixmap(const QPixmap& pixmap)
{
    m_defaultPixmap = pixmap;
}

void kuQueuedMessageWidget::setDefaultBackground(const QBrush& brush)
{
    m_defaultBackground = brush;
}

void kuQueuedMessageWidget::setDefaultForeground(const QBrush& brush)
{
    m_defaultForeground = brush;
}

void kuQueuedMessageWidget::append(const kuQueuedMessage& message)
{
    // A message equal to one already queued is not queued twice.
    if (m_queue.contains(message))
        return;
    // The newer word on the same thing stands in the older one's place, at once when that one is on screen.
    const auto sameTopic = [&message](const kuQueuedMessage& queued) {
        // An empty topic matches nothing, so messages without a topic always go to the end of the
        // queue.
        return !message.topic.isEmpty() && queued.topic == message.topic;
    };
    const auto older = std::find_if(m_queue.begin(), m_queue.end(), sameTopic);
    if (older != m_queue.end()) {
        // For example, with the queue [A(t), B, C(t)] and a new D(t), D takes A's place and C is
        // removed, leaving [D, B]. D is shown at once because A was on screen.
        const bool onScreen = older == m_queue.begin();
        *older = message;
        m_queue.erase(std::remove_if(older + 1, m_queue.end(), sameTopic), m_queue.end());
        // showMessage restarts the time-out with the new message's own value.
        if (onScreen)
            showMessage();
        return;
    }
    m_queue.append(message);
    // Only a message added to an empty queue starts showing; the others wait for closeMessage. The
    // zero delay lets the caller finish before shown is emitted, and showNext checks the queue
    // again.
    if (m_queue.size() == 1)
        QTimer::singleShot(0, this, &kuQueuedMessageWidget::showNext);
}

void kuQueuedMessageWidget::remove(const kuQueuedMessage& message)
{
    // The message on screen can only be closed.
    if (m_queue.isEmpty() || m_queue.first() == message)
        return;
    m_queue.removeAll(message);
}

void kuQueuedMessageWidget::withdraw(const QString& topic)
{
    if (topic.isEmpty() || m_queue.isEmpty())
        return;
    // This is checked before erasing. The erase starts behind the front, so closeMessage removes
    // the message on screen, emits closed and moves on.
    const bool onScreen = m_queue.first().topic == topic;
    m_queue.erase(std::remove_if(m_queue.begin() + 1, m_queue.end(),
                                 [&topic](const kuQueuedMessage& queued) { return queued.topic == topic; }),
                  m_queue.end());
    if (onScreen)
        closeMessage();
}

void kuQueuedMessageWidget::clear()
{
    // Unlike closeMessage, this empties the labels at once and schedules no next message.
    m_timeoutTimer->stop();
    m_queue.clear();
    clearMessage();
    update();
    emit cleared();
}

void kuQueuedMessageWidget::buttonClicked(QAbstractButton* button)
{
    // Maps the clicked button back to the StandardButton it was added as.
    const QDialogButtonBox::StandardButton standard = m_buttonBox->standardButton(button);
    const kuQueuedMessage message = currentMessage();
    QPointer<kuQueuedMessageWidget> self(this);

    if (message.receiver && !message.member.isEmpty()) {
        // The slot named by member receives the button and the message. With AutoConnection, a
        // receiver in this thread runs before the check below. A missing slot only logs a warning,
        // and the message still closes.
        if (!QMetaObject::invokeMethod(message.receiver.data(), message.member.constData(), Qt::AutoConnection,
                                       Q_ARG(QDialogButtonBox::StandardButton, standard),
                                       Q_ARG(kuQueuedMessage, message)))
            qWarning() << "Message receiver has no slot" << message.member;
    }

    // A receiver called directly may have deleted us or closed the message itself.
    if (self && !m_queue.isEmpty() && m_queue.first() == message)
        closeMessage();
}

void kuQueuedMessageWidget::showMessage()
{
    const kuQueuedMessage message = currentMessage();

    QPalette palette = m_textLabel->palette();
    // The message's foreground becomes the text colour in every colour group.
    palette.setBrush(QPalette::All, m_textLabel->foregroundRole(), currentForeground());
    m_textLabel->setPalette(palette);
    QPixmap pixmap = currentPixmap();
    // Not higher than the line it stands in.
    if (m_oneLine && pixmap.height() > lineHeight())
        pixmap = pixmap.scaledToHeight(lineHeight(), Qt::SmoothTransformation);
    m_pixmapLabel->setPixmap(pixmap);
    m_text = message.text;
    showText();
    m_textLabel->setToolTip(message.text);
    m_textLabel->setWhatsThis(message.text);

    kuQueuedMessage::Buttons buttons = message.buttons;
    // A message without buttons of its own gets a single OK button with the standard text.
    if (buttons.isEmpty())
        buttons.insert(QDialogButtonBox::Ok, QString());
    m_buttonBox->clear();
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        QPushButton* button = m_buttonBox->addButton(it.key());
        // addButton returns null for a value that names no standard button.
        if (!button)
            continue;
        if (!it.value().isEmpty())
            button->setText(it.value());
        if (m_oneLine) {
            button->setIcon(QIcon());
            button->setFixedHeight(lineHeight());
        }
    }

    // -1 is resolved here as well, for messages queued directly with that value. A value of 0 or
    // less stops the timer, so the message stays up until a button or withdraw closes it.
    const int timeout = message.timeout == -1 ? m_defaultTimeout : message.timeout;
    if (timeout > 0)
        m_timeoutTimer->start(timeout);
    else
        m_timeoutTimer->stop();

    update();
    // The toolbar shows itself when this is emitted.
    emit shown(message);
}

void kuQueuedMessageWidget::showNext()
{
    // The queue may have run empty meanwhile (withdrawn, cleared): then nothing is shown, and
    // the bar, told finished, stays hidden.
    if (!m_queue.isEmpty())
        showMessage();
}

void kuQueuedMessageWidget::closeMessage()
{
    // The timer stops first so that the closed message's time-out cannot fire on the next message.
    m_timeoutTimer->stop();
    const kuQueuedMessage message = currentMessage();
    // closed is emitted while the message is still at the front of the queue.
    emit closed(message);
    if (!m_queue.isEmpty())
        m_queue.removeFirst();
    // Both steps are deferred: the labels keep the closed message until the event loop runs, then
    // show the next message or are emptied.
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, &kuQueuedMessageWidget::showNext);
    else
        QTimer::singleShot(0, this, &kuQueuedMessageWidget::clearMessage);
    // finished is emitted only when the queue is empty, so the toolbar stays up between
    // consecutive messages.
    if (m_queue.isEmpty())
        emit finished();
}

void kuQueuedMessageWidget::clearMessage()
{
    // Only the display is emptied; the queue and the timer are left as they are.
    m_pixmapLabel->clear();
    m_text.clear();
    m_textLabel->clear();
    m_textLabel->setToolTip(QString());
    m_textLabel->setWhatsThis(QString());
    m_buttonBox->clear();
}

void kuQueuedMessageWidget::paintEvent(QPaintEvent* event)
{
    if (m_queue.isEmpty()) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The style sheet makes the labels transparent, so this colour shows behind them.
    painter.fillRect(contentsRect(), currentBackground());
}

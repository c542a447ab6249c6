#pragma once

#include "kuqueuedmessage.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QTimer;

// Queue of user messages shown one at a time, in the order they came,
// each with its pixmap, colours, buttons and optional time-out. A message
// with a topic takes the place of a queued one of the same topic.
class kuQueuedMessageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit kuQueuedMessageWidget(QWidget* parent = nullptr);

    int defaultTimeout() const { return m_defaultTimeout; }
    QPixmap defaultPixmap() const { return m_defaultPixmap; }
    QBrush defaultBackground() const { return m_defaultBackground; }
    QBrush defaultForeground() const { return m_defaultForeground; }
    bool openExternalLinks() const;

    int count() const { return m_queue.size(); }
    // Queued behind the message on screen: not seen yet.
    QList<kuQueuedMessage> waiting() const { return m_queue.mid(1); }
    // The message on screen, or a default message when the queue is empty.
    kuQueuedMessage currentMessage() const;
    QPixmap currentPixmap() const;
    QBrush currentBackground() const;
    QBrush currentForeground() const;

    // Queues the text with the current defaults and returns the message.
    kuQueuedMessage append(const QString& text, int timeout = -1);

    // The text keeps to one line, ending with "…" where it does not fit and whole in the tool
    // tip, and the widget keeps one height whatever it shows: for a host that keeps room for it.
    void setOneLine(bool oneLine);
    bool isOneLine() const { return m_oneLine; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void shown(kuQueuedMessage message);
    void closed(kuQueuedMessage message);
    void cleared();
    void finished();
    void linkActivated(QString link);
    void linkHovered(QString link);

public slots:
    void setOpenExternalLinks(bool open);
    void setDefaultTimeout(int timeout);
    void setDefaultPixmap(const QPixmap& pixmap);
    void setDefaultBackground(const QBrush& brush);
    void setDefaultForeground(const QBrush& brush);
    void append(const kuQueuedMessage& message);
    void remove(const kuQueuedMessage& message);
    // Takes the messages of the topic off: the waiting ones go, the one on screen closes.
    void withdraw(const QString& topic);
    void clear();
    void buttonClicked(QAbstractButton* button);
    void showMessage();
    void closeMessage();
    void clearMessage();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // For the labels and, in one line, the buttons.
    void setOwnStyleSheet();
    // What the zero-delay timers run: the first queued message, if any is left.
    void showNext();
    // The message's text as the label has room for it.
    void showText();
    // Of one line of text: the height a one-line widget keeps, its pixmap and buttons fitted to it.
    int lineHeight() const;

    int m_defaultTimeout = 0;
    QPixmap m_defaultPixmap;
    QBrush m_defaultBackground;
    QBrush m_defaultForeground;
    QLabel* m_pixmapLabel;
    QLabel* m_textLabel;
    QDialogButtonBox* m_buttonBox;
    QList<kuQueuedMessage> m_queue;
    QString m_text;
    bool m_oneLine = false;
    mutable int m_lineHeight = -1;
    // One timer for the message on screen, so a closed message cannot close the next.
    QTimer* m_timeoutTimer;
};

/*
 * Tests the queued message bar. kuQueuedMessageWidget keeps a queue of kuQueuedMessage values and
 * shows the front one with its text, pixmap, colours and buttons; kuQueuedMessageToolBar hosts it
 * in a main window and is visible while a message is on screen. The tests append messages and wait
 * for the shown signal, which comes from the event loop rather than from append. They then close,
 * remove, replace or withdraw messages and check the count, the current message and the closed,
 * finished and cleared signals. Messages compare field by field, which decides duplicates and
 * removal, and a topic lets a newer message replace an older one. Receiver catches the slot a
 * message's buttons call, possibly in another thread.
 */
#include "kubuttontexts.h"
#include "kuiconmanager.h"
#include "kuqueuedmessagetoolbar.h"
#include "kuqueuedmessagewidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>

// Lets the Buttons type travel in QTest data columns.
Q_DECLARE_METATYPE(kuQueuedMessage::Buttons)

class Receiver : public QObject
{
    Q_OBJECT

public:
    // Atomic because the slot may run in the worker thread while the test polls the count; the
    // other fields are read only after the worker has stopped.
    std::atomic<int> calls{0};
    QDialogButtonBox::StandardButton button = QDialogButtonBox::NoButton;
    kuQueuedMessage message;
    QThread* thread = nullptr;

public slots:
    void onMessageButton(QDialogButtonBox::StandardButton clicked, const kuQueuedMessage& source)
    {
        button = clicked;
        message = source;
        // Records which thread ran the slot, to tell a direct call from a queued one.
        thread = QThread::currentThread();
        ++calls;
    }
};

class tst_QueuedMessages : public QObject
{
    Q_OBJECT

private slots:
    // The standard buttons' texts, as the program has them.
    void initTestCase() { kuButtonTexts::install(qApp); }
    void duplicatesAreIgnored();
    void defaultsFillTheMessage();
    void timeouts();
    void buttons_data();
    void buttons();
    void removal();
    void newerWordOnTheSameTopic();
    void withdrawnTopic();
    void withdrawnBeforeShown();
    void receiver_data();
    void receiver();
    void textIsPlain();
    void clearEmptiesTheQueue();
    void toolBarFollowsTheQueue();
    void everyLineShown_data();
    void everyLineShown();
    void toolTipReadsAsAnyOther_data();
    void toolTipReadsAsAnyOther();
};

namespace {

QDialogButtonBox* buttonBox(kuQueuedMessageWidget& widget)
{
    // Returns the first button box found under the widget.
    return widget.findChild<QDialogButtonBox*>();
}

// The label showing the text, one line or wrapped.
QLabel* textLabel(kuQueuedMessageWidget& widget, const QString& text)
{
    // Matched by tool tip, which carries the message text whether or not the label wraps.
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->toolTip() == text)
            return label;
    }
    return nullptr;
}

QLabel* textLabel(kuQueuedMessageWidget& widget)
{
    const QList<QLabel*> labels = widget.findChildren<QLabel*>();
    // Returns null if no label wraps; toolTipReadsAsAnyOther, which also runs in one-line mode,
    // uses the tool-tip overload instead.
    for (QLabel* label : labels)
        if (label->wordWrap())
            return label;
    return nullptr;
}

kuQueuedMessage message(const QString& text, int timeout = -1, const QString& topic = QString())
{
    kuQueuedMessage m;
    m.text = text;
    // A time-out of -1 takes the widget's default, as message B in timeouts shows.
    m.timeout = timeout;
    m.topic = topic;
    return m;
}

QStringList queuedTexts(kuQueuedMessageWidget& widget)
{
    QStringList texts;
    // Drains the queue by reading the current message and closing it until none is left, so the
    // widget is empty afterwards.
    while (widget.count() > 0) {
        texts << widget.currentMessage().text;
        widget.closeMessage();
    }
    return texts;
}

} // namespace

void tst_QueuedMessages::duplicatesAreIgnored()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);

    widget.append(message(QStringLiteral("one")));
    // The second, identical append is dropped.
    widget.append(message(QStringLiteral("one")));
    QCOMPARE(widget.count(), 1);
    // Same text with defaults copied in: equal too.
    widget.append(QStringLiteral("two"));
    widget.append(QStringLiteral("two"));
    QCOMPARE(widget.count(), 2);

    // Any differing field makes another message.
    kuQueuedMessage withData = message(QStringLiteral("one"));
    withData.data = 5;
    widget.append(withData);
    kuQueuedMessage withPixmap = message(QStringLiteral("one"));
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    withPixmap.pixmap = pixmap;
    widget.append(withPixmap);
    // Four messages: one, two, one with data and one with a pixmap.
    QCOMPARE(widget.count(), 4);

    // The first is shown once, from the event loop.
    QCOMPARE(shown.count(), 0);
    // shown comes from the event loop, and only for the front message.
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<kuQueuedMessage>().text, QStringLiteral("one"));
}

void tst_QueuedMessages::defaultsFillTheMessage()
{
    kuQueuedMessageWidget widget;
    widget.resize(400, 40);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    const QPixmap info = kuIconManager::pixmap(QStringLiteral("info.png"));
    QVERIFY(!info.isNull());
    // Compared by cache key, so the default must be the icon manager's own pixmap, not merely a
    // similar image.
    QCOMPARE(widget.defaultPixmap().cacheKey(), info.cacheKey());
    QCOMPARE(widget.defaultTimeout(), 0);

    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    widget.append(message(QStringLiteral("plain")));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(widget.currentPixmap().cacheKey(), info.cacheKey());
    QCOMPARE(widget.currentBackground().color(), QColor(250, 230, 147));
    QCOMPARE(widget.currentForeground().color(), QColor(Qt::black));
    // Row 1 across the middle shows that the background is actually painted, not only stored as a
    // brush.
    QCOMPARE(widget.grab().toImage().pixelColor(widget.width() / 2, 1), QColor(250, 230, 147));

    // A message's own colours win.
    kuQueuedMessage coloured = message(QStringLiteral("coloured"));
    coloured.background = QBrush(Qt::red);
    coloured.foreground = QBrush(Qt::white);
    widget.append(coloured);
    // Closing plain brings coloured to the front; it is shown from the event loop.
    widget.closeMessage();
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(widget.currentBackground().color(), QColor(Qt::red));
    QCOMPARE(textLabel(widget)->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(widget.grab().toImage().pixelColor(widget.width() / 2, 1), QColor(Qt::red));

    // With nothing queued the current values are the defaults.
    widget.closeMessage();
    QCOMPARE(widget.count(), 0);
    QCOMPARE(widget.currentMessage(), kuQueuedMessage());
    QCOMPARE(widget.currentBackground().color(), QColor(250, 230, 147));
}

void tst_QueuedMessages::timeouts()
{
    kuQueuedMessageWidget widget;
    // B, appended without a time-out, takes these 300 ms.
    widget.setDefaultTimeout(300);
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    QSignalSpy closed(&widget, &kuQueuedMessageWidget::closed);

    // A closes itself later; a button closes it first, and B takes the default.
    widget.append(QStringLiteral("A"), 100);
    widget.append(message(QStringLiteral("B")));
    QTRY_COMPARE(shown.count(), 1);
    buttonBox(widget)->button(QDialogButtonBox::Ok)->click();
    // The click closes A synchronously.
    QCOMPARE(closed.count(), 1);
    QTRY_COMPARE(shown.count(), 2);
    QElapsedTimer onScreen;
    onScreen.start();
    QCOMPARE(widget.currentMessage().text, QStringLiteral("B"));

    // A's time-out must not close B early.
    QVERIFY(closed.wait(5000));
    // 280 leaves 20 ms of slack below the 300 ms default; had A's 100 ms timer kept running, B
    // would have closed about 100 ms after A appeared.
    QVERIFY2(onScreen.elapsed() >= 280, qPrintable(QString::number(onScreen.elapsed())));
    QCOMPARE(closed.last().at(0).value<kuQueuedMessage>().text, QStringLiteral("B"));
    QCOMPARE(widget.count(), 0);
}

void tst_QueuedMessages::buttons_data()
{
    QTest::addColumn<kuQueuedMessage::Buttons>("buttons");
    QTest::addColumn<QStringList>("texts");
    // Giving no buttons still yields one OK button, whose text comes from kuButtonTexts.
    QTest::newRow("none: one OK") << kuQueuedMessage::Buttons{} << QStringList{QStringLiteral("ОК")};
    // An empty caption keeps the standard button's own text.
    QTest::newRow("captions replace the standard text")
            << kuQueuedMessage::Buttons{{QDialogButtonBox::Yes, QStringLiteral("Да")},
                                        {QDialogButtonBox::No, QString()}}
            << QStringList{QStringLiteral("Да"), QStringLiteral("Нет")};
}

void tst_QueuedMessages::buttons()
{
    QFETCH(kuQueuedMessage::Buttons, buttons);
    QFETCH(QStringList, texts);
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    kuQueuedMessage m = message(QStringLiteral("question"));
    m.buttons = buttons;
    widget.append(m);
    QTRY_COMPARE(shown.count(), 1);

    QStringList shownTexts;
    const QList<QAbstractButton*> list = buttonBox(widget)->buttons();
    for (QAbstractButton* button : list)
        shownTexts << button->text();
    // Sorted, because the box orders its buttons by the platform's layout.
    shownTexts.sort();
    QCOMPARE(shownTexts, texts);
}

void tst_QueuedMessages::removal()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    // append returns the message as queued, with defaults filled in, so it compares equal to what
    // the widget holds.
    const kuQueuedMessage first = widget.append(QStringLiteral("first"));
    const kuQueuedMessage second = widget.append(QStringLiteral("second"));
    const kuQueuedMessage third = widget.append(QStringLiteral("third"));
    QTRY_COMPARE(shown.count(), 1);

    // Removing the message on screen does nothing; only waiting messages are removed.
    widget.remove(first);
    QCOMPARE(widget.count(), 3);
    QCOMPARE(widget.currentMessage(), first);
    // An unknown message is ignored.
    widget.remove(message(QStringLiteral("unknown")));
    QCOMPARE(widget.count(), 3);

    widget.remove(second);
    QCOMPARE(widget.count(), 2);
    widget.closeMessage();
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).value<kuQueuedMessage>(), third);
}

// A newer message of a topic takes the older one's place: on screen at once when the older
// one is shown, in its place in the queue when it waits. Other topics and plain messages stay.
void tst_QueuedMessages::newerWordOnTheSameTopic()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    widget.append(message(QStringLiteral("save failed: a.vlm"), 0, QStringLiteral("save")));
    widget.append(message(QStringLiteral("plain")));
    widget.append(message(QStringLiteral("book failed"), 0, QStringLiteral("book")));
    widget.append(message(QStringLiteral("another plain")));
    QTRY_COMPARE(shown.count(), 1);

    widget.append(message(QStringLiteral("save failed: b.vlm"), 0, QStringLiteral("save")));
    QCOMPARE(widget.count(), 4);
    // Replacing the message on screen emits shown again without any close.
    QCOMPARE(shown.count(), 2);
    QCOMPARE(widget.currentMessage().text, QStringLiteral("save failed: b.vlm"));
    QCOMPARE(textLabel(widget)->text(), QStringLiteral("save failed: b.vlm"));

    // The replacement brings its own time-out: a success closes by itself.
    widget.append(message(QStringLiteral("saved"), 50, QStringLiteral("save")));
    QCOMPARE(textLabel(widget)->text(), QStringLiteral("saved"));
    // Once saved's 50 ms pass, the next message, plain, comes up.
    QTRY_COMPARE(widget.currentMessage().text, QStringLiteral("plain"));

    // The queue now holds plain (on screen), book failed and another plain; book failed again
    // takes book failed's place, and the duplicate plain is dropped.
    widget.append(message(QStringLiteral("book failed again"), 0, QStringLiteral("book")));
    widget.append(message(QStringLiteral("plain")));
    QCOMPARE(queuedTexts(widget), (QStringList{"plain", "book failed again", "another plain"}));
}

// Withdrawing a topic drops its waiting messages and closes the one on screen; nothing else goes.
void tst_QueuedMessages::withdrawnTopic()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    QSignalSpy finished(&widget, &kuQueuedMessageWidget::finished);
    widget.append(message(QStringLiteral("trades failed"), 0, QStringLiteral("trades")));
    widget.append(message(QStringLiteral("plain")));
    widget.append(message(QStringLiteral("book failed"), 0, QStringLiteral("book")));
    QTRY_COMPARE(shown.count(), 1);

    widget.withdraw(QStringLiteral("book"));
    QCOMPARE(widget.count(), 2);
    QCOMPARE(widget.currentMessage().text, QStringLiteral("trades failed"));
    // An empty or unknown topic withdraws nothing.
    widget.withdraw(QString());
    widget.withdraw(QStringLiteral("unknown"));
    QCOMPARE(widget.count(), 2);

    widget.withdraw(QStringLiteral("trades"));
    QCOMPARE(widget.count(), 1);
    // The next message is shown from the event loop after the withdrawn one closes.
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(textLabel(widget)->text(), QStringLiteral("plain"));

    // The last one withdrawn empties the bar.
    widget.append(message(QStringLiteral("book failed"), 0, QStringLiteral("book")));
    // Closing plain brings book failed to the screen, so the withdrawal below removes the last
    // message.
    widget.closeMessage();
    QTRY_COMPARE(shown.count(), 3);
    widget.withdraw(QStringLiteral("book"));
    QCOMPARE(widget.count(), 0);
    // finished fires once, when the queue runs empty.
    QCOMPARE(finished.count(), 1);
}

// Messages withdrawn before the one due next is shown: nothing empty comes on screen, and the
// bar that had finished stays hidden.
void tst_QueuedMessages::withdrawnBeforeShown()
{
    QMainWindow window;
    auto* bar = new kuQueuedMessageToolBar(&window);
    window.addToolBar(bar);
    // The bar starts hidden and shows only when a message comes on screen.
    bar->hide();
    window.show();
    kuQueuedMessageWidget* widget = bar->messageWidget();
    QSignalSpy shown(widget, &kuQueuedMessageWidget::shown);
    widget->append(message(QStringLiteral("trades failed"), 0, QStringLiteral("trades")));
    widget->append(message(QStringLiteral("book failed"), 0, QStringLiteral("book")));
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(bar->isVisible());
    widget->withdraw(QStringLiteral("trades"));
    widget->withdraw(QStringLiteral("book"));
    // Both are withdrawn while the first is on screen, so the second never shows and the bar hides
    // at once.
    QVERIFY(bar->isHidden());
    // Appended and withdrawn at once: never shown either.
    widget->append(message(QStringLiteral("orders failed"), 0, QStringLiteral("orders")));
    widget->withdraw(QStringLiteral("orders"));
    // Two passes let any deferred showing run; none may happen, since the message is gone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 1);
    QVERIFY(bar->isHidden());
}

void tst_QueuedMessages::receiver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("same thread") << "direct";
    QTest::newRow("other thread") << "queued";
    QTest::newRow("destroyed") << "dead";
}

void tst_QueuedMessages::receiver()
{
    QFETCH(QString, kind);
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    QSignalSpy finished(&widget, &kuQueuedMessageWidget::finished);

    QThread worker;
    auto* receiver = new Receiver;
    // Only the queued row moves the receiver to a started worker; the other rows keep it in the
    // test thread.
    if (kind == QLatin1String("queued")) {
        receiver->moveToThread(&worker);
        worker.start();
    }

    kuQueuedMessage m = message(QStringLiteral("order"));
    m.buttons = {{QDialogButtonBox::Yes, QString()}, {QDialogButtonBox::No, QString()}};
    m.receiver = receiver;
    // The slot is named without its signature; the widget calls onMessageButton with the clicked
    // button and the message.
    m.member = QByteArray("onMessageButton");
    m.data = 42;
    widget.append(m);
    QTRY_COMPARE(shown.count(), 1);

    if (kind == QLatin1String("dead")) {
        // Deleted after the message is shown but before the click; the click must still close the
        // message and emit finished.
        delete receiver;
        receiver = nullptr;
    }
    buttonBox(widget)->button(QDialogButtonBox::Yes)->click();
    // finished and the empty count are checked right after the click, because closing is
    // synchronous even when the slot call is queued.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(widget.count(), 0);

    if (receiver) {
        QTRY_COMPARE(receiver->calls.load(), 1);
        // The worker wrote the fields; they are safe to read once it has ended.
        worker.quit();
        worker.wait();
        QCOMPARE(receiver->button, QDialogButtonBox::Yes);
        QCOMPARE(receiver->message.data.toInt(), 42);
        QCOMPARE(receiver->thread, kind == QLatin1String("queued") ? &worker : QThread::currentThread());
    }
    // Also runs for rows where the worker never started; deleting a null receiver does nothing.
    worker.quit();
    worker.wait();
    delete receiver;
}

void tst_QueuedMessages::textIsPlain()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    // Markup, a link, & and < would all change if the label read the text as rich text.
    const QString text = QStringLiteral("<b>Заявка</b> <a href=\"http://example.invalid\">снята</a> & 1 < 2");
    widget.append(message(text));
    QTRY_COMPARE(shown.count(), 1);

    QLabel* label = textLabel(widget);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->toolTip(), text);
}

void tst_QueuedMessages::clearEmptiesTheQueue()
{
    kuQueuedMessageWidget widget;
    QSignalSpy shown(&widget, &kuQueuedMessageWidget::shown);
    QSignalSpy closed(&widget, &kuQueuedMessageWidget::closed);
    QSignalSpy cleared(&widget, &kuQueuedMessageWidget::cleared);
    widget.append(QStringLiteral("first"), 50);
    widget.append(QStringLiteral("second"));
    QTRY_COMPARE(shown.count(), 1);

    // clear drops the message on screen as well as the waiting ones, and leaves the label and
    // button box empty.
    widget.clear();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(widget.count(), 0);
    QVERIFY(textLabel(widget)->text().isEmpty());
    QVERIFY(buttonBox(widget)->buttons().isEmpty());

    // The cleared message's time-out does not close the next one early.
    widget.append(QStringLiteral("third"), 250);
    QTRY_COMPARE(shown.count(), 2);
    QElapsedTimer onScreen;
    onScreen.start();
    QVERIFY(closed.wait(5000));
    // This allows 20 ms of slack under 250; the cleared message's 50 ms timer would have fired
    // well before that.
    QVERIFY2(onScreen.elapsed() >= 230, qPrintable(QString::number(onScreen.elapsed())));
    QCOMPARE(closed.last().at(0).value<kuQueuedMessage>().text, QStringLiteral("third"));
}

void tst_QueuedMessages::toolBarFollowsTheQueue()
{
    QMainWindow window;
    auto* toolBar = new kuQueuedMessageToolBar(&window);
    window.addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(toolBar->objectName(), QStringLiteral("kuQueuedMessageToolBar"));
    QVERIFY(!toolBar->isMovable());
    QVERIFY(!toolBar->toggleViewAction()->isVisible());
    kuQueuedMessageWidget* widget = toolBar->messageWidget();
    QSignalSpy finished(widget, &kuQueuedMessageWidget::finished);

    toolBar->appendMessage(QStringLiteral("Связь восстановлена"));
    QTRY_VERIFY(toolBar->isVisible());
    buttonBox(*widget)->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(finished.count(), 1);
    // Closing the last message hides the bar at once, without waiting for the event loop.
    QVERIFY(!toolBar->isVisible());

    toolBar->appendMessage(QStringLiteral("again"), 0);
    QTRY_VERIFY(toolBar->isVisible());

    QFont font = toolBar->font();
    font.setPointSize(15);
    toolBar->setFont(font);
    // The tool bar's font reaches the message widget.
    QCOMPARE(widget->font().pointSize(), 15);
}

void tst_QueuedMessages::everyLineShown_data()
{
    QTest::addColumn<QString>("text");
    // lines is a lower bound at the narrow 330 px width, with each line needing one line spacing
    // of height.
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << "Связь восстановлена" << 1;
    QTest::newRow("wrapped") << "Не удалось сохранить настройки: рабочее пространство занимает 4.1 МБ, больше "
                                "допустимых 4 МБ"
                             << 3;
    QTest::newRow("two lines of its own") << "Запрос к серверу не выполнен.\nОн будет повторен." << 2;
}

// The bar is as high as the text needs at the width it has, in a wide window and a narrow one.
void tst_QueuedMessages::everyLineShown()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* toolBar = new kuQueuedMessageToolBar(&window);
    window.addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->hide();
    window.resize(940, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    toolBar->appendMessage(text, 0);
    QTRY_VERIFY(toolBar->isVisible());
    QLabel* label = textLabel(*toolBar->messageWidget());
    const int lineHeight = label->fontMetrics().lineSpacing();
    // True when the label is as tall as its text needs at its current width, ends inside the
    // message widget, and the tool bar ends above the central widget, so no line is clipped or
    // covered.
    const auto allShown = [&] {
        return label->width() > 0 && label->height() >= label->heightForWidth(label->width()) &&
               label->geometry().bottom() < toolBar->messageWidget()->height() &&
               toolBar->geometry().bottom() < window.centralWidget()->geometry().top();
    };
    QTRY_VERIFY(allShown());
    // The narrow width forces more wrapping, so the bar must grow.
    window.resize(330, 300);
    QTRY_VERIFY(allShown());
    QVERIFY2(label->height() >= lines * lineHeight, qPrintable(QString::number(label->height())));
}

void tst_QueuedMessages::toolTipReadsAsAnyOther_data()
{
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("wrapped") << false;
    QTest::newRow("one line") << true;
}

// The message's tool tip is drawn as every other tool tip of the program: the bar's own look
// (its labels let its colour show through) stays off it.
void tst_QueuedMessages::toolTipReadsAsAnyOther()
{
    QFETCH(bool, oneLine);
    const QString appStyleSheet = qApp->styleSheet();
    // Restores the application style sheet and hides the tip even when a check fails, since both
    // outlive this test.
    const auto restore = qScopeGuard([appStyleSheet] {
        QToolTip::hideText();
        qApp->setStyleSheet(appStyleSheet);
    });
    // A distinctive tool-tip style, so a tip drawn with the bar's look would differ from the plain
    // label's tip.
    qApp->setStyleSheet(QStringLiteral("QToolTip { background: #fffbe8; color: #3d4552; border: 1px solid #d9c98e; }"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* widget = new kuQueuedMessageWidget;
    widget->setOneLine(oneLine);
    auto* other = new QLabel(QStringLiteral("Котировки"));
    layout->addWidget(widget);
    layout->addWidget(other);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString text = QStringLiteral("Связь с сервером восстановлена");
    widget->append(message(text));
    QLabel* label = nullptr;
    QTRY_VERIFY((label = textLabel(*widget, text)) != nullptr);

    // Shows the text as a tool tip of owner and grabs the tool-tip window, found by its object
    // name; returns a null image if none appears in time.
    const auto tipOf = [&text](QWidget* owner) {
        QToolTip::showText(owner->mapToGlobal(QPoint(2, 2)), text, owner);
        QWidget* tip = nullptr;
        const bool shown = QTest::qWaitFor([&tip] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                    tip = top;
            }
            return tip != nullptr;
        });
        return shown ? tip->grab().toImage() : QImage();
    };
    const QImage others = tipOf(other);
    QVERIFY(!others.isNull());
    // With the same text and the same style, the two tips must match pixel for pixel.
    QVERIFY(tipOf(label) == others);
}

QTEST_MAIN(tst_QueuedMessages)
#include "tst_queuedmessages.moc"

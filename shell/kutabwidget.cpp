/*
 * Keeps a QStackedWidget of workspace pages in step with a kuTabBar, so that each tab index names
 * the page at the same stack index. Every change made on one side is mirrored on the other under a
 * QSignalBlocker, so neither side's signal calls back into this class. Below the pages, a splitter
 * row holds the add button and tabs on the left and the restore text, connection icon and clock on
 * the right. When the right side's text grows, fitStatusSide moves splitter width to it. A
 * one-second coarse timer drives the server clock, whose label is repainted only while it is in
 * sight.
 */
#include "kutabwidget.h"

#include "kuelidedlabel.h"
#include "kufunctions.h"
#include "kuiconmanager.h"
#include "kutabbar.h"
#include "kuvisibilitywatcher.h"
#include "kuworkspace.h"
#include "serverclock.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QToolButton>

namespace {

// A tab shows a name of this many characters whole; a longer one is elided.
constexpr int tabTextChars = 30;
// Title bar room besides the title: the icon, the buttons and their margins.
constexpr int titleBarRoom = 140;
// The status pixmap is scaled into a square of this many pixels, keeping its aspect ratio.
constexpr int statusIconSize = 20;

} // namespace

kuTabWidget::kuTabWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kuTabWidget"));

    m_stack = new QStackedWidget(this);
    m_tabBar = new kuTabBar(this);
    m_addButton = new QToolButton(this);
    m_restoreLabel = new kuElidedLabel(this);
    m_restoreLabel->setObjectName(QStringLiteral("restoreLabel"));
    m_restoreLabel->setContentsMargins(0, 0, 6, 0);
    m_restoreLabel->hide();
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_clockLabel = new QLabel(this);
    m_clockLabel->setObjectName(QStringLiteral("clockLabel"));
    m_clockLabel->setTextFormat(Qt::PlainText);
    m_clockLabel->installEventFilter(this);
    // The watcher becomes a child of the clock label; its cameBack signal sets the time, so ticks
    // skipped while the label was out of sight are caught up before it paints.
    m_clockSight = new kuVisibilityWatcher(m_clockLabel);
    connect(m_clockSight, &kuVisibilityWatcher::cameBack, this, &kuTabWidget::setCurrentTime);

    m_addButton->setObjectName(QStringLiteral("addWorkSpaceButton"));
    m_addButton->setAutoRaise(true);
    m_addButton->setCursor(Qt::ArrowCursor);
    m_addButton->setIcon(kuIconManager::icon(QStringLiteral("add_new_tab.png")));
    m_addButton->setToolTip(tr("Добавить новую рабочую область"));
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* left = new QWidget(this);
    left->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* leftLayout = new QHBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(m_addButton);
    leftLayout->addWidget(m_tabBar);
    // The spacer takes the left side's leftover width, keeping the button and tabs packed to the
    // left.
    leftLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* right = new QWidget(this);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(30, 0, 30, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(m_restoreLabel);
    rightLayout->addWidget(m_statusLabel);
    rightLayout->addWidget(m_clockLabel);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    m_rowSplitter = splitter;
    auto* rowLayout = new QHBoxLayout();
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(splitter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack, 1);
    layout->addLayout(rowLayout);

    // fitClock runs before the first time is set, so the label already has its fixed size when
    // text first arrives.
    setStatus(true);
    fitClock();
    setCurrentTime();

    connect(m_tabBar, &QTabBar::currentChanged, this, &kuTabWidget::setCurrentIndex);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &kuTabWidget::removeWorkSpace);
    connect(m_tabBar, &QTabBar::tabMoved, this, &kuTabWidget::slot_tabMoved);
    connect(m_tabBar, &QWidget::customContextMenuRequested, this, &kuTabWidget::slot_showContextMenu);
    connect(m_addButton, &QToolButton::clicked, this, [this] { newWorkSpace(); });
    // The id is kept so that timerEvent can pass any other timer on to QWidget.
    m_clockTimer = startTimer(1000, Qt::CoarseTimer);
}

kuTabWidget::~kuTabWidget() = default;

kuTabBar* kuTabWidget::tabBar() const
{
    return m_tabBar;
}

bool kuTabWidget::isValidIndex(int index) const
{
    // Both counts are checked because they differ briefly inside removeTab, between the bar losing
    // a tab and the stack losing its page.
    return m_stack && m_tabBar && index >= 0 && index < m_stack->count() && index < m_tabBar->count();
}

int kuTabWidget::count() const
{
    return m_tabBar ? m_tabBar->count() : 0;
}

int kuTabWidget::currentIndex() const
{
    return m_tabBar ? m_tabBar->currentIndex() : -1;
}

kuWorkSpace* kuTabWidget::workSpace(int index) const
{
    return isValidIndex(index) ? qobject_cast<kuWorkSpace*>(m_stack->widget(index)) : nullptr;
}

kuWorkSpace* kuTabWidget::currentWorkSpace() const
{
    return m_stack ? qobject_cast<kuWorkSpace*>(m_stack->currentWidget()) : nullptr;
}

int kuTabWidget::newWorkSpace()
{
    // The number is the new count, not a free number: with tabs 1 and 3 left after a removal, the
    // next one is named 3 again.
    const QString name = tr("Рабочий стол № %1").arg(count() + 1);
    return addWorkSpace(new kuWorkSpace(this), name);
}

int kuTabWidget::addWorkSpace(kuWorkSpace* page, const QString& name)
{
    return addWorkSpace(page, QIcon(), name);
}

int kuTabWidget::addWorkSpace(kuWorkSpace* page, const QIcon& icon, const QString& name)
{
    return insertWorkSpace(count(), page, icon, name);
}

int kuTabWidget::insertWorkSpace(int index, kuWorkSpace* page, const QString& name)
{
    return insertWorkSpace(index, page, QIcon(), name);
}

int kuTabWidget::insertWorkSpace(int index, kuWorkSpace* page, const QIcon& icon, const QString& name)
{
    // Returns -1, changing nothing, for a null page or a page the stack already holds.
    if (!page || !m_stack || !m_tabBar || m_stack->indexOf(page) >= 0)
        return -1;
    // An index out of range appends the page: with 3 tabs, index 7 becomes 3.
    if (index < 0 || index > count())
        index = count();
    m_stack->insertWidget(index, page);
    // The tab starts with empty text; setTabName below fills in both the elided text and the full
    // name.
    const int at = m_tabBar->insertTab(index, icon, QString());
    // The first tab makes its page current through setCurrentIndex, which also emits
    // currentChanged; if the bar and stack already agree, that call returns at once.
    if (m_tabBar->count() == 1)
        setCurrentIndex(0);
    // The name lives in the tool tip; without it a saved layout would lose it.
    setTabName(at, name);
    emit countChanged(count());
    return at;
}

void kuTabWidget::removeTab(int index)
{
    if (!isValidIndex(index))
        return;
    // The page and the shown page are taken before anything is removed, to tell afterwards whether
    // the visible workspace went away.
    QWidget* page = m_stack->widget(index);
    QWidget* shown = m_stack->currentWidget();
    // Windows of a dropped workspace would otherwise stay subscribed and keep receiving data.
    if (auto* workspace = qobject_cast<kuWorkSpace*>(page))
        workspace->closeWindows();
    {
        // The stack is put in step below; a switch in between would show the wrong page.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->removeTab(index);
    }
    m_stack->removeWidget(page);
    // This is the bar's current tab after the removal, or -1 once no tab is left.
    const int current = m_tabBar->currentIndex();
    if (current >= 0 && m_stack->currentIndex() != current)
        m_stack->setCurrentIndex(current);
    delete page;
    // The signal goes out only when the shown page was removed. With tabs A, B, C and C current,
    // removing A shifts C to index 1 but it stays on screen, so nothing is emitted.
    if (page == shown && current >= 0)
        emit currentChanged(current);
    emit countChanged(count());
}

QString kuTabWidget::tabName(int index) const
{
    return isValidIndex(index) ? m_tabBar->tabToolTip(index) : QString();
}

void kuTabWidget::setTabName(int index, const QString& name)
{
    if (!isValidIndex(index))
        return;
    const QFontMetrics metrics = m_tabBar->fontMetrics();
    // The visible text is cut to 30 average character widths in pixels; the full name goes to the
    // tool tip.
    m_tabBar->setTabText(index, metrics.elidedText(name, Qt::ElideRight, metrics.averageCharWidth() * tabTextChars));
    m_tabBar->setTabToolTip(index, name);
}

QIcon kuTabWidget::tabIcon(int index) const
{
    return isValidIndex(index) ? m_tabBar->tabIcon(index) : QIcon();
}

void kuTabWidget::setTabIcon(int index, const QIcon& icon)
{
    if (isValidIndex(index))
        m_tabBar->setTabIcon(index, icon);
}

void kuTabWidget::setCurrentIndex(int index)
{
    if (!isValidIndex(index))
        return;
    // Returning when both already agree keeps currentChanged from going out twice. A click reaches
    // here with the bar already moved but the stack not yet, so it goes on.
    if (m_tabBar->currentIndex() == index && m_stack->currentIndex() == index)
        return;
    m_stack->setCurrentIndex(index);
    {
        // Blocking the bar keeps its currentChanged from reentering this slot.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(index);
    }
    emit currentChanged(index);
}

void kuTabWidget::setCurrentTime()
{
    // Out of sight the text is left stale; the watcher's cameBack calls this again.
    if (m_clockLabel && m_clockSight->inSight())
        m_clockLabel->setText(serverTime().toString(QStringLiteral("HH:mm:ss")));
}

void kuTabWidget::setStatus(bool status)
{
    m_status = status;
    if (!m_statusLabel)
        return;
    const QPixmap pixmap = kuIconManager::pixmap(status ? QStringLiteral("online.png") : QStringLiteral("offline.png"));
    // A missing image is set as the null pixmap it is, without scaling.
    m_statusLabel->setPixmap(pixmap.isNull() ? pixmap
                                             : pixmap.scaled(statusIconSize, statusIconSize, Qt::KeepAspectRatio,
                                                             Qt::FastTransformation));
}

void kuTabWidget::setRestoring(bool restoring, int nextTryMs)
{
    m_restoring = restoring;
    // With nextTryMs 5000 and a server time of 12:00:00, this gives 12:00:05. A value of -1, or
    // restoring false, leaves it empty.
    m_nextTry = restoring && nextTryMs >= 0 ? serverTime().addMSecs(nextTryMs).toString(QStringLiteral("HH:mm:ss"))
                                            : QString();
    showRestoreText();
}

void kuTabWidget::setRestoreReason(const QString& reason)
{
    m_restoreReason = reason;
    showRestoreText();
}

void kuTabWidget::setPollTrouble(bool trouble)
{
    m_pollTrouble = trouble;
    showRestoreText();
}

void kuTabWidget::showRestoreText()
{
    if (!m_restoreLabel)
        return;
    QString text;
    QString tip;
    if (m_restoring) {
        const QString restoring = tr("Идет восстановление соединения с сервером...");
        const QString next = m_nextTry.isEmpty() ? QString() : tr("Следующая попытка в %1").arg(m_nextTry);
        // Without a reason there is one line and no tip: the plain restoring text, or the text
        // with the next try's time.
        if (m_restoreReason.isEmpty()) {
            text = next.isEmpty()
                           ? restoring
                           : tr("Идет восстановление соединения с сервером. Следующая попытка в %1").arg(m_nextTry);
        } else {
            // The reason says what goes on; the row keeps room for when the next try is.
            text = m_restoreReason + QLatin1Char(' ') + (next.isEmpty() ? restoring : next);
            tip = m_restoreReason + QLatin1Char('\n') +
                  (next.isEmpty()
                           ? restoring
                           : tr("Идет восстановление соединения с сервером. Следующая попытка в %1").arg(m_nextTry));
        }
    } else if (m_pollTrouble) {
        // Poll trouble is shown only while not restoring; with neither state, the empty text hides
        // the label.
        text = tr("Данные от сервера не поступают. Идет проверка соединения...");
    }
    m_restoreLabel->setFullText(text, tip);
    m_restoreLabel->setVisible(!text.isEmpty());
    // The label's width may have changed, so the splitter sizes are checked again.
    fitStatusSide();
}

void kuTabWidget::fitStatusSide()
{
    if (!m_rowSplitter || m_rowSplitter->count() != 2)
        return;
    // For example, sizes {500, 200}, a right hint of 260 and a left hint of 420 give want 60,
    // spare 80, give 60, so the result is {440, 260}. The right side is never made smaller here.
    QList<int> sizes = m_rowSplitter->sizes();
    const int want = m_rowSplitter->widget(1)->sizeHint().width() - sizes.at(1);
    const int spare = sizes.at(0) - m_rowSplitter->widget(0)->sizeHint().width();
    const int give = qMin(want, spare);
    if (give <= 0)
        return;
    sizes[0] -= give;
    sizes[1] += give;
    m_rowSplitter->setSizes(sizes);
}

void kuTabWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can free width on the left that the status side still wants.
    fitStatusSide();
}

void kuTabWidget::removeWorkSpace(int index)
{
    if (!isValidIndex(index))
        return;
    // The QPointer becomes null if the page is deleted while the question is open.
    const QPointer<QWidget> page = m_stack->widget(index);
    if (!askQuestion(tr("Вы уверены, что хотите закрыть рабочую область?"), this))
        return;
    // The question ran an event loop: the tabs may have changed meanwhile.
    if (page)
        removeTab(m_stack->indexOf(page));
}

void kuTabWidget::renameWorkspace(int index)
{
    if (!isValidIndex(index))
        return;
    // The page is tracked as in removeWorkSpace, since exec below runs its own event loop.
    const QPointer<QWidget> page = m_stack->widget(index);
    QInputDialog dialog(this);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Переименовать рабочую область"));
    dialog.setLabelText(tr("Имя рабочей области"));
    dialog.setTextValue(tabName(index));
    // The window manager cuts a title wider than the box: the box is made wide enough for it,
    // with room for the title bar's icon and buttons. The box sizes itself to its layout, so
    // the width goes to its line edit.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // For example, a title 300 pixels wide needs 440; with layout margins of 9 on each side, the
    // line edit gets a minimum of 422.
    const int width = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + titleBarRoom;
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        edit->setMinimumWidth(width - margins.left() - margins.right());
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted && page)
        setTabName(m_stack->indexOf(page), dialog.textValue());
}

void kuTabWidget::removeAllWorkSpace()
{
    // Both counts are checked because removeTab(0) does nothing unless both hold a page, and the
    // loop would then never end.
    while (m_stack && m_stack->count() > 0 && count() > 0)
        removeTab(0);
}

void kuTabWidget::slot_showContextMenu(const QPoint& pos)
{
    // A position of exactly (0, 0) is ignored.
    if (pos.isNull() || !m_tabBar)
        return;
    const int index = m_tabBar->tabAt(pos);
    if (!isValidIndex(index))
        return;
    const QPointer<QWidget> page = m_stack->widget(index);

    QMenu menu;
    QAction* close = nullptr;
    // The close entry is offered only when more than one tab exists, so the last workspace cannot
    // be closed from this menu.
    if (m_tabBar->count() > 1)
        close = menu.addAction(tr("Закрыть рабочую область"));
    QAction* rename = menu.addAction(tr("Переименовать рабочую область"));
    QAction* chosen = menu.exec(m_tabBar->mapToGlobal(pos));
    if (!chosen || !page)
        return;
    // The menu ran an event loop, so the page's index is found afresh.
    const int at = m_stack->indexOf(page);
    if (chosen == close)
        removeWorkSpace(at);
    else if (chosen == rename)
        renameWorkspace(at);
}

void kuTabWidget::slot_tabMoved(int indexFrom, int indexTo)
{
    if (!isValidIndex(indexFrom) || !isValidIndex(indexTo) || indexFrom == indexTo)
        return;
    QWidget* moving = m_stack->widget(indexFrom);
    QWidget* shown = m_stack->currentWidget();
    if (!moving || !m_stack->widget(indexTo))
        return;
    // The bar moved one tab and shifted those between; the stack does the same,
    // which also holds for moves over more than one place.
    const QSignalBlocker blocker(m_stack);
    m_stack->removeWidget(moving);
    m_stack->insertWidget(indexTo, moving);
    // Removing the current widget switches the stack, so the page shown before the move is made
    // current again.
    m_stack->setCurrentWidget(shown);
}

void kuTabWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_clockTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // Each tick advances the server clock by 1 and then shows the new time.
    advanceServerClock(1);
    setCurrentTime();
}

bool kuTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A new font or style changes the digits' widths, so the fixed clock size is measured again.
    if (watched == m_clockLabel && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitClock();
    return QWidget::eventFilter(watched, event);
}

void kuTabWidget::fitClock()
{
    if (!m_clockLabel)
        return;
    const QFontMetrics metrics = m_clockLabel->fontMetrics();
    // The widest of the ten digits is found; if 4 is widest, the size is measured on the text
    // 44:44:44.
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    const QString shown = m_clockLabel->text();
    const QString two(2, widest);
    m_clockLabel->setText(two + QLatin1Char(':') + two + QLatin1Char(':') + two);
    const QSize size = m_clockLabel->sizeHint();
    // The measuring text is only for sizeHint; the shown text is put back before the next paint.
    m_clockLabel->setText(shown);
    // Fixed in both directions: only then does a new text leave the layout alone.
    m_clockLabel->setFixedSize(size);
}

QSize kuTabWidget::minimumSizeHint() const
{
    // The hint is capped at the screen's available size less the window chrome, never below zero.
    // On a 1920x1040 work area with the default chrome of 16x120, the cap is 1904x920.
    const QSize hint = QWidget::minimumSizeHint();
    const QWidget* top = window();
    const QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return hint;
    // What the main window adds around this widget: its frame, menu and status bars.
    QSize chrome(16, 120);
    // Once the main window is shown, the chrome is measured as its frame size minus this widget's
    // size; a widget that is its own window keeps the default.
    if (top && top != this && top->isVisible())
        chrome = top->frameGeometry().size() - size();
    return hint.boundedTo((screen->availableGeometry().size() - chrome).expandedTo(QSize(0, 0)));
}

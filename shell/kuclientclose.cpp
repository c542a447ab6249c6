#include "kuclient.h"

#include "dcmessagepack.h"
#include "kuabstractconn.h"
#include "kuapplication.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"
#include "kuordersinflight.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

namespace {

// Stays up until the answers are in: the trader sees why the window waits, and nothing
// under it can be sent meanwhile.
class AnswerWait : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

void kuClient::awaitOrderAnswers(kuConnectionManager* manager)
{
    kuOrdersInFlight* orders = manager->ordersInFlight();
    if (orders->count() == 0)
        return;
    AnswerWait wait(tr("Ожидаются ответы сервера на отправленные поручения..."), QString(), 0, 0, this);
    wait.setWindowModality(Qt::WindowModal);
    wait.setWindowTitle(tr("Выход"));
    wait.setMinimumDuration(0);
    setTahomaFontTree(&wait);
    QEventLoop loop;
    connect(orders, &kuOrdersInFlight::settled, &loop, &QEventLoop::quit);
    // Each ends at its own time-out; this only guards against a connection that keeps one longer.
    // What has no answer by then is told as unanswered once the connection is blocked (blockAllSignals).
    QTimer::singleShot(m_answerWaitMs < 0 ? kuOrdersInFlight::answerWaitMs : m_answerWaitMs, &loop,
                       &QEventLoop::quit);
    wait.show();
    if (orders->count() > 0)
        loop.exec();
    wait.hide();
}

void kuClient::closeEvent(QCloseEvent* event)
{
    // The bar goes with the window: the news on it the trader may not have seen (waiting behind
    // another message, or come while the close asks and waits) is told again in a box.
    QList<kuQueuedMessage> news = unseenNews();
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    QList<QMetaObject::Connection> collect;
    if (auto* messages = manager ? qobject_cast<dcMessagePack*>(manager->dataConverter().data()) : nullptr) {
        const auto collector = [&news](kuQueuedMessage::News kind) {
            return [&news, kind](const QString& text, int, const QString& topic) {
                if (!topic.isEmpty() || text.isEmpty())
                    return;
                kuQueuedMessage message;
                message.text = text;
                message.news = kind;
                news << message;
            };
        };
        collect << connect(messages, &dcMessagePack::on_infoMessage, this, collector(kuQueuedMessage::News::Notice))
                << connect(messages, &dcMessagePack::on_errorMessage, this, collector(kuQueuedMessage::News::Failure));
    }
    const auto stopCollecting = [&collect] {
        for (const QMetaObject::Connection& connection : qAsConst(collect))
            disconnect(connection);
    };

    // Above the main window and modal to it, as every box is to its window.
    QMessageBox box(boxOwner(this));
    box.setWindowModality(box.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    QApplication::restoreOverrideCursor();
    QFont font = box.font();
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("Tahoma"));
    font.setWeight(63);
    box.setFont(font);
    box.setWindowTitle(QString());
    box.setWindowIcon(QIcon());
    setTahomaFontTree(&box);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    setRussianButtons(&box);
    box.setText(tr("Сохранить рабочее пространство?"));
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
        // The window stays, and its bar with the news.
        stopCollecting();
        event->ignore();
        return;
    }

    // A layout never put in place is not the user's: writing it would replace the saved one,
    // and so would writing over a damaged file the start could not set aside.
    // Written before the log-out, so that a failed write leaves the session as it was.
    const QPointer<kuApplication> app = kuApplication::instance();
    const bool keepDamaged = app && !app->mayOverwriteSettingsFile();
    if (answer == QMessageBox::Yes && m_layoutRestored && keepDamaged)
        qWarning().noquote() << "Layout not saved: the damaged file" << app->settingsFilePath() << "is kept";
    if (answer == QMessageBox::Yes && m_layoutRestored && !keepDamaged) {
        const QString path = app ? app->settingsFilePath() : QString();
        QString reason;
        if (!app || !app->saveSettings(saveState(), path, &reason)) {
            stopCollecting();
            showError(reason.isEmpty()
                              ? tr("Не удалось сохранить рабочее пространство в файл %1").arg(path)
                              : tr("Не удалось сохранить рабочее пространство в файл %1: %2").arg(path, reason),
                      this);
            event->ignore();
            return;
        }
    }

    if (manager) {
        awaitOrderAnswers(manager);
        // The connection answers no more: what it still owes is given up now, while the news is
        // gathered for the box below (the bar goes with the window). The log-out's block would do
        // it later, with nobody left to read what it tells.
        if (manager->ordersInFlight()->count() > 0)
            manager->blockAllSignals(true);
    }
    // What comes while a box is up is told in the next.
    while (!news.isEmpty()) {
        QStringList texts;
        bool failure = false;
        for (const kuQueuedMessage& message : qAsConst(news)) {
            texts << message.text;
            failure = failure || message.news == kuQueuedMessage::News::Failure;
        }
        news.clear();
        const QString text = texts.join(QLatin1Char('\n'));
        if (failure)
            showError(text, this);
        else
            showMessage(text, this);
    }
    stopCollecting();
    // Told: a window shown again does not tell them twice.
    unseenNews(true);

    // The log-out runs the interface live as the wait below does: its time counts towards the wait.
    QElapsedTimer closing;
    closing.start();
    if (manager) {
        const QPointer<kuAbstractConn> connection = manager->connection();
        if (connection && manager->dataConverter()) {
            manager->blockAllSignals(true);
            connection->unAuthorize(QStringLiteral("Unknown"));
        }
    }
    hide();

    // Lets the requests and replies still under way finish, with the interface live.
    const qint64 left = m_closeWaitMs - closing.elapsed();
    if (left > 0) {
        QEventLoop loop;
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        loop.exec();
    }
    QWidget::closeEvent(event);
}

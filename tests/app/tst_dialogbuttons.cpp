/*
 * Opens each of the program's dialogs with the program's style sheet applied and checks the push
 * buttons they show. No caption may contain a Latin letter, no button may be narrower than its
 * text needs, and each expected Russian caption must be among them. Dialogs built directly are
 * shown and read at once. Dialogs that run their own event loop are read by a zero-interval timer
 * that fires inside that loop: it finds the visible top-level QDialog, records its buttons through
 * buttonsOf and rejects it so the blocking call returns. initTestCase must run first, since it
 * sets the style sheet and creates the client whose tab widget the modal rows use.
 */
#include "clienttestmain.h"
#include "kuappsetting.h"
#include "kuchartindicators.h"
#include "kuchartsettings.h"
#include "kuclient.h"
#include "kuintegerdialog.h"
#include "kuobjectcolumnsetting.h"
#include "kuobjectheaderitem.h"
#include "kuorderbooksetting.h"
#include "kupaperlistform.h"
#include "kupluginmanager.h"
#include "kutabwidget.h"
#include "kutextobjectdialog.h"
#include "kuworkspacesavesetting.h"
#include "kuworkspacesetting.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>

using Maker = std::function<QWidget*()>;
using Run = std::function<void()>;
// Lets QTest::addColumn and QFETCH carry the two std::function types as data columns.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(Run)

namespace {

// The texts of the push buttons the window shows (the tool buttons show format marks and
// colour values), those of them written in Latin letters and those cut short.
struct Buttons
{
    // Every visible, non-empty caption, in the order findChildren returns the buttons.
    QStringList texts;
    QStringList latin;
    QStringList cut; // narrower than their text
};

// Skips any button that would stay hidden if the window were shown, and buttons without text. A
// button can land in both latin and cut, since the two checks are independent.
Buttons buttonsOf(const QWidget* window)
{
    // Static, so the pattern is compiled once for all rows.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    Buttons buttons;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        buttons.texts << button->text();
        // A button laid out 70 px wide whose size hint asks for 84 is counted as cut.
        if (button->width() < button->sizeHint().width())
            buttons.cut << button->text();
        if (button->text().contains(latin))
            buttons.latin << button->text();
    }
    return buttons;
}

} // namespace

// No translation of Qt's is loaded here, as none is in the C locale: what the dialogs show
// is what a user of any locale sees. The program's style sheet sizes the buttons.
class tst_DialogButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile sheet(QStringLiteral(":/default/share/themes/default/default.qss"));
        // Fails at once if the theme resource is not built into the test.
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Created once for the whole run; modalDialogs reaches the workspace tabs through it.
        m_client = kuClient::createInstance();
    }

    void dialogs_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QStringList>("expected");
        // Static because the Столбцы maker passes a pointer to this map, and that lambda runs in
        // dialogs() after this function has returned.
        static kuObjectView::ColumnMap columns{{0, kuObjectHeaderItem::create("Цена", QString(), true)}};
        // Expected lists are subsets: each listed caption must appear, and other buttons may show
        // as well.
        const QStringList okCancel{"ОК", "Отмена"};
        QTest::newRow("Настройки графика")
                << Maker([] { return new kuChartSettings; }) << QStringList{"Сохранить", "Отмена"};
        QTest::newRow("Индикаторы тех. анализа") << Maker([] { return new kuChartIndicators; }) << okCancel;
        QTest::newRow("Текстовая метка") << Maker([] { return new kuTextObjectDialog; }) << okCancel;
        QTest::newRow("Сохраненные настройки") << Maker([] { return new kuWorkspaceSetting; }) << QStringList{"Отмена"};
        QTest::newRow("Сохранить настройку") << Maker([] { return new kuWorkspaceSaveSetting; }) << okCancel;
        QTest::newRow("Инструменты") << Maker([] { return new kuPaperListForm; }) << okCancel;
        QTest::newRow("Цвета стакана") << Maker([] { return new kuOrderBookSetting; })
                                       << QStringList{"ОК", "Отмена", "По умолчанию"};
        QTest::newRow("Настройки") << Maker([] { return new kuAppSetting; }) << okCancel;
        QTest::newRow("Управление расширениями") << Maker([] { return new kuPluginManager; }) << okCancel;
        QTest::newRow("Столбцы") << Maker([] { return new kuObjectColumnSetting(&columns); }) << okCancel;
    }
    // Every button reads in Russian; the standard ones read as the message boxes have them.
    void dialogs()
    {
        QFETCH(Maker, make);
        QFETCH(QStringList, expected);
        // Deletes the dialog at the end of the row, also when a QVERIFY returns early.
        QScopedPointer<QWidget> dialog(make());
        dialog->show();
        // Waits for exposure so that layout and style sheet have sized the buttons before their
        // widths are compared.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        const Buttons buttons = buttonsOf(dialog.data());
        QVERIFY(!buttons.texts.isEmpty());
        QVERIFY2(buttons.latin.isEmpty(), qPrintable(buttons.latin.join(QStringLiteral(", "))));
        QVERIFY2(buttons.cut.isEmpty(), qPrintable(buttons.cut.join(QStringLiteral(", "))));
        for (const QString& text : expected)
            QVERIFY2(buttons.texts.contains(text), qPrintable(text + " not in " + buttons.texts.join(", ")));
    }

    // Dialogs that run their own loop, Qt's input dialog among them.
    void modalDialogs_data()
    {
        QTest::addColumn<Run>("run");
        // askInteger blocks in its dialog's loop until the poll rejects it; the result is ignored.
        QTest::newRow("whole number") << Run([] {
            bool ok = false;
            askInteger(nullptr, QStringLiteral("Глубина"), QStringLiteral("Уровни"), 5, 1, 50, &ok);
        });
        // Renames tab 0, so at least one workspace tab must exist; modalDialogs restores one when
        // there is none.
        QTest::newRow("workspace name") << Run([this] { m_client->tabWidget()->renameWorkspace(0); });
    }
    void modalDialogs()
    {
        QFETCH(Run, run);
        if (m_client->tabWidget()->count() == 0)
            m_client->restoreState();
        Buttons buttons;
        bool seen = false;
        QTimer poll;
        // Runs inside the dialog's nested event loop. It stops the timer before rejecting so that
        // no later tick reads another window, and it takes only the first visible QDialog it
        // finds.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                buttons = buttonsOf(dialog);
                seen = true;
                poll.stop();
                dialog->reject();
                return;
            }
        });
        // With interval 0 the timer fires on every pass of any event loop, including the one run()
        // enters.
        poll.start(0);
        run();
        // Stays false if run() returned without any dialog becoming visible.
        QVERIFY(seen);
        // Compares the whole list: exactly these two captions, in this order.
        QCOMPARE(buttons.texts, (QStringList{"ОК", "Отмена"}));
    }

    // data() is null if the client is already gone, and deleting null does nothing.
    void cleanupTestCase() { delete m_client.data(); }

private:
    QPointer<kuClient> m_client;
};

int main(int argc, char** argv)
{
    return runClientTest<tst_DialogButtons>(argc, argv);
}

#include "tst_dialogbuttons.moc"

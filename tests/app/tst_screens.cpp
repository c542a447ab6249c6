/*
 * Checks where the main window, a floating dock window and each dialog land when a layout saved at
 * one screen size is used at another. Each ScreenSize scope sets the screen size, and the checks
 * read the primary screen's available geometry under it. Layouts are built by savedOn and
 * floatingSavedOn, then restored through the client or the current workspace's container. Every
 * check requires the frame inside the available area. Where the saved rectangle plus frame fits
 * and meets the other conditions, it also requires the exact saved geometry.
 * kuScreenFit::watchApplication is called before the client is created.
 */
#include "clienttestmain.h"
#include "containerwidget.h"
#include "floatingwidget.h"
#include "kuappsetting.h"
#include "kuchartindicators.h"
#include "kuchartsettings.h"
#include "kuclient.h"
#include "kuorderbooksetting.h"
#include "kuordermanager.h"
#include "kupaperlistform.h"
#include "kupluginmanager.h"
#include "kuscreenfit.h"
#include "kutextobjectdialog.h"
#include "kuworkspace.h"
#include "kuworkspacesavesetting.h"
#include "kuworkspacesetting.h"
#include "screensize.h"
#include "stateheader.h"
#include "statewriter.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QtTest>

#include <functional>

using Maker = std::function<QWidget*()>;
// Lets the dialog makers travel through QTest data.
Q_DECLARE_METATYPE(Maker)

namespace {

// The saved layout of a main window placed at geometry (or maximised) on a screen of that size.
QJsonObject savedOn(kuClient* client, const QSize& screen, const QRect& geometry, bool maximised)
{
    ScreenSize size(screen, 30);
    client->showNormal();
    client->setGeometry(geometry);
    if (maximised)
        client->showMaximized();
    QCoreApplication::processEvents();
    return client->saveState();
}

QString rectText(const QRect& r)
{
    // For QRect(630, 40, 640, 700) it gives "630,40 640x700".
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A docking state in which the content of that name floats with the geometry of a tool window
// placed at geometry on a screen of that size.
QByteArray floatingSavedOn(const QString& name, const QSize& screen, const QRect& geometry)
{
    QByteArray saved;
    {
        // Kept in an inner block so the screen size and the tool window both end before the state
        // is assembled.
        ScreenSize size(screen, 30);
        QWidget window(nullptr, Qt::Tool);
        window.setGeometry(geometry);
        saved = window.saveGeometry();
    }
    QByteArray hierarchy;
    QDataStream out(&hierarchy, QIODevice::WriteOnly);
    // Fixes how the QString and QByteArray below are serialised.
    out.setVersion(QDataStream::Qt_4_5);
    // One floating window, no sections, no hidden contents.
    out << qint32(0x1337) << qint32(1) << qint32(1) << name << saved << true << qint32(0) << qint32(0);
    // Wraps the hierarchy as the HierarchyEntry of a state that the container's restoreState
    // reads.
    ads::StateWriter writer;
    writer.writeEntry(ads::StateIndexEntry::HierarchyEntry, hierarchy);
    return writer.toByteArray();
}

} // namespace

class tst_Screens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kuScreenFit::watchApplication();
        m_client = kuClient::createInstance();
        m_client->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_client));
    }

    // A layout saved on one screen and restored on another: a window saved maximised comes
    // back maximised; any other lies on the screen it comes back to, where it was saved when it
    // fits there, shrunk to the free area where it does not (never the size of a first start).
    void mainWindowRestored_data()
    {
        QTest::addColumn<QSize>("savedScreen");
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QSize>("screen");
        // Ten saved layouts on each of four screens make forty rows.
        const QSize small(960, 600), middle(1280, 800), large(1600, 1000), huge(2560, 1440);
        const QList<QSize> screens{small, middle, large, huge};
        const struct
        {
            const char* name;
            QSize screen;
            QRect geometry;
            bool maximised;
        } saved[] = {{"right half of 1280x800", middle, QRect(630, 40, 640, 700), false},
                     {"most of 1280x800", middle, QRect(10, 30, 1250, 720), false},
                     {"1280x800 maximised", middle, QRect(100, 100, 800, 500), true},
                     {"bottom right of 1600x1000", large, QRect(500, 300, 1080, 650), false},
                     {"most of 1600x1000", large, QRect(20, 30, 1560, 920), false},
                     {"1600x1000 maximised", large, QRect(300, 200, 1000, 700), true},
                     {"centre of 960x600", small, QRect(100, 60, 760, 480), false},
                     {"960x600 maximised", small, QRect(40, 40, 700, 450), true},
                     {"2200x1300 on 2560x1440", huge, QRect(100, 50, 2200, 1300), false},
                     {"2560x1440 maximised", huge, QRect(600, 300, 1400, 900), true}};
        for (const auto& s : saved) {
            for (const QSize& screen : screens)
                QTest::addRow("%s, on %dx%d", s.name, screen.width(), screen.height())
                        << s.screen << s.geometry << s.maximised << screen;
        }
    }
    void mainWindowRestored()
    {
        QFETCH(QSize, savedScreen);
        QFETCH(QRect, saved);
        QFETCH(bool, maximised);
        QFETCH(QSize, screen);
        const QJsonObject layout = savedOn(m_client, savedScreen, saved, maximised);
        // Moves the window to a small place of its own, so the restore has to move and size it.
        m_client->showNormal();
        m_client->setGeometry(100, 100, 500, 400);
        QCoreApplication::processEvents();

        ScreenSize size(screen, 30);
        // Read after the ScreenSize takes effect, so it is the target screen's free area.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // restoreState expects the layout under the "application" key.
        m_client->restoreState(QJsonObject{{"application", layout}});
        QCoreApplication::processEvents();
        QCOMPARE(m_client->isMaximized(), maximised);
        // Taken out of the maximised state, it goes back to a place on this screen.
        m_client->showNormal();
        QCoreApplication::processEvents();
        const QRect frame = m_client->frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(rectText(frame) + " beyond " + rectText(available)));
        const QRect geometry = m_client->geometry();
        // Frame thickness on each side. Since QRect's right and bottom are inclusive, the two
        // differences there are taken frame minus geometry.
        const QMargins margins(geometry.left() - frame.left(), geometry.top() - frame.top(),
                               frame.right() - geometry.right(), frame.bottom() - geometry.bottom());
        // The saved size is bounded by the free area minus the frame, then raised to at least the
        // minimum size. With a free area of 950x560 after the frame, 2200x1300 becomes 950x560 and
        // 640x700 becomes 640x560.
        QCOMPARE(geometry.size(),
                 saved.size().boundedTo(available.marginsRemoved(margins).size()).expandedTo(m_client->minimumSize()));
        // The exact place is required only when the saved rectangle, with its frame, fits the free
        // area.
        if (available.contains(saved.marginsAdded(margins)))
            QCOMPARE(geometry, saved);
    }

    // Docked windows that together need more than the screen do not push the main window
    // off it: the sections share what there is.
    void wideContentStaysOnScreen()
    {
        ScreenSize size(QSize(960, 600), 30);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        m_client->showNormal();
        m_client->setGeometry(100, 60, 760, 480);
        ads::ContainerWidget* container = m_client->currentWorkSpace()->container();
        QList<ads::SectionContent::RefPtr> contents;
        // Four contents at least 400 wide each need 1600 px side by side, more than the 960 px
        // screen.
        for (int i = 0; i < 4; ++i) {
            auto* window = new QWidget;
            window->setMinimumWidth(400);
            const QString name = QStringLiteral("wide%1").arg(i);
            contents << ads::SectionContent::newSectionContent(name, container, new QLabel(name), window);
            // Side by side, as a layout of a larger screen has them.
            container->addSectionContent(contents.last(), nullptr, ads::RightDropArea);
        }
        QCoreApplication::processEvents();
        // QTRY, because the docking relayout may take several event passes before the frame fits.
        QTRY_VERIFY2(available.contains(m_client->frameGeometry()),
                     qPrintable(rectText(m_client->frameGeometry()) + " beyond " + rectText(available)));
        m_client->showMaximized();
        QCoreApplication::processEvents();
        QVERIFY(m_client->minimumSize().width() <= available.width());
        // Removes the wide contents and returns to normal state so later tests see the workspace
        // as it was.
        for (const ads::SectionContent::RefPtr& content : contents)
            container->removeSectionContent(content);
        m_client->showNormal();
    }

    // A floating window saved on one screen opens on another inside the free area, at least of
    // a usable size, and never over the main window's title and menu bar, which it would hide
    // (it stays above the main window); where it fitted and covered nothing, as it was saved.
    void floatingWindowRestored_data()
    {
        QTest::addColumn<QSize>("savedScreen");
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("main");
        const QSize small(960, 600), middle(1280, 800), huge(2560, 1440);
        // A default QRect is invalid; floatingWindowRestored maximises the main window for such
        // rows.
        const QRect maximised;
        const struct
        {
            const char* name;
            QSize screen;
            QRect geometry;
        } saved[] = {{"book in the middle of 1280x800", middle, QRect(320, 220, 635, 350)},
                     {"book at the top left of 1280x800", middle, QRect(0, 0, 635, 350)},
                     {"tape at the bottom right of 2560x1440", huge, QRect(1800, 950, 700, 420)},
                     {"most of 2560x1440", huge, QRect(40, 30, 2400, 1300)},
                     {"shrunk to a strip on 960x600", small, QRect(300, 250, 487, 40)}};
        // Five saved windows, three screens and two main-window placements make thirty rows, plus
        // the one below.
        for (const auto& s : saved) {
            for (const QSize& screen : {small, middle, huge}) {
                QTest::addRow("%s, on %dx%d under a maximised window", s.name, screen.width(), screen.height())
                        << s.screen << s.geometry << screen << maximised;
                QTest::addRow("%s, on %dx%d under a window at the top left", s.name, screen.width(), screen.height())
                        << s.screen << s.geometry << screen << QRect(10, 30, 600, 400);
            }
        }
        // Saved at 20,40 300x200 beside a main window at 400,200: it fits, misses the band and is
        // at least 240x160, so its exact geometry is expected.
        QTest::newRow("beside the window, kept")
                << middle << QRect(20, 40, 300, 200) << middle << QRect(400, 200, 700, 450);
    }
    void floatingWindowRestored()
    {
        QFETCH(QSize, savedScreen);
        QFETCH(QRect, saved);
        QFETCH(QSize, screen);
        QFETCH(QRect, main);
        const QByteArray state = floatingSavedOn(QStringLiteral("book"), savedScreen, saved);

        ScreenSize size(screen, 30);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        m_client->showNormal();
        if (main.isValid())
            m_client->setGeometry(main);
        else
            m_client->showMaximized();
        QCoreApplication::processEvents();
        const QRect frame = m_client->frameGeometry();
        const QWidget* menu = m_client->menuWidget();
        QVERIFY(menu && menu->isVisible());
        // From the frame's top left to its right edge, down to the last pixel row of the menu bar
        // in global coordinates; this covers the title bar and menu bar.
        const QRect band(frame.topLeft(), QPoint(frame.right(), menu->mapToGlobal(QPoint(0, menu->height() - 1)).y()));

        ads::ContainerWidget* container = m_client->currentWorkSpace()->container();
        // Named "book", the same name floatingSavedOn writes, so the restore matches this content.
        const ads::SectionContent::RefPtr book = ads::SectionContent::newSectionContent(
                QStringLiteral("book"), container, new QLabel(QStringLiteral("book")), new QLabel);
        container->addSectionContent(book);
        // Removes the content even when a check returns early.
        const auto cleanup = qScopeGuard([&] { container->removeSectionContent(book); });
        QVERIFY(container->restoreState(state));
        QCOMPARE(container->floatings().size(), 1);
        ads::FloatingWidget* floating = container->floatings().first();
        QVERIFY(QTest::qWaitForWindowExposed(floating));

        const QRect place = floating->frameGeometry();
        QVERIFY2(available.contains(place), qPrintable(rectText(place) + " beyond " + rectText(available)));
        QVERIFY2(!place.intersects(band), qPrintable(rectText(place) + " over " + rectText(band)));
        // A floating window must be at least 240x160 however small it was saved.
        QVERIFY2(floating->width() >= 240 && floating->height() >= 160, qPrintable(rectText(floating->geometry())));
        const QMargins margins(floating->geometry().left() - place.left(), floating->geometry().top() - place.top(),
                               place.right() - floating->geometry().right(),
                               place.bottom() - floating->geometry().bottom());
        // Exact geometry only when the saved rectangle fits, misses the band and is usable; the
        // 487x40 strip is never kept as saved.
        if (available.contains(saved.marginsAdded(margins)) && !saved.marginsAdded(margins).intersects(band) &&
            saved.width() >= 240 && saved.height() >= 160)
            QCOMPARE(floating->geometry(), saved);
    }

    // Every dialog opens within the screen, its buttons on it, on the small screen too.
    void dialogsOpenOnScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Maker>("make");
        const QList<QPair<const char*, Maker>> dialogs{
                {"Настройки графика", [] { return new kuChartSettings; }},
                {"Индикаторы тех. анализа", [] { return new kuChartIndicators; }},
                {"Текстовая метка", [] { return new kuTextObjectDialog; }},
                {"Сохраненные настройки", [] { return new kuWorkspaceSetting; }},
                {"Сохранить настройку", [] { return new kuWorkspaceSaveSetting; }},
                {"Инструменты", [] { return new kuPaperListForm; }},
                {"Ввод поручения", [] { return new kuOrderManager; }},
                {"Цвета стакана", [] { return new kuOrderBookSetting; }},
                {"Настройки", [] { return new kuAppSetting; }},
                {"Управление расширениями", [] { return new kuPluginManager; }}};
        // Ten dialogs on three screens make thirty rows.
        for (const QSize& screen : {QSize(960, 600), QSize(1280, 800), QSize(1600, 1000)}) {
            for (const auto& dialog : dialogs)
                QTest::addRow("%s, %dx%d", dialog.first, screen.width(), screen.height()) << screen << dialog.second;
        }
    }
    void dialogsOpenOnScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(Maker, make);
        ScreenSize size(screen, 30);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QPointer<QWidget> dialog = make();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY2(available.contains(dialog->frameGeometry()),
                 qPrintable(rectText(dialog->frameGeometry()) + " beyond " + rectText(available)));
        // Covers every visible button, tool buttons included, comparing its whole rectangle in
        // global coordinates with the free area.
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(dialog))
                continue;
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(onScreen), qPrintable(button->text() + " at " + rectText(onScreen)));
        }
        // Deletes through the QPointer; a dialog that deleted itself leaves it null.
        delete dialog.data();
    }

    void cleanupTestCase() { delete m_client.data(); }

private:
    QPointer<kuClient> m_client;
};

int main(int argc, char** argv)
{
    return runClientTest<tst_Screens>(argc, argv);
}

#include "tst_screens.moc"

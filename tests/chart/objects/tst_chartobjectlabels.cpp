// Drawing tools placed and moved with the chart scene's mouse on a shown chart window: their
// labels give way to one another (the first placed keeps its label), a label is drawn where it
// can be read, the screen is a fresh drawing after every step, and "Настройки графика" deletes
// the object it shows.
#include <QtTest>

#include "../chartscenefixture.h"
#include "kuchart.h"
#include "kuchartdialogs.h"
#include "kuchartgraphicsitem.h"
#include "kuchartobjectfibo.h"
#include "kuchartobjecthline.h"
#include "kuchartobjects.h"
#include "kuchartobjectvline.h"
#include "kuchartsettingmodel.h"
#include "kuchartsettings.h"
#include "objectfixture.h"

#include <QCursor>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>

#include <cmath>

using namespace objectfixture;

namespace {

// A shown chart window of many minutes.
struct Window : chartscene::ShownChart
{
    Window() : ShownChart(QSize(900, 600), {chartfixture::seriesOf(1, 300)}) {}

    // A new tool from the toolbar's command, placed by the mouse: a move to the point and a click.
    template <class Tool>
    Tool* place(kuChartObjectType type, QPointF at, QPointF second = QPointF())
    {
        chart.slot_createObject(type);
        auto* tool = qobject_cast<Tool*>(core()->objects().last());
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, at);
        sendToScene(core(), QEvent::GraphicsSceneMousePress, at);
        sendToScene(core(), QEvent::GraphicsSceneMouseRelease, at);
        if (!second.isNull()) {
            sendToScene(core(), QEvent::GraphicsSceneMouseMove, second);
            sendToScene(core(), QEvent::GraphicsSceneMousePress, second);
            sendToScene(core(), QEvent::GraphicsSceneMouseRelease, second);
        }
        return tool;
    }

    // A drag by the mouse: over the item (which dims the tool), pressed, moved, let go.
    void drag(QPointF from, QPointF to)
    {
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, from);
        sendToScene(core(), QEvent::GraphicsSceneMousePress, from);
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, to);
        sendToScene(core(), QEvent::GraphicsSceneMouseRelease, to);
        sendToScene(core(), QEvent::GraphicsSceneMouseMove, to + QPointF(0, 200));
    }
};

// What is wrong with the labels of the chart's objects, empty when nothing: in the objects'
// order each label their repaint shows is drawn when it lies in the pane clear of those drawn
// before it, gives way otherwise, and stands on the chart's background.
QString labelFault(kuChartCore* core)
{
    QVector<kuChartLabelItem*> labels;
    for (kuChartObject* object : core->objects())
        object->appendLabels(labels);
    const QRectF pane(double(core->plotLeft()), double(core->paneTop()), double(core->plotRight() - core->plotLeft()),
                      double(core->paneBottom() - core->paneTop()));
    QVector<QRectF> drawn;
    for (kuChartLabelItem* label : labels) {
        if (!label->isVisible())
            continue;
        const QRectF r = label->sceneBoundingRect();
        bool fits = pane.contains(r);
        for (const QRectF& d : drawn)
            fits = fits && !d.intersects(r);
        if (label->isDrawn() != fits)
            return QStringLiteral("%1 %2").arg(label->text(), fits ? "given way" : "drawn");
        if (fits) {
            drawn << r;
            if (label->backing() != core->backColor())
                return label->text() + " bare";
        }
    }
    return QString();
}

// The scene as drawn, pixel for pixel of the view's size.
QImage sceneImage(kuChartCore* core)
{
    QImage image(core->viewWidth(), core->viewHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    core->scene()->render(&painter, QRectF(image.rect()), QRectF(image.rect()));
    return image;
}

// Pixels of candle bodies under the objects' drawn labels that the labels' background hides:
// the scene with the labels' text made invisible against the scene without the labels, over
// every pixel wholly inside a body and a drawn label. `seen` counts the pixels compared.
int candlePixelsHidden(kuChartCore* core, int* seen)
{
    QVector<kuChartLabelItem*> labels;
    for (kuChartObject* object : core->objects())
        object->appendLabels(labels);
    QVector<kuChartLabelItem*> drawn;
    for (kuChartLabelItem* label : labels) {
        if (label && label->isDrawn())
            drawn << label;
    }
    QVector<QPair<QBrush, QPen>> inks;
    for (kuChartLabelItem* label : drawn) {
        inks.append({label->brush(), label->pen()});
        label->setBrush(Qt::transparent);
        label->setPen(Qt::NoPen);
    }
    const QImage backingOnly = sceneImage(core);
    for (kuChartLabelItem* label : drawn)
        label->hide();
    const QImage bare = sceneImage(core);
    for (int i = 0; i < drawn.size(); ++i) {
        drawn.at(i)->show();
        drawn.at(i)->setBrush(inks.at(i).first);
        drawn.at(i)->setPen(inks.at(i).second);
    }
    int hidden = 0;
    *seen = 0;
    for (kuChartLabelItem* label : drawn) {
        const QRectF box = label->sceneBoundingRect();
        for (QGraphicsItem* item : core->scene()->items(box)) {
            if (item->type() != kuChartGraphicsCandleItem::Type || !item->isVisible())
                continue;
            const QRectF r = item->mapRectToScene(static_cast<kuChartGraphicsCandleItem*>(item)->rect()) & box;
            for (int y = int(std::ceil(r.top())); y + 1 <= r.bottom(); ++y) {
                for (int x = int(std::ceil(r.left())); x + 1 <= r.right(); ++x) {
                    ++*seen;
                    if (backingOnly.pixel(x, y) != bare.pixel(x, y))
                        ++hidden;
                }
            }
        }
    }
    return hidden;
}

} // namespace

class tst_ChartObjectLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kuChartObjects::registerMakers(); }
    // The pointer, as the window system has it, away from the chart.
    void init() { QCursor::setPos(QPoint(5000, 5000)); }
    void cleanup() { kuChartDialogs::setExec({}); }

    void verticalLines_data()
    {
        QTest::addColumn<int>("apart"); // candle slots between the two lines (15 pixels each)
        QTest::addColumn<bool>("meet");
        QTest::newRow("60 pixels apart") << 4 << true;
        QTest::newRow("on neighbouring candles") << 1 << true;
        QTest::newRow("150 pixels apart") << 10 << false;
    }

    // Two vertical lines whose dates would meet: the first placed keeps its date, the other's
    // gives way while its line stays; moved apart both dates show, moved back the first keeps it.
    void verticalLines()
    {
        QFETCH(int, apart);
        QFETCH(bool, meet);
        Window w;
        kuChartCore* core = w.core();
        const double y = core->paneTop() + 50.0;
        auto* first = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 30), y});
        auto* second = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 30 + apart), y});
        QVERIFY(first->isPlaced() && second->isPlaced());
        QVERIFY(first->caption()->isDrawn());
        QCOMPARE(second->caption()->hasGivenWay(), meet);
        QVERIFY(second->lineItem()->isVisible());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());

        // The first line dragged far away and back onto the second's neighbour.
        w.drag({kuChartAnchor::slotCentre(core, 30), y}, {kuChartAnchor::slotCentre(core, 5), y});
        QVERIFY(first->caption()->isDrawn());
        QVERIFY(second->caption()->isDrawn());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());
        w.drag({kuChartAnchor::slotCentre(core, 5), y}, {kuChartAnchor::slotCentre(core, 31 + apart), y});
        QVERIFY(first->caption()->isDrawn());
        QVERIFY(second->caption()->hasGivenWay());
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());

        // Scrolled and zoomed: the dates still give way as they meet.
        for (int i = 0; i < 3; ++i)
            chartscene::key(core->scene(), Qt::Key_Left);
        chartscene::key(core->scene(), Qt::Key_Plus);
        QCOMPARE(labelFault(core), QString());
        QVERIFY(w.drawnAfresh());
    }

    void retracementAndLine_data()
    {
        QTest::addColumn<bool>("lineFirst");
        QTest::newRow("the line placed first") << true;
        QTest::newRow("the retracement placed first") << false;
    }

    // A retracement level at a horizontal line's price: the label of the object placed first
    // stays, the other's gives way; the prices at the plot's right stand on the background, so
    // that the last price's dashed line does not strike through them, but the newest candles
    // under them show through: a label hides no candle.
    void retracementAndLine()
    {
        QFETCH(bool, lineFirst);
        Window w;
        kuChartCore* core = w.core();
        const double price = core->candles().at(20).close;
        const double yLine = core->priceToY(price);
        const double yTop = core->priceToY(core->candles().at(2).high);
        const double x = kuChartAnchor::slotCentre(core, 25);
        kuChartObjectHLine* line = nullptr;
        kuChartObjectFibo* fibo = nullptr;
        for (bool lineNow : {lineFirst, !lineFirst}) {
            if (lineNow)
                line = w.place<kuChartObjectHLine>(otHorizontalLine, {x, yLine});
            else
                fibo = w.place<kuChartObjectFibo>(otFibo, {x, yTop}, {x, yLine});
        }
        QVERIFY(line->isPlaced() && fibo->isPlaced());
        const double lowest = std::min(fibo->priceTop(), fibo->priceBottom());
        QCOMPARE(lowest, line->price());
        kuChartLabelItem* levelPrice = fibo->levels().first().priceLabel;
        QVERIFY(levelPrice->isVisible() && line->caption()->isVisible());
        QVERIFY(levelPrice->sceneBoundingRect().intersects(line->caption()->sceneBoundingRect()));
        QCOMPARE(line->caption()->isDrawn(), lineFirst);
        QCOMPARE(levelPrice->isDrawn(), !lineFirst);
        QCOMPARE(labelFault(core), QString());

        QVERIFY(w.drawnAfresh());
        int seen = 0;
        QCOMPARE(candlePixelsHidden(core, &seen), 0);
        QVERIFY(seen > 0);

        // Dragged over other candles, and scrolled under the labels: still none hidden.
        const QPointF grip = fibo->topMarker()->sceneBoundingRect().center();
        const double topBefore = fibo->priceTop();
        w.drag(grip, grip + QPointF(0, 30));
        QVERIFY(fibo->priceTop() != topBefore);
        QCOMPARE(labelFault(core), QString());
        QCOMPARE(candlePixelsHidden(core, &seen), 0);
        chartscene::key(core->scene(), Qt::Key_Left);
        QCOMPARE(candlePixelsHidden(core, &seen), 0);
        QVERIFY(seen > 0);
        QVERIFY(w.drawnAfresh());
    }

    // A price typed in "Настройки графика" between two steps of the paper (a half step, written
    // with a comma) is put on the step, half away from zero: the line is drawn where its label
    // and the list say.
    void typedPriceOnTheStep()
    {
        Window w;
        kuChartCore* core = w.core();
        core->setPriceStep(0.01);
        auto* line = w.place<kuChartObjectHLine>(otHorizontalLine,
                                                 {kuChartAnchor::slotCentre(core, 10), core->priceToY(241)});
        QVERIFY(line->isPlaced());
        // Half a step, which in binary lies a rounding below the half: 241.015 / 0.01 = 24101.4999...
        const QString typed = QStringLiteral("241,015");
        const double expected = 241.02;
        bool edited = false;
        kuChartDialogs::setExec([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            QTableView* table = dialog ? dialog->objectTable() : nullptr;
            if (!table || table->rootIndex().data(kuChartSettingModel::NameRole).toString() != line->objectName())
                return int(QDialog::Rejected);
            QAbstractItemModel* model = table->model();
            for (int i = 0; i < model->rowCount(table->rootIndex()); ++i) {
                const QModelIndex value = model->index(i, 1, table->rootIndex());
                if (model->index(i, 0, table->rootIndex()).data(kuChartSettingModel::NameRole).toString() != "price")
                    continue;
                QAbstractItemDelegate* delegate = table->itemDelegateForColumn(1);
                std::unique_ptr<QWidget> editor(
                        delegate->createEditor(table->viewport(), QStyleOptionViewItem(), value));
                auto* edit = qobject_cast<QLineEdit*>(editor.get());
                if (!edit)
                    return int(QDialog::Rejected);
                edit->setText(typed);
                delegate->setModelData(edit, model, value);
                edited = true;
            }
            dialog->accept();
            return dialog->result();
        });
        core->editObject(line);
        QVERIFY(edited);
        QCOMPARE(line->price(), expected);
        QVERIFY(line->lineItem()->isVisible());
        const QString text = QString::number(expected, 'f', 2);
        QCOMPARE(line->caption()->text(), text);
        QCOMPARE(line->lineItem()->line().y1(), core->priceToY(expected));
        QVERIFY(line->label().endsWith(" " + text));
        for (const QJsonValue& param : line->params()) {
            if (param.toObject().value("name").toString() == "price")
                QCOMPARE(QString::number(param.toObject().value("value").toDouble(), 'f', 10),
                         QString::number(expected, 'f', 10));
        }
    }

    // "Объекты" opens the settings with the row it shows selected; "Удалить" deletes that object
    // from the list and, once saved, from the chart.
    void deleteWhatIsShown()
    {
        Window w;
        kuChartCore* core = w.core();
        const double y = core->paneTop() + 60.0;
        auto* vertical = w.place<kuChartObjectVLine>(otVerticalLine, {kuChartAnchor::slotCentre(core, 10), y});
        auto* horizontal = w.place<kuChartObjectHLine>(otHorizontalLine, {kuChartAnchor::slotCentre(core, 10), y});
        const QString names[] = {vertical->objectName(), horizontal->objectName()};
        const QPointer<kuChartObject> guards[] = {vertical, horizontal};
        QString deleted;
        QStringList left;
        kuChartDialogs::setExec([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->show();
            if (!QTest::qWaitForWindowExposed(dialog))
                return int(QDialog::Rejected);
            QListView* list = dialog->objectList();
            const QModelIndex shown = dialog->objectTable()->rootIndex();
            if (!shown.isValid() || list->selectionModel()->selectedIndexes() != QModelIndexList{shown} ||
                list->currentIndex() != shown)
                return int(QDialog::Rejected);
            deleted = shown.data(kuChartSettingModel::NameRole).toString();
            auto* remove = dialog->findChild<QPushButton*>("btnDelete");
            QTest::mouseClick(remove, Qt::LeftButton);
            for (int i = 0; i < list->model()->rowCount(); ++i)
                left << list->model()->index(i, 0).data(kuChartSettingModel::NameRole).toString();
            dialog->accept();
            return dialog->result();
        });
        std::unique_ptr<QMenu> menu(core->scene()->buildContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == "Объекты")
                action->trigger();
        }
        QVERIFY(!deleted.isEmpty());
        QCOMPARE(left.size(), 1);
        QVERIFY(!left.contains(deleted));
        core->redraw();
        QCOMPARE(core->objects().size(), 1);
        QCOMPARE(core->objects().first()->objectName(), left.first());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(bool(guards[i]), names[i] != deleted);
        QVERIFY(w.drawnAfresh());
    }
};

QTEST_MAIN(tst_ChartObjectLabels)
#include "tst_chartobjectlabels.moc"

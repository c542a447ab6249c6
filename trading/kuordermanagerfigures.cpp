#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kufunctions.h"
#include "kuordertotal.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kustopconditioncheck.h"

#include <QFocusEvent>

#include <cmath>

// ---- quantity, price and total ----

QList<kuDoubleSpinBox*> kuOrderManager::numberBoxes() const
{
    return {ui->spinBoxAmount,      ui->spinBoxLotAmount, ui->spinBoxPrice,      ui->spinBoxIfPrice_1,
            ui->spinBoxStopPrice_1, ui->spinBoxIfPrice_2, ui->spinBoxStopPrice_2};
}

bool kuOrderManager::takeEntries(std::initializer_list<kuDoubleSpinBox*> boxes)
{
    bool refused = false;
    for (kuDoubleSpinBox* box : boxes) {
        box->commitEntry();
        refused |= box->entryRefused();
    }
    if (!refused)
        return true;
    for (kuDoubleSpinBox* box : numberBoxes())
        box->clearEntryRefused();
    showError(tr("Введенное значение не принято: в поле осталось прежнее. Проверьте поручение и отправьте его "
                 "еще раз."),
              this);
    return false;
}

double kuOrderManager::amount() const
{
    return ui->spinBoxAmount->value();
}

double kuOrderManager::lotAmount() const
{
    return ui->spinBoxLotAmount->value();
}

double kuOrderManager::price() const
{
    return ui->spinBoxPrice->value();
}

void kuOrderManager::setAmount(double amount)
{
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (!paper)
        return;
    const qint64 lot = paper->lot();
    const qint64 whole = qint64(std::trunc(std::max(amount, 0.0)));
    {
        const QSignalBlocker a(ui->spinBoxAmount);
        const QSignalBlocker b(ui->spinBoxLotAmount);
        ui->spinBoxAmount->setValue(double(whole - whole % lot));
        ui->spinBoxLotAmount->setValue(double(whole / lot));
    }
    setTotalSum();
}

void kuOrderManager::amountTyped(double amount)
{
    // The quantity goes out as typed or is refused: cut to whole lots it would be another order.
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (!paper)
        return;
    {
        const QSignalBlocker blocker(ui->spinBoxLotAmount);
        ui->spinBoxLotAmount->setValue(std::trunc(std::max(amount, 0.0) / double(paper->lot())));
    }
    setTotalSum();
}

void kuOrderManager::setLotAmount(double amount)
{
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (!paper)
        return;
    const double lots = std::max(amount, 0.0);
    {
        const QSignalBlocker a(ui->spinBoxAmount);
        const QSignalBlocker b(ui->spinBoxLotAmount);
        ui->spinBoxLotAmount->setValue(lots);
        ui->spinBoxAmount->setValue(lots * paper->lot());
    }
    setTotalSum();
}

bool kuOrderManager::priceOnStep(double price) const
{
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    return kuStopConditionCheck::onStep(price, paper ? paper->priceStep() : 1.0);
}

void kuOrderManager::setPrice(double price)
{
    if (!currentPaper())
        return;
    price = std::fabs(price);
    if (priceOnStep(price))
        ui->spinBoxPrice->setValue(price);
}

void kuOrderManager::setTotalSum()
{
    m_total->show(currentPaper().data(), price(), amount());
}

// ---- figures typed ahead ----

// A spin box selects its text only when the focus comes by Tab. On a loaded machine the Tab may be
// handled while a late completer popup holds the activation, or the popup takes the focus and the
// dialog gives it back: the field gets the focus by another reason and the figures typed are put
// beside the old ones.
bool kuOrderManager::focusNextPrevChild(bool next)
{
    const bool moved = QDialog::focusNextPrevChild(next);
    m_tabbedFigure = qobject_cast<kuDoubleSpinBox*>(focusWidget());
    if (m_tabbedFigure && !numberBoxes().contains(m_tabbedFigure))
        m_tabbedFigure = nullptr;
    // The window may not have the activation now: the focus-in that selects would not come.
    if (m_tabbedFigure)
        m_tabbedFigure->selectAll();
    return moved;
}

void kuOrderManager::figureFocus(QObject* watched, const QEvent* event)
{
    if (!m_tabbedFigure || watched != m_tabbedFigure.data())
        return;
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    // Only the focus handed back by code or the window system; the trader's own moves start afresh.
    const bool givenBack =
            reason == Qt::OtherFocusReason || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (!givenBack)
        m_tabbedFigure = nullptr;
    else if (event->type() == QEvent::FocusIn)
        m_tabbedFigure->selectAll();
}

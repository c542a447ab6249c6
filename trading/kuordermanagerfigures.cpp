#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kufunctions.h"
#include "kuordertotal.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kustopconditioncheck.h"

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

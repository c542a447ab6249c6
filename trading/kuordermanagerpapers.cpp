#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kuaccount.h"
#include "kuclient.h"
#include "kufunctions.h"
#include "kuinstrumentsproxymodel.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kupaperlistform.h"
#include "kupaperlistitem.h"
#include "kupaperlistmodel.h"
#include "kutickeraccounts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QTimer>

namespace {
constexpr int paperIDRole = kuPaperListModel::PaperIDRole;
} // namespace

// ---- accounts and instruments ----

void kuOrderManager::fillAccounts()
{
    const QStringList accounts = kuAccount::instance()->accounts();
    QStringList shown;
    for (int i = 0; i < ui->comboBoxAccount->count(); ++i)
        shown << ui->comboBoxAccount->itemText(i);
    if (shown == accounts)
        return;
    const QSignalBlocker blocker(ui->comboBoxAccount);
    ui->comboBoxAccount->clear();
    ui->comboBoxAccount->addItems(accounts);
}

void kuOrderManager::fillInstruments()
{
    // Options too: the chooser offers them to an account that trades them, and they must be found here.
    m_paperModel->setItems(makeItems() + makeOptionItems());
    if (m_filter)
        m_filter->sort(tickerColumn, Qt::AscendingOrder);
    m_papersFilledAt = kuPaperList::instance()->changeCount();
}

void kuOrderManager::selectCurrentAccount()
{
    const QSignalBlocker blocker(ui->comboBoxAccount);
    const QString current = kuAccount::instance()->currentAccount();
    ui->comboBoxAccount->setCurrentIndex(
            ui->comboBoxAccount->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
    applyExchanges(current);
}

void kuOrderManager::applyExchanges(const QString& account)
{
    m_filter->setFilter(kuAccount::instance()->accountData(account));
}

void kuOrderManager::slot_accountComboBoxIndexChanged(QString account)
{
    resetForm();
    setAccount(account);
}

bool kuOrderManager::setAccount(const QString& account)
{
    QComboBox* combo = ui->comboBoxAccount;
    const int index = combo->findText(account, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_accountGiven = true;
    {
        const QSignalBlocker blocker(combo);
        // Another account left selected would receive the order.
        combo->setCurrentIndex(index);
    }
    applyExchanges(account);
    return index >= 0;
}

void kuOrderManager::slot_instrumentIndexChanged(QModelIndex modelIndex)
{
    ui->paperLineEdit->setToolTip(modelIndex.data(Qt::ToolTipRole).toString());
    const int previous = m_paperID;
    m_paperID = modelIndex.data(paperIDRole).toInt();
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (!paper)
        return;
    const double step = paper->priceStep();
    const int decimals = paper->decimals();
    for (kuDoubleSpinBox* box : {ui->spinBoxPrice, ui->spinBoxIfPrice_1, ui->spinBoxStopPrice_1, ui->spinBoxIfPrice_2,
                                 ui->spinBoxStopPrice_2}) {
        // A price or trigger typed for another paper would go out for this one.
        if (m_paperID != previous) {
            box->setValue(0);
            box->clearEntryRefused();
        }
        box->setDecimals(decimals);
        box->setSingleStep(step);
    }
    ui->chkBoxExec->setVisible(paper->isCurrencyContract());
    ui->spinBoxAmount->setSingleStep(paper->lot());
    setLotAmount(1);
}

void kuOrderManager::selectRow(int row)
{
    const QModelIndex index = m_filter->index(row, tickerColumn);
    ui->paperLineEdit->setText(index.data(Qt::DisplayRole).toString());
    ui->paperLineEdit->setToolTip(index.data(Qt::ToolTipRole).toString());
    slot_instrumentIndexChanged(index);
}

void kuOrderManager::setInstrument(int paperID)
{
    auto find = [this, paperID] {
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            if (m_filter->index(row, tickerColumn).data(paperIDRole).toInt() == paperID && paperID != 0) {
                selectRow(row);
                return true;
            }
        }
        return false;
    };
    if (find())
        return;
    m_paperID = 0;
    // A caller that named no account means the one that trades the paper, not the default one.
    const QSharedPointer<kuPaperInfo> paper = paperID == 0 ? nullptr : kuPaperList::instance()->paper(paperID);
    if (m_accountGiven || !paper)
        return;
    QComboBox* combo = ui->comboBoxAccount;
    const int shown = combo->currentIndex();
    auto showAccount = [this, combo](int index) {
        {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(index);
        }
        applyExchanges(combo->currentText());
    };
    for (int i = 0; i < combo->count(); ++i) {
        if (i == shown || !kuAccount::instance()->accountData(combo->itemText(i)).contains(paper->exchangeID()))
            continue;
        showAccount(i);
        if (find())
            return;
    }
    if (combo->currentIndex() != shown)
        showAccount(shown);
    m_paperID = 0;
}

void kuOrderManager::slot_checkInstrument()
{
    const QString text = ui->paperLineEdit->text();
    if (text.isEmpty())
        return;
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        const QModelIndex index = m_filter->index(row, tickerColumn);
        if (index.data(Qt::DisplayRole).toString().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        // Leaving the field on the instrument chosen is no new choice: its quantity and price stay.
        if (m_paperID != 0 && index.data(paperIDRole).toInt() == m_paperID)
            ui->paperLineEdit->setText(index.data(Qt::DisplayRole).toString());
        else
            selectRow(row);
        return;
    }
    m_paperID = 0;
    ui->paperLineEdit->clear();
    // Emptied first: the box takes the focus, and the field reports its end of editing again. A dialog
    // closing or left for another window (it lost the focus that way) says nothing.
    if (isVisible() && !isActiveWindow())
        return;
    const QString otherAccount = kuTickerAccounts::message(*m_paperModel, tickerColumn, paperIDRole, text,
                                                           ui->comboBoxAccount->currentText());
    if (!otherAccount.isEmpty())
        showError(otherAccount, this);
}

void kuOrderManager::slot_chooseInstrument()
{
    const QPointer<kuClient> client = kuClient::instance();
    if (!client)
        return;
    const QPointer<kuPaperListForm> chooser = client->paperListForm();
    if (!chooser)
        return;
    chooser->setFilterExchange(kuAccount::instance()->accountData(ui->comboBoxAccount->currentText()));
    if (chooser->exec() != QDialog::Accepted || !chooser)
        return;
    // Nothing chosen keeps the instrument already entered.
    if (const int chosen = chooser->currentPaperID())
        setInstrument(chosen);
}

QSharedPointer<kuPaperInfo> kuOrderManager::currentPaper() const
{
    return m_paperID == 0 ? QSharedPointer<kuPaperInfo>() : kuPaperList::instance()->paper(m_paperID);
}

// ---- keys typed ahead in the instrument field ----

// The completer's popup takes the keys while it is open, and on a loaded machine it opens late, when
// the trader has typed on: a Tab it took, or figures typed for the next fields, would put every figure
// that follows into the field before its own. So the keys that leave the field are handled here, and
// a popup that opened after the field was left gives its keys to the field that had the focus.
bool kuOrderManager::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* line = ui->paperLineEdit;
    QAbstractItemView* popup = m_completer->popup();
    if (watched != line && watched != popup) {
        figureFocus(watched, event);
        return QDialog::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (watched == popup && type == QEvent::Show) {
        // The dialog's own focus: the window system may have given the activation to the popup.
        m_lateKeysTarget = focusWidget() != line ? focusWidget() : nullptr;
        if (m_lateKeysTarget)
            QTimer::singleShot(0, this, [this] {
                if (m_lateKeysTarget)
                    closeLatePopup();
            });
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // A popup gone may still get keys (the window system's grab ends late): they belong to the focus.
    if (watched == popup && (m_lateKeysTarget || !popup->isVisible() || focusWidget() != line)) {
        QWidget* target = m_lateKeysTarget ? closeLatePopup() : focusWidget();
        popup->hide();
        QCoreApplication::sendEvent(target ? target : this, event);
        return true;
    }
    return type == QEvent::KeyPress && leaveInstrument(static_cast<QKeyEvent*>(event));
}

QWidget* kuOrderManager::closeLatePopup()
{
    const QPointer<QWidget> target = m_lateKeysTarget;
    m_lateKeysTarget = nullptr;
    // Hidden, the popup hands the focus back to the ticker field, where the keys typed on would go.
    m_completer->popup()->hide();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    return target;
}

bool kuOrderManager::leaveInstrument(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool back =
            key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    const bool tab = back || key->key() == Qt::Key_Tab;
    if (!tab && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    m_completer->popup()->hide();
    // The instrument as typed: its ticker, whatever the popup showed or had yet to show.
    slot_checkInstrument();
    // Return moves on only from an instrument taken: else the trader types the ticker again.
    if (tab || m_paperID != 0)
        focusNextPrevChild(!back);
    return true;
}

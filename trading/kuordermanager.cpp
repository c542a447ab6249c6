#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuaccount.h"
#include "kubuttonreturnkey.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kufunctions.h"
#include "kuinstrumentsproxymodel.h"
#include "kuobjectheaderitem.h"
#include "kuorderchangelock.h"
#include "kuorderchangenote.h"
#include "kuorderoutcometext.h"
#include "kuordersinflight.h"
#include "kuordertotal.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"
#include "kupaperlistform.h"
#include "kupaperlistitem.h"
#include "kupaperlistmodel.h"
#include "kurecordkeys.h"
#include "kustopconditioncheck.h"
#include "kustopconditionfields.h"
#include "kutickeraccounts.h"

#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QPainter>
#include <QSet>
#include <QShowEvent>
#include <QSignalMapper>
#include <QStyle>
#include <QTextDocument>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {
constexpr int paperIDRole = kuPaperListModel::PaperIDRole;
constexpr int tickerColumn = 2;

// The dialog's height for its width. The change note sits in the group box, whose layout tells the
// dialog's of a note hidden or wrapped anew only through a posted event: measured before that, the
// dialog keeps the last note's height, and its minimum, as an empty band.
int fittedHeight(QDialog* dialog, QWidget* groupBox)
{
    groupBox->layout()->activate();
    dialog->layout()->activate();
    return dialog->layout()->totalHeightForWidth(dialog->width());
}

void setStyleClass(QWidget* widget, const char* styleClass)
{
    widget->setProperty("class", QString::fromLatin1(styleClass));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
} // namespace

kuOrderManager::kuOrderManager(QWidget* parent) : QDialog(parent), ui(new Ui_kuOrderManager)
{
    ui->setupUi(this);
    m_changeLock = std::make_unique<kuOrderChangeLock>(
            QList<kuOrderChangeLock::Button>{{ui->btnBuyLimit, 1, kuOrderChange::LimitKind},
                                             {ui->btnBuyMkt, 1, kuOrderChange::MarketKind},
                                             {ui->btnSellLimit, -1, kuOrderChange::LimitKind},
                                             {ui->btnSellMkt, -1, kuOrderChange::MarketKind},
                                             {ui->btnBuyStop, 1, kuOrderChange::StopKind},
                                             {ui->btnSellStop, -1, kuOrderChange::StopKind}},
            ui->comboBoxAccount, ui->chooseButton, ui->paperLineEdit, ui->tabOrders);
    setObjectName(QStringLiteral("kuOrderManager"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->chkBoxExec->hide();
    m_total = std::make_unique<kuOrderTotal>(ui->spinBoxTotalSum);

    setButtonFace(ui->btnBuyMkt, tr("КУПИТЬ"), tr("РЫН."));
    setButtonFace(ui->btnBuyLimit, tr("КУПИТЬ"), tr("ЛИМИТ."));
    setButtonFace(ui->btnSellMkt, tr("ПРОДАТЬ"), tr("РЫН."));
    setButtonFace(ui->btnSellLimit, tr("ПРОДАТЬ"), tr("ЛИМИТ."));
    for (QPushButton* button : {ui->btnBuyMkt, ui->btnBuyLimit})
        setStyleClass(button, "btnBuy");
    for (QPushButton* button : {ui->btnSellMkt, ui->btnSellLimit})
        setStyleClass(button, "btnSell");

    m_lotMapper = new QSignalMapper(this);
    const QList<QPair<QToolButton*, int>> lots{{ui->toolBtn_1, 1},     {ui->toolBtn_5, 5},     {ui->toolBtn_10, 10},
                                               {ui->toolBtn_50, 50},   {ui->toolBtn_100, 100}, {ui->toolBtn_500, 500},
                                               {ui->toolBtnDefault, 1}};
    for (const auto& lot : lots) {
        setStyleClass(lot.first, "lotButton");
        connect(lot.first, &QToolButton::clicked, m_lotMapper, qOverload<>(&QSignalMapper::map));
        m_lotMapper->setMapping(lot.first, lot.second);
    }
    connect(m_lotMapper, &QSignalMapper::mappedInt, this, [this](int lots) { setLotAmount(lots); });
    auto* returnKey = new kuButtonReturnKey(this);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 ui->btnBuyLimit, ui->btnBuyMkt, ui->btnSellLimit, ui->btnSellMkt, ui->btnBuyStop, ui->btnSellStop,
                 ui->toolBtn_1, ui->toolBtn_5, ui->toolBtn_10, ui->toolBtn_50, ui->toolBtn_100, ui->toolBtn_500,
                 ui->toolBtnDefault})
        returnKey->watch(button);

    m_formHeight = height();
    m_changeNote = new kuOrderChangeNote(this);
    ui->gridLayout->addWidget(m_changeNote, 6, 0, 1, 4);
    // Fills that come while the window is open may wrap the note over another line.
    connect(m_changeNote, &kuOrderChangeNote::on_textChanged, this, [this] {
        if (isVisible())
            resize(width(), std::max(m_formHeight, fittedHeight(this, ui->groupBox)));
    });
    fillAccounts();

    m_paperModel = new kuPaperListModel(this);
    m_paperModel->setColumns(
            {kuObjectHeaderItem::createHidden(QStringLiteral("Column #1")), kuObjectHeaderItem::create(tr("Площадка")),
             kuObjectHeaderItem::create(tr("Тикер")),
             kuObjectHeaderItem::create(tr("Крат. \n наименование"), tr("Краткое наименование инструмента")),
             kuObjectHeaderItem::create(tr("Эмитент")), kuObjectHeaderItem::create(tr("Тип"))});
    fillInstruments();
    m_filter = new kuInstrumentsProxyModel(this);
    m_filter->setSourceModel(m_paperModel);
    m_filter->setDynamicSortFilter(false);
    m_filter->sort(tickerColumn, Qt::AscendingOrder);
    m_completer = new QCompleter(m_filter, this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionColumn(tickerColumn);
    m_completer->setCompletionRole(Qt::DisplayRole);
    m_completer->setMaxVisibleItems(20);
    ui->paperLineEdit->setCompleter(m_completer);

    connect(ui->chooseButton, &QToolButton::clicked, this, &kuOrderManager::slot_chooseInstrument);
    connect(ui->paperLineEdit, &QLineEdit::editingFinished, this, &kuOrderManager::slot_checkInstrument);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &kuOrderManager::slot_instrumentIndexChanged);
    connect(ui->comboBoxAccount, &QComboBox::currentTextChanged, this,
            &kuOrderManager::slot_accountComboBoxIndexChanged);
    selectCurrentAccount();

    connect(ui->spinBoxAmount, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &kuOrderManager::amountTyped);
    connect(ui->spinBoxLotAmount, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &kuOrderManager::setLotAmount);
    connect(ui->spinBoxPrice, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &kuOrderManager::setTotalSum);
    connect(ui->btnBuyMkt, &QPushButton::clicked, this, [this] { createOrder(1, 1); });
    connect(ui->btnBuyLimit, &QPushButton::clicked, this, [this] { createOrder(1, 0); });
    connect(ui->btnSellMkt, &QPushButton::clicked, this, [this] { createOrder(-1, 1); });
    connect(ui->btnSellLimit, &QPushButton::clicked, this, [this] { createOrder(-1, 0); });

    setButtonFace(ui->btnBuyStop, tr("КУПИТЬ"), QString());
    setButtonFace(ui->btnSellStop, tr("ПРОДАТЬ"), QString());
    setStyleClass(ui->btnBuyStop, "btnBuy");
    setStyleClass(ui->btnSellStop, "btnSell");
    connect(ui->btnBuyStop, &QPushButton::clicked, this, [this] { createStopOrder(1); });
    connect(ui->btnSellStop, &QPushButton::clicked, this, [this] { createStopOrder(-1); });
    m_stopFields = new kuStopConditionFields({ui->checkBoxFirstCondition, ui->spinBoxIfPrice_1, ui->spinBoxStopPrice_1,
                                              ui->rbStopMktPrice_1, ui->rbStopPrice_1},
                                             {ui->checkBoxSecondCondition, ui->spinBoxIfPrice_2, ui->spinBoxStopPrice_2,
                                              ui->rbStopMktPrice_2, ui->rbStopPrice_2},
                                             this);
    connect(ui->tabOrders, &QTabWidget::currentChanged, this, [this](int index) {
        for (QWidget* widget : {static_cast<QWidget*>(ui->spinBoxPrice), static_cast<QWidget*>(ui->rbGTC),
                                static_cast<QWidget*>(ui->rbDay)})
            widget->setEnabled(index == 0);
    });

    if (const QPointer<kuConnectionManager> manager = kuConnectionManager::instance())
        connect(manager, &kuConnectionManager::on_connStatusChange, this, [this](bool up) { m_connectionUp = up; });
    watchOutcomes();
}

kuOrderManager::~kuOrderManager() = default;

void kuOrderManager::registerWithClient()
{
    kuClient::setOrderManagerCreator(
            [] {
                auto* dialog = new kuOrderManager;
                return std::make_pair(dialog, static_cast<QDialog*>(dialog));
            },
            [](kuOrderManager* dialog) { dialog->resetForm(); });
}

QAbstractItemModel* kuOrderManager::instruments() const
{
    return m_filter;
}

void kuOrderManager::setButtonFace(QAbstractButton* button, const QString& title, const QString& subtitle)
{
    if (!button)
        return;
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setHtml(QStringLiteral("<h2>%1 <sub>%2</sub></h2>").arg(title.toHtmlEscaped(), subtitle.toHtmlEscaped()));
    const QSize size = document.size().toSize().expandedTo(QSize(1, 1));
    QPixmap face(size);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        document.drawContents(&painter);
    }
    button->setIcon(QIcon(face));
    button->setIconSize(face.size());
    button->style()->unpolish(button);
    button->style()->polish(button);
}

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

void kuOrderManager::watchOutcomes()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    const QPointer<kuAbstractDataConverter> converter = manager ? manager->dataConverter() : nullptr;
    if (converter == m_outcomeSource)
        return;
    if (m_outcomeSource)
        disconnect(m_outcomeSource, nullptr, this, nullptr);
    m_outcomeSource = converter;
    if (!converter)
        return;
    connect(converter, &kuAbstractDataConverter::on_orderOutcome, this, &kuOrderManager::showOutcome);
}

void kuOrderManager::resetForm()
{
    ui->chkBoxExec->hide();
    watchOutcomes();
    // First, so that the widgets a change locked are free again before they are reset.
    setOrderID(0, 0, false);
    setOrderSession(kuOrderSession(), 0);
    fillAccounts();
    selectCurrentAccount();
    // Rows made before the registry replaced records would be blank.
    if (m_papersFilledAt != kuPaperList::instance()->changeCount())
        fillInstruments();
    m_accountGiven = false;
    ui->paperLineEdit->clear();
    ui->paperLineEdit->setToolTip(QString());
    m_paperID = 0;
    // Nothing of the last entry stays: its lots, steps and decimals belonged to its instrument.
    for (kuDoubleSpinBox* box : {ui->spinBoxPrice, ui->spinBoxIfPrice_1, ui->spinBoxStopPrice_1, ui->spinBoxIfPrice_2,
                                 ui->spinBoxStopPrice_2}) {
        box->setDecimals(2);
        box->setSingleStep(1);
    }
    ui->spinBoxAmount->setSingleStep(1);
    {
        const QSignalBlocker blocker(ui->spinBoxLotAmount);
        ui->spinBoxLotAmount->setValue(1);
    }
    ui->spinBoxAmount->setValue(1);
    ui->spinBoxPrice->setValue(0);
    setTotalSum();
    ui->rbDay->setChecked(true);
    ui->chkBoxExec->setChecked(false);
    ui->tabOrders->setCurrentIndex(0);
    m_stopFields->reset();
    for (kuDoubleSpinBox* box : numberBoxes())
        box->clearEntryRefused();
}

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

// ---- quantity, price and total ----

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

// ---- orders ----

bool kuOrderManager::validateOrderInput(int isMarket)
{
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    QString refusal;
    const double quantity = amount();
    if (ui->comboBoxAccount->currentText().isEmpty())
        refusal = tr("Вы не указали счет!");
    else if (!paper)
        refusal = tr("Вы не указали код ценной бумаги!");
    else if (quantity <= 0 || quantity > double(INT_MAX)) // the request carries a 32-bit quantity
        refusal = tr("Вы указали неправильное количество ценных бумаг!");
    else if (qint64(std::trunc(quantity)) % paper->lot() != 0)
        refusal = tr("Количество бумаг не кратно биржевому лоту!");
    else if (isMarket == 0 && price() <= 0)
        refusal = tr("Вы указали неправильную цену одной бумаги!");
    else if (isMarket == 0 && !priceOnStep(price()))
        refusal = tr("Вы указали неправильный шаг цены!");
    if (refusal.isEmpty())
        return true;
    showError(refusal, this);
    return false;
}

QPointer<kuAbstractConn> kuOrderManager::orderConnection(bool stop)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    QPointer<kuAbstractConn> connection = manager ? manager->connection() : nullptr;
    // The inert fallback has no session either: it would only log the order.
    if (!connection || connection->sessionId().isEmpty() || !m_connectionUp) {
        showError(stop ? tr("Нет связи с сервером: стоп-поручение не отправлено. Проверьте подключение и повторите.")
                       : tr("Нет связи с сервером: поручение не отправлено. Проверьте подключение и повторите."),
                  this);
        return nullptr;
    }
    watchOutcomes();
    return connection;
}

// What an order and a stop order both carry.
QJsonObject kuOrderManager::orderHead(int buySell) const
{
    QJsonObject order;
    order.insert(QStringLiteral("paperID"), m_paperID);
    order.insert(QStringLiteral("orderID"), kuKeys::wholeValue(m_change.orderID()));
    order.insert(QStringLiteral("partID"), ui->comboBoxAccount->currentText());
    order.insert(QStringLiteral("action"), buySell);
    order.insert(QStringLiteral("amount"), amount());
    return order;
}

void kuOrderManager::setOrderSession(const kuOrderSession& session, qint64 orderID, bool stop)
{
    m_orderSession = session;
    m_sessionOrderID = orderID;
    m_sessionOrderStop = stop;
}

bool kuOrderManager::orderSessionLasts()
{
    if (m_orderSession.isCurrent())
        return true;
    showError((m_sessionOrderStop
                       ? tr("Стоп-поручение № %1 прочитано до нового входа в систему: теперь под этим номером может "
                            "быть другое поручение. Ничего не отправлено. Выберите стоп-поручение заново в окне "
                            "поручений.")
                       : tr("Поручение № %1 прочитано до нового входа в систему: теперь под этим номером может быть "
                            "другое поручение. Ничего не отправлено. Выберите поручение заново в окне поручений."))
                      .arg(m_sessionOrderID));
    return false;
}

void kuOrderManager::createOrder(int buySell, int isMarket)
{
    // A window of an order read before a new login has nothing it may send: it closes.
    if (!orderSessionLasts()) {
        reject();
        return;
    }
    if (const QString refusal =
                m_change.refusal(buySell, isMarket != 0 ? kuOrderChange::MarketKind : kuOrderChange::LimitKind);
        !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }
    if (!takeEntries({ui->spinBoxAmount, ui->spinBoxLotAmount, ui->spinBoxPrice}) || !validateOrderInput(isMarket))
        return;
    if (!m_total->shown()) {
        showError(tr("Сумма сделки больше %1: такое количество не принимается. Уменьшите количество.")
                          .arg(m_total->largest()),
                  this);
        return;
    }
    if (isMarket != 0 && !currentPaper()->isMarketAllowed()) {
        showError(tr("Запрещены рыночные поручения по малоликвидным бумагам!"), this);
        return;
    }
    QJsonObject order = orderHead(buySell);
    order.insert(QStringLiteral("price"), price());
    order.insert(QStringLiteral("isMarket"), isMarket);
    order.insert(QStringLiteral("ordTime"), ui->rbDay->isChecked() ? 1 : 2);
    order.insert(QStringLiteral("execFlag"), ui->chkBoxExec->isChecked() ? 1 : 0);

    const QPointer<kuAbstractConn> connection = orderConnection();
    if (!connection)
        return; // kept open with its values
    send(connection, m_change.orderID() == 0 ? kuOrdersInFlight::NewOrder : kuOrdersInFlight::ChangeOrder, order);
    accept();
}

void kuOrderManager::createStopOrder(int buySell)
{
    if (!orderSessionLasts()) {
        reject();
        return;
    }
    if (const QString refusal = m_change.refusal(buySell, kuOrderChange::StopKind); !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }
    if (!takeEntries({ui->spinBoxAmount, ui->spinBoxLotAmount, ui->spinBoxIfPrice_1, ui->spinBoxStopPrice_1,
                      ui->spinBoxIfPrice_2, ui->spinBoxStopPrice_2}) ||
        !validateOrderInput(1))
        return;
    const kuStopConditionCheck::Condition c1 = m_stopFields->entered(1);
    const kuStopConditionCheck::Condition c2 = m_stopFields->entered(2);
    const QSharedPointer<kuPaperInfo> paper = currentPaper();
    if (const QString refusal =
                kuStopConditionCheck(buySell, paper->priceStep(), paper->isMarketAllowed()).refusal(c1, c2);
        !refusal.isEmpty()) {
        showError(refusal, this);
        return;
    }

    QJsonObject order = orderHead(buySell);
    order.insert(QStringLiteral("fcond"), c1.used ? 1 : 0);
    order.insert(QStringLiteral("ifPrice1"), c1.ifPrice);
    order.insert(QStringLiteral("stopPrice1"), c1.stopPrice);
    order.insert(QStringLiteral("isMarket1"), c1.market ? 1 : 0);
    order.insert(QStringLiteral("scond"), c2.used ? 1 : 0);
    order.insert(QStringLiteral("ifPrice2"), c2.ifPrice);
    order.insert(QStringLiteral("stopPrice2"), c2.stopPrice);
    order.insert(QStringLiteral("isMarket2"), c2.market ? 1 : 0);
    order.insert(QStringLiteral("execFlag"), ui->chkBoxExec->isChecked() ? 1 : 0);

    const QPointer<kuAbstractConn> connection = orderConnection(true);
    if (!connection)
        return;
    send(connection, m_change.orderID() == 0 ? kuOrdersInFlight::NewStopOrder : kuOrdersInFlight::ChangeStopOrder,
         order);
    accept();
}

void kuOrderManager::send(kuAbstractConn* connection, int request, const QJsonObject& order)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    if (!manager || !connection)
        return;
    watchOutcomes();
    // Followed until its answer comes: a connection given up first has it told as unanswered.
    manager->ordersInFlight()->send(connection, kuOrdersInFlight::Request(request), order);
}

void kuOrderManager::cancelOrder(QJsonObject orderObject)
{
    if (!orderSessionLasts())
        return;
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    send(manager ? manager->connection() : nullptr, kuOrdersInFlight::CancelOrder, orderObject);
}

void kuOrderManager::cancelStopOrder(QJsonObject stopOrderObject)
{
    if (!orderSessionLasts())
        return;
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    send(manager ? manager->connection() : nullptr, kuOrdersInFlight::CancelStopOrder, stopOrderObject);
}

void kuOrderManager::showOutcome(const QJsonObject& order, int outcome, const QString& text)
{
    if (outcome == kuAbstractDataConverter::ooConfirmed)
        return; // the converter's confirmation goes to the message bar
    showError(kuOrderOutcomeText::text(order, outcome == kuAbstractDataConverter::ooRefused, text), this);
}

// ---- tabs and stop conditions ----

void kuOrderManager::setOrderID(qint64 orderID, int act, bool isMarket, bool partlyFilled)
{
    m_change = kuOrderChange(orderID, act, isMarket, partlyFilled);
    // The note tells the filled part against the quantity the change opened with.
    m_changeNote->setOrder(ui->comboBoxAccount->currentText(), qint64(amount()));
    showTitle();
    m_changeLock->lock(m_change);
}

void kuOrderManager::showTitle()
{
    // A change replaces an order on the server: the window says which one.
    const qint64 orderID = m_change.orderID();
    setWindowTitle(orderID == 0                                  ? tr("Ввод поручения")
                   : m_change.kind() == kuOrderChange::StopKind ? tr("Изменение стоп-поручения № %1").arg(orderID)
                                                                : tr("Изменение поручения № %1").arg(orderID));
    m_changeNote->showFor(orderID, m_change.kind() == kuOrderChange::StopKind, m_change.partlyFilled());
}

void kuOrderManager::setCurrentTab(int index)
{
    if (index < 0 || index >= ui->tabOrders->count())
        index = 0;
    // A change stays on its own tab.
    if (ui->tabOrders->isTabEnabled(index))
        ui->tabOrders->setCurrentIndex(index);
}

void kuOrderManager::setMonthTerm(bool month)
{
    (month ? ui->rbGTC : ui->rbDay)->setChecked(true);
}

void kuOrderManager::setFirstCondition(const QJsonObject& order)
{
    m_stopFields->setFirst(order);
}

void kuOrderManager::setSecondCondition(const QJsonObject& order)
{
    m_stopFields->setSecond(order);
}

void kuOrderManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The note of a change wraps over lines the form's height has no room for.
    resize(width(), std::max(m_formHeight, fittedHeight(this, ui->groupBox)));
    // Where the trader goes on typing: the paper while there is none, else its quantity.
    if (m_paperID == 0 && !ui->paperLineEdit->isReadOnly()) {
        ui->paperLineEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    ui->spinBoxAmount->setFocus(Qt::OtherFocusReason);
    ui->spinBoxAmount->selectAll();
}

void kuOrderManager::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_changeLock->unlock();
        ui->retranslateUi(this);
        showTitle();
        m_changeLock->lock(m_change);
    }
    QDialog::changeEvent(event);
}

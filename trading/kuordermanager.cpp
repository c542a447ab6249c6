#include "kuordermanager.h"

#include "ui_kuordermanager.h"

#include "kuabstractdataconverter.h"
#include "kuaccount.h"
#include "kubuttonreturnkey.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kuinstrumentsproxymodel.h"
#include "kuobjectheaderitem.h"
#include "kuorderchangelock.h"
#include "kuorderchangenote.h"
#include "kuordertotal.h"
#include "kupaperlist.h"
#include "kupaperlistmodel.h"
#include "kustopconditionfields.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QPainter>
#include <QShowEvent>
#include <QSignalMapper>
#include <QStyle>
#include <QTextDocument>

namespace {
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
    // After the completer's own filters, so that this dialog's run first.
    ui->paperLineEdit->installEventFilter(this);
    m_completer->popup()->installEventFilter(this);
    for (kuDoubleSpinBox* box : numberBoxes()) {
        box->installEventFilter(this);
        // Typed into, the field keeps its figures whatever takes and gives back the focus.
        connect(box->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this, box] {
            if (m_tabbedFigure == box)
                m_tabbedFigure = nullptr;
        });
    }
    // The window system may give the activation to the popup after it has gone, and the popup would hand
    // the focus on to the ticker field: the keys typed on for the next fields would go there.
    m_completer->popup()->setFocusProxy(nullptr);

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

kuOrderManager::~kuOrderManager()
{
    // The widgets outlive this part of the dialog: the ticker field, losing the focus as the window
    // goes, would check its text against members already gone.
    disconnect(ui->paperLineEdit, nullptr, this, nullptr);
}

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

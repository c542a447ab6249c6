/*
 * A window listing the trades and money operations of the user's accounts, shown through a proxy
 * over kuTradesModel with an account box and a search line. On creation it asks for a snapshot,
 * whose rows are parsed into kuTradesItem objects and shown. Only then are updates connected; they
 * are parsed the same way and applied with the update role. Settings are saved with the labels'
 * texts, and a language change retranslates the form.
 */
#include "kutrades.h"

#include "ui_kutrades.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuclient.h"
#include "kuobjectheaderitem.h"
#include "kurecordkeys.h"
#include "kutradesitem.h"
#include "kutradesmodel.h"
#include "kutradesproxymodel.h"
#include "kutradesview.h"

namespace {
namespace tk = kuKeys::trade;
} // namespace

kuTrades::kuTrades(QWidget* parent)
    : kuAccountWindowBase(parent), ui(new Ui_kuTrades), m_proxy(new kuTradesProxyModel(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuTrades"));
    init();
}

kuTrades::~kuTrades()
{
    delete ui;
}

void kuTrades::registerWithClient()
{
    // The maker ignores its int argument, and each call builds a new window under the given
    // parent.
    kuClient::setWindowMaker(wtTrades, [](QWidget* parent, int) -> kuWindowBase* { return new kuTrades(parent); });
}

void kuTrades::init()
{
    m_view = ui->viewTrades;

    const QList<QSharedPointer<kuObjectHeaderItem>> columns{
            kuObjectHeaderItem::create(tr("Дата и время"), tr("Дата и время сделки"), true),
            kuObjectHeaderItem::create(tr("Инструмент"), tr("Тикер инструмента"), true),
            kuObjectHeaderItem::create(tr("Крат. \n наименование"), tr("Краткое наименование инструмента"), false),
            kuObjectHeaderItem::create(tr("Направление"), tr("(Покупка/Продажа)"), true),
            kuObjectHeaderItem::create(tr("Кол-во (шт.)"), tr("Количество (шт.)"), true),
            kuObjectHeaderItem::create(tr("Цена"), tr("Цена сделки"), true),
            kuObjectHeaderItem::create(tr("Сумма"), tr("Сумма сделки"), true),
            kuObjectHeaderItem::create(tr("Комиссии"), tr("Комиссии биржи/брокера"), true),
            kuObjectHeaderItem::create(tr("Остаток"), tr("Остаток свободных денежных средств на счете"), true),
            kuObjectHeaderItem::create(tr("Примечание"), tr("Примечание к сделке"), true)};

    m_model = new kuTradesModel(this);
    setUpAccountTree(m_view, m_proxy, m_model, ui->comboBoxAccount, ui->lineSearch, columns);

    subscribe();

    connectAccountWidgets();
}

void kuTrades::subscribe()
{
    askSnapshotAgain();
    loadAccounts();
}

void kuTrades::askSnapshotAgain()
{
    // The callback hands whatever connection requestSnapshot gives it to askStream.
    requestSnapshot(this, &kuAbstractDataConverter::on_snapshotTrades, &kuTrades::slot_snapshotTrades,
                    [this](kuAbstractConn* conn) { askStream(conn); });
}

void kuTrades::showFailedSnapshot()
{
    // No rows would read as "no trades": they go and the window says why.
    m_proxy->clear();
    setFailedText(m_view, tr("Не удалось загрузить сделки."));
}

kuTrades::ParsedRows kuTrades::parseTrades(const QJsonObject& jsonTrades)
{
    return kuAccountWindow::parseRows(jsonTrades, [](const QJsonObject& o) {
        // Date and time arrive as separate strings and are joined by exchangeTime.
        const QDateTime dateTime =
                kuAccountWindow::exchangeTime(o.value(tk::date).toString(), o.value(tk::time).toString());
        // The value under the account key becomes the balance, the free money left on the account.
        return QSharedPointer<kuTradesItem>::create(
                kuKeys::wholeNumber(o.value(tk::trade_id)), o.value(tk::paper_id).toInt(), dateTime,
                o.value(tk::act).toInt(), kuKeys::wholeFigure(o.value(tk::amount)), kuKeys::figure(o.value(tk::price)),
                kuKeys::figure(o.value(tk::total)), kuKeys::figure(o.value(tk::comiss)),
                kuKeys::figure(o.value(tk::account)), o.value(tk::note).toString());
    });
}

void kuTrades::slot_snapshotTrades(QJsonObject jsonTrades)
{
    endSnapshot(this, &kuAbstractDataConverter::on_snapshotTrades, &kuTrades::slot_snapshotTrades);
    showAccountRows(parseTrades(jsonTrades));
    // The update slot is connected only once the snapshot has been handled and shown.
    connectConverter(this, &kuAbstractDataConverter::on_updateTrades, &kuTrades::slot_updateTrades);
}

void kuTrades::slot_updateTrades(QJsonObject jsonTrades)
{
    // Update rows are applied with UpdateRole, while the snapshot's rows are shown whole.
    applyTrades(parseTrades(jsonTrades), kuTradesModel::UpdateRole);
}

void kuTrades::applyTrades(const ParsedRows& rows, int role)
{
    applyAccountRows(rows, role);
}

QJsonObject kuTrades::saveSettings()
{
    return saveAccountSettings(QStringLiteral("tradesSetting"), ui->labelAccount->text(), ui->labelSearch->text());
}

void kuTrades::changeEvent(QEvent* event)
{
    // The form is retranslated before the base class sees the event.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    kuAccountWindowBase::changeEvent(event);
}

/*
 * Helpers that move per-account rows between parsed records, the tree's proxy and source models,
 * and the account check box, and that read the window's state back out. showSnapshot rebuilds the
 * proxy's top rows from a ParsedRows map. applyRows writes into the source model, found row by row
 * through accountRow, so accounts the proxy hides are updated too. HeldPaints wraps these batches
 * so the view repaints once. openAccounts, checkedAccounts and saveSettings turn view and box
 * state into a QVariantMap, a QStringList and a JSON settings object.
 */
#include "kuaccountwindow.h"

#include "kuaccount.h"
#include "kucheckcombobox.h"
#include "kutreeview.h"
#include "kutreeviewmodel.h"
#include "kutreeviewproxymodel.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QTreeView>

namespace kuAccountWindow {

namespace {
// A batch of changes repaints the view once. A view whose paints are held already (out of
// sight) keeps them held.
class HeldPaints
{
public:
    // A null m_view, stored when updates are already off, makes the destructor leave them off: a
    // HeldPaints nested inside another on the same view does nothing.
    explicit HeldPaints(QWidget* view) : m_view(view->updatesEnabled() ? view : nullptr)
    {
        if (m_view)
            m_view->setUpdatesEnabled(false);
    }
    ~HeldPaints()
    {
        if (m_view)
            m_view->setUpdatesEnabled(true);
    }
    // Copies are deleted so that only one object can turn updates back on.
    HeldPaints(const HeldPaints&) = delete;
    HeldPaints& operator=(const HeldPaints&) = delete;

private:
    QWidget* m_view;
};
} // namespace

// An item counts only when its CheckStateRole is exactly Qt::Checked; partly checked items and
// items without check data count as unchecked. A null box gives an empty list.
QStringList checkedAccounts(const kuCheckComboBox* box)
{
    QStringList checked;
    if (!box)
        return checked;
    for (int row = 0; row < box->count(); ++row) {
        if (box->itemData(row, Qt::CheckStateRole).toInt() == Qt::Checked)
            checked << box->itemText(row);
    }
    return checked;
}

// clear() comes first so that a repeated load does not duplicate entries; passing the whole list
// to setCheckedItems checks every entry.
void fillAccountBox(kuCheckComboBox* box, const QStringList& accounts)
{
    if (!box)
        return;
    box->clear();
    box->addItems(accounts);
    box->setCheckedItems(accounts);
}

// Dynamic sort and filter re-sort and re-filter rows as later setData calls and appends arrive.
// The sort keeps the direction already shown by the header's indicator.
void setUpView(kuTreeView* view, kuTreeViewProxyModel* proxy, kuTreeViewModel* model,
               const QList<QSharedPointer<kuObjectHeaderItem>>& columns)
{
    proxy->setSourceModel(model);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setDynamicSortFilter(true);
    view->buildColumns(columns);
    view->setModel(proxy);
    view->sortByColumn(1, view->header()->sortIndicatorOrder());
}

void loadAccounts(kuCheckComboBox* box, kuTreeView* view)
{
    const QSharedPointer<kuAccount> accounts = kuAccount::instance();
    fillAccountBox(box, accounts->accounts());
    view->openAccountByDefault(accounts->currentAccount());
}

// Entries whose QVariant does not hold Rows get no top row at all. A negative row from
// appendTopItem means that account's children are not added.
void showSnapshot(kuTreeViewProxyModel* proxy, const ParsedRows& rows)
{
    proxy->clear();
    for (auto account = rows.constBegin(); account != rows.constEnd(); ++account) {
        if (!account.value().canConvert<Rows>())
            continue;
        const int row = proxy->appendTopItem(account.key());
        if (row >= 0)
            proxy->appendChildren(row, account.value().value<Rows>());
    }
}

// An empty map returns before holding paints, so nothing is frozen or repainted. Accounts with no
// row in the model (-1) are skipped, and the whole QVariant goes to setData under the caller's
// role.
void applyRows(QTreeView* view, kuTreeViewModel* model, const ParsedRows& rows, int role)
{
    if (rows.isEmpty())
        return;
    const HeldPaints held(view);
    for (auto account = rows.constBegin(); account != rows.constEnd(); ++account) {
        // The source model: an account the checks hide must stay current too.
        const int row = accountRow(model, account.key());
        if (row >= 0)
            model->setData(model->index(row, 0), account.value(), role);
    }
}

// Only the map's keys become the box's checks; the open or closed values go to the view. Paints
// are held across both changes.
void restoreAccounts(kuTreeView* view, kuCheckComboBox* box, const QVariantMap& accounts)
{
    const HeldPaints held(view);
    view->setAccountStates(accounts);
    box->setCheckedItems(accounts.keys());
}

// Scans column 0 of the top rows in order, and the first row whose AccountRole text matches wins.
// It works on a proxy or a source model alike, and a null model gives -1.
int accountRow(const QAbstractItemModel* model, const QString& account)
{
    if (!model)
        return -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(kuTreeViewModel::AccountRole).toString() == account)
            return row;
    }
    return -1;
}

// QVariantMap::insert overwrites, so two top rows with the same account code keep the state of the
// later row. A null view, or a view without a model, gives an empty map.
QVariantMap openAccounts(const QTreeView* view)
{
    QVariantMap accounts;
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return accounts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        accounts.insert(index.data(kuTreeViewModel::AccountRole).toString(), view->isExpanded(index));
    }
    return accounts;
}

QDateTime exchangeTime(const QString& date, const QString& time)
{
    // setOffsetFromUtc keeps the parsed date and time fields and attaches a fixed offset of 10800
    // seconds (three hours). The wall clock prints as parsed, and toUTC() is three hours earlier.
    // Unparsable text is returned invalid, without the offset.
    QDateTime dateTime = QDateTime::fromString(date + QLatin1Char(' ') + time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dateTime.isValid())
        dateTime.setOffsetFromUtc(10800);
    return dateTime;
}

QJsonObject param(const QString& name, const QString& label, const QJsonValue& value)
{
    return QJsonObject{
            {QStringLiteral("name"), name}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// settings arrives by value, and any "settings" key it already had is replaced by a one-element
// array holding this group. The accounts map becomes a JSON object of account code to bool, and
// the column state param uses its own name as its label.
QJsonObject saveSettings(QJsonObject settings, const QString& group, const QString& title, const QString& accountLabel,
                         const QVariantMap& accounts, const QString& searchLabel, const QString& search,
                         const QString& columns)
{
    const QJsonArray params{
            param(QStringLiteral("checkedAccounts"), accountLabel, QJsonObject::fromVariantMap(accounts)),
            param(QStringLiteral("searchLine"), searchLabel, search),
            param(QStringLiteral("columnState"), QStringLiteral("columnState"), columns)};
    settings.insert(QStringLiteral("settings"), QJsonArray{QJsonObject{{QStringLiteral("name"), group},
                                                                       {QStringLiteral("label"), title},
                                                                       {QStringLiteral("params"), params}}});
    return settings;
}

} // namespace kuAccountWindow

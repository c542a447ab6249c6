/*
 * kuAccountWindowBase keeps pointers to one window's tree view, proxy, source model, account box
 * and search line, and routes snapshots, updates and settings through the kuAccountWindow helpers.
 * setUpAccountTree must run before every other method, since they all use the stored pointers.
 * connectAccountWidgets then ties box checks and typed text to the proxy filters. showAccountRows
 * keeps the user's picked rows only when the stream session is unchanged. The three properties
 * read and restore open accounts, search text and column layout.
 */
#include "kuaccountwindowbase.h"

#include "kuabstractconn.h"
#include "kuaccountstreams.h"
#include "kucheckcombobox.h"
#include "kuconnectionmanager.h"
#include "kutreeview.h"
#include "kutreeviewmodel.h"
#include "kutreeviewproxymodel.h"

#include <QLineEdit>

// The view is detached before its proxy is deleted; the view itself, a widget, is destroyed later
// with the window. The source model is not deleted here.
kuAccountWindowBase::~kuAccountWindowBase()
{
    // The view goes with the window; it must not outlive its model's proxy in between.
    if (m_tree)
        m_tree->setModel(nullptr);
    delete m_treeProxy;
}

void kuAccountWindowBase::setUpAccountTree(kuTreeView* view, kuTreeViewProxyModel* proxy, kuTreeViewModel* model,
                                           kuCheckComboBox* box, QLineEdit* search,
                                           const QList<QSharedPointer<kuObjectHeaderItem>>& columns)
{
    m_tree = view;
    m_treeProxy = proxy;
    m_treeModel = model;
    m_accountBox = box;
    m_searchLine = search;
    kuAccountWindow::setUpView(view, proxy, model, columns);
}

void kuAccountWindowBase::connectAccountWidgets()
{
    // Any change to the box's item model, over any range, re-filters; the slot ignores the indices
    // it receives.
    connect(m_accountBox->model(), &QAbstractItemModel::dataChanged, this, &kuAccountWindowBase::slot_showAccounts);
    connect(m_searchLine, &QLineEdit::textEdited, this, &kuAccountWindowBase::slot_filterAccepted);
}

// The direct request is the fallback when either the manager or its account streams is null. Any
// window type other than wtOrders asks for trades.
void kuAccountWindowBase::askStream(kuAbstractConn* connection)
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    if (const QPointer<kuAccountStreams> streams = manager ? manager->accountStreams() : nullptr) {
        streams->want(winType(), connection);
        return;
    }
    if (winType() == wtOrders)
        connection->getOrders();
    else
        connection->getTrades();
}

void kuAccountWindowBase::loadAccounts()
{
    kuAccountWindow::loadAccounts(m_accountBox, m_tree);
}

// Example: the rows shown came from session "A", and a new snapshot arrives with streamSession "A"
// while the model has rows, so the picked rows are restored. An empty session, a different session
// or an empty model keeps nothing.
void kuAccountWindowBase::showAccountRows(const ParsedRows& rows)
{
    // A snapshot asked again in the session of the rows shown: the order or trade the trader
    // picked stays in his hands. Another session's numbers may name other orders.
    const QString session = streamSession();
    const bool sameSession = !session.isEmpty() && session == m_rowsSession && m_treeModel->rowCount() > 0;
    // keptRows must be read before showSnapshot clears the proxy, which would lose them.
    const kuTreeView::KeptRows kept = sameSession ? m_tree->keptRows() : kuTreeView::KeptRows{};
    kuAccountWindow::showSnapshot(m_treeProxy, rows);
    m_tree->applyAccountStates();
    m_tree->restoreRows(kept);
    // Stored after the rows are shown, so the next snapshot compares its session against this one.
    m_rowsSession = session;
    hideLightBox();
}

void kuAccountWindowBase::applyAccountRows(const ParsedRows& rows, int role)
{
    kuAccountWindow::applyRows(m_tree, m_treeModel, rows, role);
}

QJsonObject kuAccountWindowBase::saveAccountSettings(const QString& group, const QString& accountLabel,
                                                     const QString& searchLabel)
{
    // The settings save the tree's open state per account under "checkedAccounts", not the box's
    // checks, because checkedAccounts() reads the view.
    return kuAccountWindow::saveSettings(kuWindowBase::saveSettings(), group, windowTitle(), accountLabel,
                                         checkedAccounts(), searchLabel, searchLine(), columnState());
}

void kuAccountWindowBase::slot_showAccounts(QModelIndex, QModelIndex)
{
    m_treeProxy->setAccounts(kuAccountWindow::checkedAccounts(m_accountBox));
    // An account shown again comes back open or closed as the user left it.
    m_tree->applyAccountStates();
}

void kuAccountWindowBase::slot_filterAccepted(QString text)
{
    // Column 2, "Инструмент", as the search line's tool tip says.
    m_treeProxy->setColumnFilter(2, text.isEmpty() ? QString() : text);
}

QStringList kuAccountWindowBase::expandList() const
{
    return m_tree->openAccountList();
}

QVariantMap kuAccountWindowBase::checkedAccounts() const
{
    // Reads the open or closed state of each top row of the tree, not the box's checks.
    return kuAccountWindow::openAccounts(m_tree);
}

void kuAccountWindowBase::setCheckedAccounts(const QVariantMap& accounts)
{
    kuAccountWindow::restoreAccounts(m_tree, m_accountBox, accounts);
}

QString kuAccountWindowBase::searchLine() const
{
    return m_searchLine->text();
}

void kuAccountWindowBase::setSearchLine(const QString& text)
{
    m_searchLine->setText(text);
    // setText does not emit textEdited, so the filter is applied here directly.
    slot_filterAccepted(text);
}

QString kuAccountWindowBase::columnState() const
{
    return m_tree->columnState();
}

void kuAccountWindowBase::setColumnState(const QString& state)
{
    m_tree->setColumnState(state);
}

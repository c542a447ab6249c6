/*
 * Keeps the known trading accounts by name with their exchange sets and default flag, plus the
 * current account and login.
 */
#include "kuaccount.h"

QSharedPointer<kuAccount> kuAccount::instance()
{
    static QSharedPointer<kuAccount> registry(new kuAccount);
    return registry;
}

QString kuAccount::currentAccount() const
{
    // With no default set, the last name in key order stands in; the result is empty when no
    // account is known.
    if (!m_current.isEmpty() || m_records.isEmpty())
        return m_current;
    return m_records.lastKey();
}

QStringList kuAccount::accounts() const
{
    return m_records.keys();
}

void kuAccount::addAccount(const QString& name, bool isDefault, int /*code*/, const QSet<int>& exchanges)
{
    kuAccountRecord record;
    record.exchanges = exchanges;
    record.isDefault = isDefault;
    if (isDefault)
        m_current = name;
    m_records.insert(name, record);
}

QSet<int> kuAccount::accountData(const QString& name) const
{
    auto it = m_records.constFind(name);
    // An unknown name yields a set holding only 0.
    if (it == m_records.constEnd())
        return QSet<int>{0};
    return it->exchanges;
}

void kuAccount::clear()
{
    m_records.clear();
}

void kuAccount::setLogin(const QString& user, const QString& server)
{
    m_loginUser = user;
    m_loginServer = server;
}

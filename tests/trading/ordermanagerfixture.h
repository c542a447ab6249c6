/*
 * Fills the shared paper and account singletons with the instruments and accounts the order entry
 * tests use, and catches the message boxes those tests raise. addTestAccounts() clears the
 * accounts before adding its three, so it can be called again to reset them. FuturesAccount adds
 * futures papers and the FUT account for its lifetime, and on destruction only resets the accounts
 * through addTestAccounts(); its papers stay listed. BoxCatcher polls for the active modal message
 * box every 2 ms, records its text and icon, and dismisses it.
 */
#pragma once

// Accounts, instruments and message-box capture for the order entry tests.

#include "kuaccount.h"
#include "kupaperinfo.h"
#include "kupaperlist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// While it lives, closes every modal message box and keeps its text and icon.
class BoxCatcher
{
public:
    BoxCatcher()
    {
        // A modal box runs its own event loop, so this timer keeps firing while the box is open.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The "caught" mark keeps a box that has not closed yet from being recorded twice on
            // the next tick.
            if (!box || box->property("caught").toBool())
                return;
            box->setProperty("caught", true);
            texts << box->text().trimmed();
            icons << box->icon();
            // Close is pressed when the box offers it, otherwise Ok.
            box->button(box->standardButtons() & QMessageBox::Close ? QMessageBox::Close : QMessageBox::Ok)->click();
        });
        m_timer.start(2);
    }

    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

namespace paper {
enum Id
{
    share = 101, // lot 10, step 0.05
    bond = 102,  // nominal 1000
    currency = 103,
    illiquid = 104, // no market orders
    type9 = 105,
    big = 106, // lot 1, step 0.01
    otherExchange = 201,
    future = 501,      // of the futures account: step 10, each step worth 6.5
    otherFuture = 502, // step 0.01, each step worth 7.5
    option = 503       // step 0.5, each step worth 2
};
} // namespace paper

inline void addTestPapers()
{
    auto add = [](int id, const QString& ticker, int type, int lot, double step, double nominal, bool market,
                  int exchange) {
        // The exchange name follows the exchange number: 1 gives "ММВБ", any other number gives
        // "СПБ".
        kuPaperList::instance()->addPaper(id, QSharedPointer<kuPaperInfo>::create(id, ticker, "Эмитент " + ticker, type,
                                                                                  lot, step, nominal, 0, 0.0, market,
                                                                                  ticker + " ао", "", exchange,
                                                                                  exchange == 1 ? "ММВБ" : "СПБ"));
    };
    add(paper::share, "VLMR", 1, 10, 0.05, 0, true, 1);
    add(paper::bond, "OBL", 2, 1, 0.01, 1000, true, 1);
    add(paper::currency, "USDRUB", 7, 1, 0.0025, 0, true, 1);
    add(paper::illiquid, "ILLQ", 1, 1, 0.01, 0, false, 1);
    add(paper::type9, "NINE", 9, 1, 0.01, 1000, true, 1);
    add(paper::big, "BIG", 1, 1, 0.01, 0, true, 1);
    add(paper::otherExchange, "GAZ2", 1, 1, 0.01, 0, true, 2);
}

inline void addTestAccounts()
{
    kuAccount::instance()->clear();
    // The numbers given here match the exchange numbers of the papers: 1 for ACC1, 2 for ACC2, and
    // 5 for FUT below, while EMPTY gets an empty list.
    kuAccount::instance()->addAccount("ACC1", true, 1, {1});
    kuAccount::instance()->addAccount("ACC2", false, 2, {2});
    kuAccount::instance()->addAccount("EMPTY", false, 3, {});
}

// While it lives, a futures account beside those above, with its papers.
class FuturesAccount
{
public:
    FuturesAccount()
    {
        auto add = [](int id, const QString& ticker, int type, double step, double stepCost) {
            // The step cost goes into the place where addTestPapers passes the nominal, so
            // VIX-3.27 with step 10 is stored with 6.5 there.
            kuPaperList::instance()->addPaper(id, QSharedPointer<kuPaperInfo>::create(id, ticker, "Контракт " + ticker,
                                                                                      type, 1, step, stepCost, 0, 0.0,
                                                                                      true, ticker, "", 5, "FORTS"));
        };
        add(paper::future, "VIX-3.27", 4, 10, 6.5);
        add(paper::otherFuture, "BR-2.27", 4, 0.01, 7.5);
        add(paper::option, "VIX120000BC7", 5, 0.5, 2);
        kuAccount::instance()->addAccount("FUT", false, 5, {5});
    }
    // Resetting the accounts drops FUT and leaves only ACC1, ACC2 and EMPTY.
    ~FuturesAccount() { addTestAccounts(); }
    FuturesAccount(const FuturesAccount&) = delete;
    FuturesAccount& operator=(const FuturesAccount&) = delete;
};

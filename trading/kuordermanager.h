#pragma once

#include "kuorderchange.h"
#include "kuordersession.h"

#include <QDialog>
#include <QJsonObject>
#include <QModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <initializer_list>
#include <memory>

class QAbstractButton;
class QAbstractItemModel;
class QCompleter;
class QKeyEvent;
class QSignalMapper;
class Ui_kuOrderManager;
class kuAbstractConn;
class kuAbstractDataConverter;
class kuDoubleSpinBox;
class kuInstrumentsProxyModel;
class kuOrderChangeLock;
class kuOrderChangeNote;
class kuOrderTotal;
class kuPaperInfo;
class kuPaperListModel;
class kuStopConditionFields;

// The one dialog through which the user places, changes and cancels orders
// and stop orders. Callers fetch it from the main window (which resets it),
// fill it through the setters and run it; the buttons check the input, hand
// the order object to the current connection and close the dialog. The
// server's answer comes back later: a refusal or a missing answer is shown
// in an error box, a confirmation on the message bar.
class kuOrderManager : public QDialog
{
    Q_OBJECT

public:
    explicit kuOrderManager(QWidget* parent = nullptr);
    ~kuOrderManager() override;

    // Lets the main window make, reset and own this dialog.
    static void registerWithClient();

    void resetForm();
    // Selects the account and narrows the instruments to its exchanges; false when the combo lacks it
    // (then no account is selected and an order is refused).
    bool setAccount(const QString& account);
    // Given no account since the reset, an instrument the shown account does not trade
    // selects the first account that trades it.
    void setInstrument(int paperID);
    // A change of order orderID (0: a new order), whose act (1 buy, 2 sell, 5 stop buy, 6 stop
    // sell) and market flag fix the one button and tab that may send it; a partly filled order's
    // window says that its quantity counts the filled part.
    void setOrderID(qint64 orderID, int act, bool isMarket, bool partlyFilled = false);
    qint64 orderID() const { return m_change.orderID(); }
    // The order a change, cancel or copy was read from (a stop order when stop): its number means
    // that order only in the session it was read in. The reset unbinds the dialog.
    void setOrderSession(const kuOrderSession& session, qint64 orderID, bool stop = false);
    // True while the order's session lasts (or the dialog is bound to none); otherwise false,
    // after a box that says why nothing goes out.
    bool orderSessionLasts();
    void setCurrentTab(int index);
    // "Месяц" when month, else "День".
    void setMonthTerm(bool month);
    void setFirstCondition(const QJsonObject& order);
    void setSecondCondition(const QJsonObject& order);
    QSharedPointer<kuPaperInfo> currentPaper() const;
    int paperID() const { return m_paperID; }
    double amount() const;
    double lotAmount() const;
    double price() const;
    bool validateOrderInput(int isMarket);

    // The button's icon: "<h2>title <sub>subtitle</sub></h2>" painted on a transparent pixmap.
    static void setButtonFace(QAbstractButton* button, const QString& title, const QString& subtitle);
    // The completer's rows (the account's instruments), for tests and callers that look up tickers.
    QAbstractItemModel* instruments() const;

public slots:
    void setAmount(double amount);
    void setLotAmount(double amount);
    void setPrice(double price);
    void createOrder(int buySell, int isMarket);
    void createStopOrder(int buySell);
    void cancelOrder(QJsonObject orderObject);
    void cancelStopOrder(QJsonObject stopOrderObject);
    void setTotalSum();
    void slot_accountComboBoxIndexChanged(QString account);
    void slot_instrumentIndexChanged(QModelIndex modelIndex);
    void slot_chooseInstrument();
    void slot_checkInstrument();

protected:
    // The keys of the instrument field and of its completer's popup, before the completer sees them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The completer's column: the ticker.
    static constexpr int tickerColumn = 2;

    // A quantity typed into its field: the lot count follows, the quantity stays as typed.
    void amountTyped(double amount);
    void showTitle();
    // The instrument field left with a key: takes the typed instrument and moves the focus on.
    bool leaveInstrument(const QKeyEvent* key);
    // Hides a popup that opened after the field was left and gives the focus back to where it was.
    QWidget* closeLatePopup();
    void fillAccounts();
    void fillInstruments();
    void selectCurrentAccount();
    void applyExchanges(const QString& account);
    void selectRow(int row);
    QJsonObject orderHead(int buySell) const;
    // The current connection when it can carry an order (a stop order when stop); else null, after an error box.
    QPointer<kuAbstractConn> orderConnection(bool stop = false);
    // Sends the request (a kuOrder::Request) on the connection; its outcome is watched.
    void send(kuAbstractConn* connection, int request, const QJsonObject& order);
    void watchOutcomes();
    void showOutcome(const QJsonObject& order, int outcome, const QString& text);
    bool priceOnStep(double price) const;
    // Takes what is being typed in the boxes; false, after a message, when an entry was refused:
    // the box went back to its previous value, which the trader has not seen yet.
    bool takeEntries(std::initializer_list<kuDoubleSpinBox*> boxes);
    QList<kuDoubleSpinBox*> numberBoxes() const;
    // The focus back in a figure field reached with Tab: its text is selected again, as Tab left it.
    void figureFocus(QObject* watched, const QEvent* event);

    std::unique_ptr<Ui_kuOrderManager> ui;
    kuPaperListModel* m_paperModel = nullptr;
    kuInstrumentsProxyModel* m_filter = nullptr;
    QCompleter* m_completer = nullptr;
    QSignalMapper* m_lotMapper = nullptr;
    QPointer<kuAbstractDataConverter> m_outcomeSource;
    kuOrderChange m_change;
    kuOrderSession m_orderSession;
    qint64 m_sessionOrderID = 0;
    bool m_sessionOrderStop = false;
    std::unique_ptr<kuOrderChangeLock> m_changeLock;
    kuOrderChangeNote* m_changeNote = nullptr;
    std::unique_ptr<kuOrderTotal> m_total;
    kuStopConditionFields* m_stopFields = nullptr;
    int m_formHeight = 0;
    bool m_accountGiven = false;
    int m_paperID = 0;
    // The registry's change count the completer's rows were made at.
    quint64 m_papersFilledAt = 0;
    bool m_connectionUp = true;
    // Where the keys went when the completer's popup opened after the instrument field was left.
    QPointer<QWidget> m_lateKeysTarget;
    // A figure field reached with Tab or Shift+Tab and not typed into yet: what is typed replaces its text.
    QPointer<kuDoubleSpinBox> m_tabbedFigure;
};

#pragma once

// The numbers orders carry between the terminal, its connection plug-ins and the server. A
// connection plug-in hands the request code back under "type" with the request's answer; the
// orders stream lists an order's kind under "act" and its state under "status".
namespace kuOrder {

// An order request, as sent in TYPE and handed back under "type".
enum Request
{
    NewOrder = 1001,
    ChangeOrder = 1002,
    CancelOrder = 1003,
    NewStopOrder = 1010,
    ChangeStopOrder = 1011,
    CancelStopOrder = 1012
};

// The kind of an order, as the orders stream lists it under "act".
enum Act
{
    Buy = 1,
    Sale = 2,
    // The two kinds of a cancel request.
    CancelRequest = 3,
    CancelRequestOther = 4,
    StopBuy = 5,
    StopSale = 6
};

// The state of an order, as the orders stream lists it under "status".
enum Status
{
    New = 0,
    Accepted = 1,
    PartlyFilled = 2,
    Filled = 3,
    PartlyFilledClosed = 4,
    Refused = 5,
    Cancelled = 6
};

inline bool isStopRequest(int type)
{
    return type == NewStopOrder || type == ChangeStopOrder || type == CancelStopOrder;
}

inline bool isChangeRequest(int type)
{
    return type == ChangeOrder || type == ChangeStopOrder;
}

inline bool isCancelRequest(int type)
{
    return type == CancelOrder || type == CancelStopOrder;
}

inline bool isStop(int act)
{
    return act == StopBuy || act == StopSale;
}

// Active orders can still be filled, changed or cancelled.
inline bool isActive(int status)
{
    return status == Accepted || status == PartlyFilled;
}

} // namespace kuOrder

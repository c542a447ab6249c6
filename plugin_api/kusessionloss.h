#pragma once

// Why a connection gave its session up. A connection plug-in tells it with a signal of its
// own, "on_sessionLost(int)", just before on_brokenConnection (see kuabstractconn.h for what
// the terminal does with it and without it).
enum kuSessionLoss
{
    slUnreachable = 0, // no answer, or nothing listens at the server's address
    slClosed = 1,      // the server answers that the session is closed, and says no more
    slNoData = 2,      // the server answers, but gives the session no data
    slOtherLogin = 3,  // the server answers that the session is closed because the user logged in elsewhere
};

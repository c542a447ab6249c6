#pragma once

// Why a connection gave its session up. A connection plug-in tells it with a signal of its
// own, "on_sessionLost(int)", just before on_brokenConnection; the connection manager uses it
// to say why the session keeps being lost.
enum kuSessionLoss
{
    slUnreachable = 0, // no answer, or nothing listens at the server's address
    slClosed = 1,      // the server answers that the session is closed
    slNoData = 2,      // the server answers, but gives the session no data
};

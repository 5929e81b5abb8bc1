#pragma once
#include <QCursor>

#include "support/WindowUtils.h"

// The pointing hand shown over link labels: 32 x 32, black outline, white
// inside, hot spot at the tip of the raised index finger (5, 0).
QCursor HandCursor();

// The number under which the hand is entered as "URLHand"; entered on first use,
// since a cursor can only be made once the application object exists.
TCursor URLHandCursor();

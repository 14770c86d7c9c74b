#pragma once

#include <QtGlobal>

namespace tallyfern {

// What the reconcile loop's next sleep depends on, read from the model at one moment.
struct ReconcileDelayInputs {
    // Nobody is signed in (and no tracking interface was injected): a pass could do nothing.
    bool signedOut = false;
    // Something (sleep, dark screens, an inactive session) pauses the loop.
    bool paused = false;
    // A pass was asked for at once.
    bool immediateRequested = false;
    // Seconds until the server allows the next request; 0 or less when it allows one now.
    double secondsUntilRetryAllowed = 0;
    bool offline = false;
    qint64 consecutiveFailures = 0;
    // The event stream is connected and nothing waits to be uploaded or told: polling can rest.
    bool streamQuiet = false;
    // The shown entry's timer runs.
    bool timerRunning = false;
    // How long the user has not touched the computer.
    qint64 idleSeconds = 0;
    // The random factor of the back-off after failures.
    double jitter = 1.0;
};

// The seconds the reconcile loop sleeps before its next pass: infinity (no timed pass at all)
// while signed out, for nothing can change on the server then and a sign-in wakes the loop; an
// hour while paused, 0 for an immediate pass, at least 5 while offline; otherwise 10 while the
// user works or a timer runs, 60 while the user is away and 600 while the event stream keeps the
// model current; after failures 10, 20, 40 … up to 300 shortened by up to a quarter (the jitter);
// never before the server allows the next request.
double reconcileDelaySeconds(const ReconcileDelayInputs& inputs);

// A factor drawn uniformly from 0.75 to 1.
double defaultReconcileJitter();

} // namespace tallyfern

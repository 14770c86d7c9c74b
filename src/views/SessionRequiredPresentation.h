#pragma once

#include "AuthState.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// What the signed-out screen reads of the model.
struct SessionRequiredInputs {
    // A stored session has ended, or the offline store asks for a fresh sign-in.
    bool requiresSignIn = false;
    bool isPublicCustomer = false;
    qint64 offlinePendingCount = 0;
    // The current entry as presented is running.
    bool timerRunning = false;
    AuthState authState {};
    bool isSigningOut = false;
};

// The signed-out screen as it shows now: its texts, and which buttons show and whether they can
// be pressed. A button that does not show is none.
struct SessionRequiredPresentation {
    struct Button {
        QString title {};
        bool enabled = true;
        friend bool operator==(const Button&, const Button&) = default;
    };

    QString title {};
    QString explanation {};
    std::optional<QString> unsyncedNote {};
    std::optional<QString> runningNote {};
    // The failure of the last sign-in or sign-out, exactly as the state carries it.
    std::optional<QString> message {};
    // The progress row while the browser sign-in runs, and the button that gives it up.
    std::optional<QString> progress {};
    std::optional<Button> cancelSignIn {};
    std::optional<Button> signIn {};
    std::optional<Button> retrySignOut {};
    // Signing out on this computer alone, offered while a session is stored.
    std::optional<Button> localSignOut {};

    friend bool operator==(const SessionRequiredPresentation&, const SessionRequiredPresentation&) = default;
};

SessionRequiredPresentation presentSessionRequired(const SessionRequiredInputs& inputs);

} // namespace tallyfern

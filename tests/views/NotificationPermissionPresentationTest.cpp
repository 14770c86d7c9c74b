/*
 * Checks presentNotificationPermission, which turns the notification inputs into a flat
 * description of the rows to show. The inputs are the edition, the settings read if any, a pending
 * request, whether a settings program can be opened, and an error message. Each case compares the
 * whole result with operator==, so any field an expected value leaves out must keep its default.
 * The texts come from the presentation's own static accessors, so these cases pin which rows
 * appear rather than their wording.
 */
#include "NotificationPermissionPresentation.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tallyfern;

namespace {

using Authorization = NotificationAuthorization;
using P = NotificationPermissionPresentation;
using Status = NotificationPermissionStatus;

// The states run from not read yet (a secondary checking text) to a read with nobody asked yet
// (the enable button), which is disabled while a request is pending. Beyond that, the status
// follows the authorisation and whether alerts are on.
TEST(NotificationPermissionPresentation, EachStateShowsItsRows)
{
    struct Case {
        const char* name;
        NotificationPermissionInputs inputs;
        NotificationPermissionPresentation expected;
    };
    // Authorised with alerts on. Several cases reuse this value.
    const NotificationSettings enabled { Authorization::authorized, true };
    // Any message would do here. The cases only check that errorMessage passes through to the
    // result, or is dropped in the other edition.
    const QString error = P::openSettingsFailedText();
    // A missing settings field means not read yet, while a default NotificationSettings means read
    // but nobody asked. Denied and authorised-without-alerts share the bell.slash symbol but
    // differ in status and text. An authorisation outside the named ones becomes Status::other,
    // with no symbol. showsSettingsButton follows canOpenSettings. In the other edition only the
    // not-used text shows, with no explanation, whatever settings or message the inputs hold.
    const Case cases[] = {
        { "not read yet", { .publicEdition = true, .canOpenSettings = true },
            { .status = Status::checking, .text = P::checkingText(), .secondary = true, .showsExplanation = true } },
        { "nobody asked yet", { .publicEdition = true, .settings = NotificationSettings {}, .canOpenSettings = true },
            { .status = Status::enableButton,
                .showsEnableButton = true,
                .enableButtonEnabled = true,
                .showsExplanation = true } },
        { "asking",
            { .publicEdition = true, .settings = NotificationSettings {}, .requesting = true, .canOpenSettings = true },
            { .status = Status::enableButton,
                .showsEnableButton = true,
                .enableButtonEnabled = false,
                .showsExplanation = true } },
        { "denied",
            { .publicEdition = true,
                .settings = NotificationSettings { Authorization::denied, false },
                .canOpenSettings = true },
            { .status = Status::off,
                .text = P::offText(),
                .symbol = QStringLiteral("bell.slash"),
                .showsSettingsButton = true,
                .showsExplanation = true } },
        { "enabled", { .publicEdition = true, .settings = enabled, .canOpenSettings = true },
            { .status = Status::enabled,
                .text = P::enabledText(),
                .symbol = QStringLiteral("bell.badge"),
                .showsSettingsButton = true,
                .showsExplanation = true } },
        { "authorised without alerts",
            { .publicEdition = true,
                .settings = NotificationSettings { Authorization::authorized, false },
                .canOpenSettings = true },
            { .status = Status::alertsOff,
                .text = P::alertsOffText(),
                .symbol = QStringLiteral("bell.slash"),
                .showsSettingsButton = true,
                .showsExplanation = true } },
        { "unknown authorisation",
            { .publicEdition = true,
                .settings = NotificationSettings { Authorization(99), true },
                .canOpenSettings = true },
            { .status = Status::other,
                .text = P::otherText(),
                .showsSettingsButton = true,
                .showsExplanation = true } },
        // Without a settings program there is nothing to open.
        { "enabled, no settings program", { .publicEdition = true, .settings = enabled },
            { .status = Status::enabled,
                .text = P::enabledText(),
                .symbol = QStringLiteral("bell.badge"),
                .showsExplanation = true } },
        { "message under the rows",
            { .publicEdition = true, .settings = enabled, .canOpenSettings = true, .errorMessage = error },
            { .status = Status::enabled,
                .text = P::enabledText(),
                .symbol = QStringLiteral("bell.badge"),
                .showsSettingsButton = true,
                .showsExplanation = true,
                .errorMessage = error } },
        // Another edition never reads: it says so instead of checking for ever, whatever it holds.
        { "other edition", { .publicEdition = false, .canOpenSettings = true },
            { .status = Status::notUsedInThisEdition, .text = P::notUsedText(), .secondary = true } },
        { "other edition with settings",
            { .publicEdition = false, .settings = enabled, .canOpenSettings = true, .errorMessage = error },
            { .status = Status::notUsedInThisEdition, .text = P::notUsedText(), .secondary = true } },
    };
    // Struct comparisons do not say which row failed, so the trace adds the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presentNotificationPermission(c.inputs), c.expected);
    }
}

} // namespace

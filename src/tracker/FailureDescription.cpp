/*
 * Turns a stored exception into a sentence for the user, or into an APIError copy, by rethrowing
 * it and catching it by type.
 */
#include "FailureDescription.h"

#include "APIError.h"
#include "AuthorizationError.h"
#include "CancelToken.h"
#include "DecodingError.h"
#include "KeychainTokenStoreError.h"
#include "NotificationError.h"
#include "OfflineStoreError.h"
#include "ServerConfigurationError.h"

namespace tallyfern {

QString failureDescription(const std::exception_ptr& failure)
{
    const QString generic = QStringLiteral("Something went wrong. Please try again.");
    // Rethrowing a null pointer is not allowed, so null is answered before the try block.
    if (!failure)
        return generic;
    try {
        // The first handler whose type matches wins, so the order of the catch clauses decides
        // which sentence an error gets.
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.errorDescription();
    } catch (const OfflineStoreError& error) {
        return error.errorDescription();
    } catch (const AuthorizationError& error) {
        return error.errorDescription();
    } catch (const KeychainTokenStoreError& error) {
        return error.errorDescription();
    } catch (const ServerConfigurationError& error) {
        // This error gives its text through `description()`, not `errorDescription()`.
        return error.description();
    } catch (const NotificationError& error) {
        return error.errorDescription();
    } catch (const Cancelled&) {
        return QStringLiteral("The operation was cancelled.");
    } catch (const DecodingError&) {
        // Its description names keys and types: useful in a test, not to the user.
        return QStringLiteral("The data could not be read because it is not in the expected form.");
    } catch (...) {
        return generic;
    }
}

std::optional<APIError> apiErrorOf(const std::exception_ptr& failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        // A caught APIError is returned as a copy, so the result outlives the exception.
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tallyfern

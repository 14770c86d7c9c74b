# Values compiled into the application (see src/core/BundleInfo.h). Hosts and identifiers are
# neutral names under the reserved .example domain; a packaged build overrides them on the
# cmake command line.
set(TALLYFERN_SERVER_BASE_URL "https://app.tallyfern.example" CACHE STRING "Server base address")
set(TALLYFERN_CUSTOMER_PILOT OFF CACHE BOOL "The configured server serves public customers")
set(TALLYFERN_PRODUCTION_HOST "app.tallyfern.example" CACHE STRING "Public production host")
set(TALLYFERN_SECOND_PUBLIC_HOST "customers.tallyfern.example" CACHE STRING "Second public host")
set(TALLYFERN_STAGING_HOST "staging.tallyfern.example" CACHE STRING "Staging host")
set(TALLYFERN_BUNDLE_IDENTIFIER "example.tallyfern.TimeTracker" CACHE STRING "Application identifier of this build")
set(TALLYFERN_PUBLIC_BUNDLE_IDENTIFIER "example.tallyfern.TimeTracker.Public" CACHE STRING "Application identifier of the public edition")
# The public edition is the build whose identifier is the public one; this switch makes it so
# without naming the identifier again.
option(TALLYFERN_PUBLIC_EDITION "Build the public edition (long-timer reminders, desktop notifications)" OFF)
if(TALLYFERN_PUBLIC_EDITION)
  set(TALLYFERN_BUNDLE_IDENTIFIER "${TALLYFERN_PUBLIC_BUNDLE_IDENTIFIER}")
endif()
set(TALLYFERN_PRODUCTION_APP_IDENTIFIER "example.tallyfern.TimeTracker" CACHE STRING "Keychain service and settings suite of production")
set(TALLYFERN_STAGING_APP_IDENTIFIER "example.tallyfern.TimeTracker.staging" CACHE STRING "Keychain service and settings suite of staging")
set(TALLYFERN_OFFLINE_KEY_SERVICE "example.tallyfern.TimeTracker.offline-storage" CACHE STRING "Keychain service of the offline-storage key")
set(TALLYFERN_DEFAULT_WORKSPACE_DOMAIN "tallyfern.example" CACHE STRING "Mail domain whose accounts may sign in to a non-public server")
# A packaged build names its build number; without one the build shows as "unavailable".
set(TALLYFERN_BUILD_NUMBER "" CACHE STRING "Build number (empty: none)")
set(TALLYFERN_PACKAGE_TYPE "APPL" CACHE STRING "Package type of the application")
set(TALLYFERN_UPDATE_FEED_URL "" CACHE STRING "Signed update feed address (empty: no updater)")
set(TALLYFERN_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key of the update feed")
option(TALLYFERN_DEVELOPMENT_BUILD "A development build: a missing server address falls back to production" ON)
# The hosts under which a server may be named in a diagnostics report (every other host is
# hashed): the service's production and staging hosts and its public-customer hosts.
set(TALLYFERN_DIAGNOSTIC_SERVICE_HOSTS
  "${TALLYFERN_PRODUCTION_HOST};${TALLYFERN_SECOND_PUBLIC_HOST};${TALLYFERN_STAGING_HOST}"
  CACHE STRING "Service hosts named in diagnostics reports (a CMake list)")
string(REPLACE ";" "," TALLYFERN_DIAGNOSTIC_SERVICE_HOSTS_TEXT "${TALLYFERN_DIAGNOSTIC_SERVICE_HOSTS}")

# The two flags reach C++ as `true`/`false`, read the way CMake reads any boolean.
include(${CMAKE_CURRENT_LIST_DIR}/BuildFlag.cmake)
tallyfern_cxx_bool(TALLYFERN_CUSTOMER_PILOT_CXX "${TALLYFERN_CUSTOMER_PILOT}")
tallyfern_cxx_bool(TALLYFERN_DEVELOPMENT_BUILD_CXX "${TALLYFERN_DEVELOPMENT_BUILD}")

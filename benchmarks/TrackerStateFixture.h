#pragma once

#include <QByteArray>

namespace tallyfern {

// The tracker state answer of a busy account as the service sends it: `entryCount` entries with
// segments, project/client/task references and work items, split between today and the week,
// plus assignments, summaries, organisation settings and a running timer.
QByteArray trackerStateFixture(int entryCount);

} // namespace tallyfern

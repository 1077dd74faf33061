#pragma once

namespace rudu::updater {

// The updater program. Its download and replace cycle is not built yet; the
// program starts and ends without doing anything.
int runUpdater(int argc, char** argv);

} // namespace rudu::updater

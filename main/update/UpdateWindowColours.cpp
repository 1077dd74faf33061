/*
 * Keeps the skin colours for new update windows in file variables, and registers the update
 * resource file once.
 */
#include "update/UpdateWindowColours.h"

#include <QtGlobal>

static void initUpdateResource()
{
    Q_INIT_RESOURCE(update);
}

namespace rudu::update {

namespace {
WinColor g_start = 16706974;
WinColor g_stop = 16763225;
} // namespace

void setUpdateWindowColours(WinColor start, WinColor stop)
{
    g_start = start;
    g_stop = stop;
}

WinColor updateWindowStartColour()
{
    return g_start;
}

WinColor updateWindowStopColour()
{
    return g_stop;
}

void initUpdateResources()
{
    // The static initialiser runs the registration only on the first call.
    static const bool loaded = (initUpdateResource(), true);
    Q_UNUSED(loaded);
}

} // namespace rudu::update

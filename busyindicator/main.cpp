/*
 * Entry point of the busy indicator program; hands all work to runBusyLamp.
 */
#include "busyindicator/UnitShuJuJiaZai.h"

int main(int argc, char** argv)
{
    return rudu::busy::runBusyLamp(argc, argv);
}

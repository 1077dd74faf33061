/* The program's version as an ELF note, read by the updater without running
 * the program (common/net/FileVersion.h). RUDU_VERSION_{A,B,C,D} come from the
 * project version. */
#include <stdint.h>

struct rudu_version_note
{
    uint32_t name_size;
    uint32_t desc_size;
    uint32_t type;
    char name[8];
    uint16_t version[4];
};

__attribute__((used, section(".note.rudu.version"), aligned(4)))
static const struct rudu_version_note rudu_version = {
    5, 8, 1, "RUDU", {RUDU_VERSION_A, RUDU_VERSION_B, RUDU_VERSION_C, RUDU_VERSION_D}};

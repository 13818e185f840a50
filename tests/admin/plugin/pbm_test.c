/* Plug-in libraries for the tests, one source built in variants:
 *   PBM_GOOD     school and account names, version 1, about box, Instructors and Pupils fields;
 *   PBM_OTHER    as good, with another school name (its file name does not begin with "pbm");
 *   PBM_OLD      as good, with version 0;
 *   PBM_BAD      buffers filled to their last byte, count -1 for Instructors, 10^6 for Pupils whose
 *                descriptions are null, nameless, unlabelled, of kind 9, and one usable;
 *   PBM_HALF     an Instructors count without its description entry point, and no version. */

#include <stdint.h>
#include <string.h>

#include "shell/pbm_plugin.h"

static char lastAbout[PBM_BUFFER_SIZE];
static int aboutCalls;

void _pbm_About(char* buffer) {
    memcpy(lastAbout, buffer, sizeof lastAbout);
    ++aboutCalls;
}

const char* pbm_LastAbout(void) {
    return lastAbout;
}

int pbm_AboutCalls(void) {
    return aboutCalls;
}

#if defined(PBM_BAD)

void _pbm_SchoolName(char* buffer) {
    memset(buffer, 'S', PBM_BUFFER_SIZE);
}
void _pbm_AccountName(char* buffer) {
    memset(buffer, 'A', PBM_BUFFER_SIZE);
}
int32_t _pbm_GetVersion(void) {
    return 1;
}
int32_t _pbm_OVU_FieldCount(void) {
    return -1;
}
const TPbmFieldDescription* _pbm_OVU_FieldDesc(int32_t index) {
    static const TPbmFieldDescription any = {0, PBM_STRING, "Never", "Never", 10, 0, 0, 0, 0};
    (void)index;
    return &any;
}
int32_t _pbm_PUP_FieldCount(void) {
    return 1000000;
}
const TPbmFieldDescription* _pbm_PUP_FieldDesc(int32_t index) {
    static const TPbmFieldDescription cases[] = {
        {0, PBM_STRING, 0, "No name", 10, 0, 0, 0, 0},
        {0, PBM_STRING, "NoLabel", 0, 10, 0, 0, 0, 0},
        {0, 9, "KindNine", "Kind nine", 10, 0, 0, 0, 0},
        {0, PBM_STRING, "Usable", "Usable", 10, 0, 0, 0, 0},
    };
    if (index >= 1 && index <= 4) return &cases[index - 1];
    return 0;
}

#elif defined(PBM_HALF)

int32_t _pbm_OVU_FieldCount(void) {
    return 1;
}

#else

#if defined(PBM_OTHER)
#define SCHOOL "Other School"
#else
#define SCHOOL "Test Driving School"
#endif

void _pbm_SchoolName(char* buffer) {
    strcpy(buffer, SCHOOL);
}
void _pbm_AccountName(char* buffer) {
    strcpy(buffer, "plugin-account");
}
int32_t _pbm_GetVersion(void) {
#if defined(PBM_OLD)
    return 0;
#else
    return 1;
#endif
}
int32_t _pbm_OVU_FieldCount(void) {
    return 3;
}
const TPbmFieldDescription* _pbm_OVU_FieldDesc(int32_t index) {
    static const TPbmFieldDescription fields[] = {
        {0, PBM_STRING, "Badge", "ADI Badge", 12, 0, 0, 0, 0},
        {0, PBM_INTEGER, "Points", "Points", 0, 1, 6, 0, 0},
        /* The table's own field: left as it is. */
        {0, PBM_STRING, "Name1", "Again", 99, 0, 0, 0, 0},
    };
    return index >= 0 && index < 3 ? &fields[index] : 0;
}
int32_t _pbm_PUP_FieldCount(void) {
    return 2;
}
const TPbmFieldDescription* _pbm_PUP_FieldDesc(int32_t index) {
    static const TPbmFieldDescription fields[] = {
        {0, PBM_ENUM, "Gearbox", "Gearbox", 0, 0, 0, "Manual;Automatic", 0},
        {0, PBM_PICKLIST, "Car", "Car", 20, 0, 0, "Fiesta;Polo", "Cars"},
    };
    return index >= 0 && index < 2 ? &fields[index] : 0;
}

#endif

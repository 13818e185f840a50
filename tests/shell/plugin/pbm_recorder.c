/* A plug-in library for the tests: its "about" entry point keeps a copy of the record it receives. */

#include <string.h>

static char last[100];
static int calls;

void _pbm_About(void* record) {
    memcpy(last, record, sizeof last);
    ++calls;
}

const char* pbm_LastRecord(void) {
    return last;
}

int pbm_Calls(void) {
    return calls;
}

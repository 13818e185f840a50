/* The interface of the optional plug-in library, for those who write one: a shared library "pbm*.so" in
 * the folder "PBM" of the program home, exporting plain C functions by these names. Every entry point is
 * optional.
 *
 *   void    _pbm_SchoolName(char buffer[100]);   caption of the Help menu's plug-in item (99 characters)
 *   void    _pbm_AccountName(char buffer[100]);  the account name sent to the Switchboard (99 characters)
 *   int32_t _pbm_GetVersion(void);               1 or more: the library is current
 *   void    _pbm_About(char buffer[100]);        shows the library's about box; the buffer holds the
 *                                                Switchboard host, zero-terminated
 *   int32_t _pbm_OVU_FieldCount(void);           number of extra Instructors fields
 *   const TPbmFieldDescription* _pbm_OVU_FieldDesc(int32_t index);   one of them, 0 to count - 1
 *   int32_t _pbm_PUP_FieldCount(void);           number of extra Pupils fields
 *   const TPbmFieldDescription* _pbm_PUP_FieldDesc(int32_t index);   one of them, 0 to count - 1
 *
 * A description is read only while the table defines its fields; the library keeps it alive. */

#ifndef TARVELIX_PBM_PLUGIN_H
#define TARVELIX_PBM_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of an extra field. */
enum {
    PBM_INTEGER = 0,   /* Minimum, Maximum */
    PBM_SMALLINT = 1,  /* Minimum, Maximum */
    PBM_ENUM = 2,      /* Items: the names of the values, ";"-separated */
    PBM_FLAGS = 3,     /* Items: the names of the bits, ";"-separated */
    PBM_DATE = 4,
    PBM_CURRENCY = 5,  /* Minimum, Maximum */
    PBM_STRING = 6,    /* Size */
    PBM_PICKLIST = 7,  /* Size, Items (the default items), PickList (the list's name; empty: the field's) */
    PBM_MEMO = 8       /* Size */
};

/* The buffers the text entry points fill and the about entry point receives. */
#define PBM_BUFFER_SIZE 100

typedef struct TPbmFieldDescription {
    int32_t Reserved;     /* not read */
    uint32_t Kind;        /* one of the kinds above; any other value adds no field */
    const char* Name;     /* the field's name */
    const char* Label;    /* the label shown for it */
    uint32_t Size;
    int32_t Minimum;
    int32_t Maximum;
    const char* Items;
    const char* PickList;
} TPbmFieldDescription;

#ifdef __cplusplus
}
#endif

#endif

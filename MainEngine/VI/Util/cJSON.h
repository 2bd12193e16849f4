// The engine's JSON tree: a reader of zero-terminated 8-bit (GBK) JSON text, look-ups, builders and a
// formatted printer. Texts are bytes; no code-page conversion happens here.
//
// Inside strings a byte of 0x80 or above is the lead byte of a two-byte character and always travels
// with the byte after it, so a GBK trail byte equal to the quote or the backslash neither ends nor
// escapes a string, on reading as on printing.
//
// A parsed tree takes its items and texts from a few large chunks (no heap header per piece), yet
// every item and text can still be unlinked, freed, moved to another item or grafted into another
// tree as if it had been allocated alone: the chunks go back to the heap when their last piece is
// freed, but for up to about 12 MB of the largest, which are kept for the next large parse on any
// thread (their pages are then already mapped, and need no clearing by the system). Finding a freed
// piece's chunk takes a process-wide lock, briefly, once per tree deleted (and once per piece that
// did not come from a parse), and so does each kept chunk taken or given back, so trees on
// different threads stay independent.
//
// Limits kept by the reader and the printer (outside input must fail cleanly, never overflow the stack
// or read past the text): nesting deeper than CJSON_NESTING_LIMIT fails both the parse and the print;
// no step reads past the terminating zero.
#ifndef ME_VI_UTIL_CJSON_H
#define ME_VI_UTIL_CJSON_H

#include <stddef.h>

// Item types, stored in cJSON::type.
enum {
    cJSON_False = 0,
    cJSON_True = 1,
    cJSON_NULL = 2,
    cJSON_Number = 3,
    cJSON_String = 4,
    cJSON_Array = 5,
    cJSON_Object = 6
};

// Deepest array/object nesting that a parse accepts and a print handles; the top-level value is depth 1.
#define CJSON_NESTING_LIMIT 512

struct cJSON {
    double valuedouble;   // value of a number item
    cJSON* next;          // next item of the same array or object, null at the end
    cJSON* prev;          // item before it, null at the start
    cJSON* child;         // first item of an array / first member of an object, null when empty
    int type;             // one of the cJSON_* types
    char* valuestring;    // owned text of a string item, null otherwise
    int valueint;         // number truncated toward zero and clamped to 32 bits; 1 for a parsed true
    char* string;         // owned member name when the item is a member of an object
};

// Allocation hooks: allocate(size), reallocate(pointer, size), free(pointer). By default CVMem's, so a
// printed text is freed with CVMem::Deallocate.
struct cJSON_Hooks {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* p, size_t size);
    void (*deallocate)(void* p);
};

// Sets the hooks; null resets all three to CVMem's, and a null member resets that one.
void cJSON_InitHooks(cJSON_Hooks* hooks);

// A new tree of the first JSON value of the text (whatever follows it is not examined), or null when the
// text holds no valid value; nothing is left allocated on failure.
cJSON* cJSON_Parse(const char* text);

// A newly allocated zero-terminated formatted text of the item and everything below it; null on failure.
char* cJSON_Print(cJSON* item);

// Frees the item, every item after it in its chain, and everything below them. Null does nothing.
void cJSON_Delete(cJSON* item);

int cJSON_GetArraySize(cJSON* array);
cJSON* cJSON_GetArrayItem(cJSON* array, int index);
// The first member whose name equals name ignoring the case of ASCII letters; null when none.
cJSON* cJSON_GetObjectItem(cJSON* object, const char* name);

cJSON* cJSON_CreateNull();
cJSON* cJSON_CreateTrue();
cJSON* cJSON_CreateFalse();
cJSON* cJSON_CreateNumber(double num);
cJSON* cJSON_CreateString(const char* text);
cJSON* cJSON_CreateArray();
cJSON* cJSON_CreateObject();

cJSON* cJSON_CreateIntArray(const int* numbers, int count);
cJSON* cJSON_CreateFloatArray(const float* numbers, int count);
cJSON* cJSON_CreateDoubleArray(const double* numbers, int count);
cJSON* cJSON_CreateStringArray(const char* const* texts, int count);

// Appends item at the end of array's child chain. Null arguments do nothing.
void cJSON_AddItemToArray(cJSON* array, cJSON* item);
// Gives item a copy of name (freeing any name it had) and appends it. The object takes ownership of
// item: when the name cannot be copied the item is deleted rather than added without a name.
void cJSON_AddItemToObject(cJSON* object, const char* name, cJSON* item);

#endif

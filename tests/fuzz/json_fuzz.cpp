// Fuzz target for the JSON reader and printer and the bundle's JSON form.
//
// Beyond what the sanitizers catch, it checks that whatever the reader accepts prints, that what is
// printed reads back to the same structure and texts, and that printing is stable after one round
// (a number printed with six decimals may become whole on its first reading, never later).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "CVBundle.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "cJSON.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "json_fuzz: %s\n", what);
        abort();
    }
}

bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// Same types, texts and names everywhere; numbers only as numbers.
bool SameShape(const cJSON* a, const cJSON* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (a->type != b->type) return false;
        if (!a->string != !b->string || (a->string && strcmp(a->string, b->string))) return false;
        if (a->type == cJSON_String && strcmp(a->valuestring ? a->valuestring : "", b->valuestring ? b->valuestring : ""))
            return false;
        if (!SameShape(a->child, b->child)) return false;
    }
    return !a && !b;
}

// The look-ups agree with the tree.
void Walk(cJSON* item) {
    int size = cJSON_GetArraySize(item);
    Check(cJSON_GetArrayItem(item, size) == nullptr, "item past the end");
    Check(cJSON_GetArrayItem(item, -1) == nullptr, "item at -1");
    int i = 0;
    for (cJSON* c = item->child; c; c = c->next, ++i) {
        Check(cJSON_GetArrayItem(item, i) == c, "array item");
        if (item->type == cJSON_Object) {
            cJSON* found = cJSON_GetObjectItem(item, c->string);
            Check(found && SameName(found->string, c->string), "object item");
        }
        Walk(c);
    }
    Check(i == size, "array size");
}

std::string PrintText(cJSON* item) {
    char* p = cJSON_Print(item);
    Check(p != nullptr, "an accepted tree does not print");
    std::string s(p);
    CVMem::Deallocate(p);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never freed: the tables serve every input until the process ends.
    static CodePageEnv* env = new CodePageEnv;
    if (!env->Loaded()) {
        fprintf(stderr, "json_fuzz: the code-page tables did not load (set ME_CODEPAGE_DIR)\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text ends at its first zero byte, as every caller hands it over; the block holds exactly
    // the bytes and the terminator, so any read past the text is caught.
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return 0;
    memcpy(text, data, size);
    text[size] = 0;
    cJSON* tree = cJSON_Parse(text);
    free(text);
    if (!tree) return 0;
    Walk(tree);

    std::string once = PrintText(tree);
    cJSON* back = cJSON_Parse(once.c_str());
    Check(back != nullptr, "printed text does not read back");
    Check(SameShape(tree, back), "printed text reads back as another tree");
    std::string twice = PrintText(back);
    cJSON* again = cJSON_Parse(twice.c_str());
    Check(again != nullptr, "printed text does not read back (second round)");
    Check(PrintText(again) == twice, "printing is not stable");
    cJSON_Delete(again);
    cJSON_Delete(back);

    CVBundle bundle;
    if (bundle.InitWithJsonObject(tree)) {
        CVString json;
        bundle.SerializeToString(json);
        CVBundle reread;
        Check(reread.InitWithString(json) == 1, "bundle text");
        CVBundle copy(reread);
        CVString again2;
        copy.SerializeToString(again2);
    }
    cJSON_Delete(tree);
    return 0;
}

/*
 * Keeps typed values under text keys and converts whole trees of them to and from cJSON items.
 * Setters build a value through a creator and give it to Store, which replaces the old entry;
 * getters reach the payload through Find, which lets a value through only when its kind matches.
 * Copying and both JSON directions are recursive: a bundle hands each entry to CVBundleValue,
 * which calls back into CVBundle for nested bundles. The map holds bare pointers, so a path that
 * drops an entry has to release its value itself.
 */
#include "CVBundle.h"

#include <float.h>
#include <limits.h>
#include <math.h>

#include "CVCMMap.h"
#include "CVMem.h"

namespace {

const unsigned short kNoUnits[1] = {0};

// The map takes zero-terminated keys; an empty string has no buffer, so it is passed as "".
const unsigned short* KeyText(const CVString& key) {
    const unsigned short* text = key;
    return text ? text : kNoUnits;
}

// The kind must be the one whose case in the destructor casts to T, because the payload is kept as
// an untyped pointer. Kind and payload are set last, so a value released on the failure path still
// has KIND_NONE and no payload to free.
template <class T>
CVBundleValue* MakeValue(int kind, const T& payload) {
    CVBundleValue* value = VNew<CVBundleValue>();
    if (!value) return nullptr;
    T* copy = VNew<T>();
    if (!copy) {
        VDelete(value);
        return nullptr;
    }
    *copy = payload;
    value->m_nKind = kind;
    value->m_pValue = copy;
    return value;
}

// Casting NaN or a number outside the int range is undefined, so these are settled first: NaN
// gives 0 and 1e12 gives INT_MAX, while 3.9 and -3.9 reach the cast and give 3 and -3.
int DoubleToInt(double d) {
    if (d != d) return 0;
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

// Beyond the float range the IEEE result is an infinity; spelt out, as the conversion itself would be
// undefined there.
float DoubleToFloat(double d) {
    // NaN fails both comparisons and stays NaN through the cast.
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

}  // namespace

// ---- CVBundleValue ----

CVBundleValue::CVBundleValue() : m_nKind(KIND_NONE), m_pValue(nullptr) {}

CVBundleValue::~CVBundleValue() {
    // VDelete needs the payload's real type to run its destructor; a bundle or bundle array
    // thereby frees its nested values in turn. A new kind needs a case here, in Clone and in
    // BundleValueToJson.
    switch (m_nKind) {
        case KIND_BOOL: VDelete(static_cast<int32_t*>(m_pValue)); break;
        case KIND_DOUBLE: VDelete(static_cast<double*>(m_pValue)); break;
        case KIND_STRING: VDelete(static_cast<CVString*>(m_pValue)); break;
        case KIND_BUNDLE: VDelete(static_cast<CVBundle*>(m_pValue)); break;
        case KIND_DOUBLE_ARRAY: VDelete(static_cast<CVArray<double, double&>*>(m_pValue)); break;
        case KIND_STRING_ARRAY: VDelete(static_cast<CVArray<CVString, CVString&>*>(m_pValue)); break;
        case KIND_BUNDLE_ARRAY: VDelete(static_cast<CVArray<CVBundle, CVBundle&>*>(m_pValue)); break;
        default: break;
    }
    m_pValue = nullptr;
}

// The int is stored as given, so 5 reads back as 5, but its JSON form is just true, which reads
// back as 1.
CVBundleValue* CVBundleValue::CreatBool(int value) { return MakeValue<int32_t>(KIND_BOOL, value); }
// The explicit double matters: deduced from the argument, the payload would be an int that the
// destructor and getters treat as a double.
CVBundleValue* CVBundleValue::CreatInt(int value) { return MakeValue<double>(KIND_DOUBLE, value); }
CVBundleValue* CVBundleValue::CreatFloat(float value) { return MakeValue<double>(KIND_DOUBLE, value); }
CVBundleValue* CVBundleValue::CreatDouble(double value) { return MakeValue<double>(KIND_DOUBLE, value); }
CVBundleValue* CVBundleValue::CreatString(const CVString& value) { return MakeValue(KIND_STRING, value); }
CVBundleValue* CVBundleValue::CreatBundle(const CVBundle& value) { return MakeValue(KIND_BUNDLE, value); }

CVBundleValue* CVBundleValue::CreatDoubleArray(const CVArray<double, double&>& value) {
    return MakeValue(KIND_DOUBLE_ARRAY, value);
}

CVBundleValue* CVBundleValue::CreatStringArray(const CVArray<CVString, CVString&>& value) {
    return MakeValue(KIND_STRING_ARRAY, value);
}

CVBundleValue* CVBundleValue::CreatBundleArray(const CVArray<CVBundle, CVBundle&>& value) {
    return MakeValue(KIND_BUNDLE_ARRAY, value);
}

// Goes through the creators, so a nested bundle is copied by CVBundle's assignment, which clones
// each of its values in turn.
CVBundleValue* CVBundleValue::Clone(const CVBundleValue* value) {
    if (!value || !value->m_pValue) return nullptr;
    switch (value->m_nKind) {
        case KIND_BOOL: return CreatBool(value->GetBool());
        case KIND_DOUBLE: return CreatDouble(value->GetDouble());
        case KIND_STRING: return CreatString(*value->GetString());
        case KIND_BUNDLE: return CreatBundle(*value->GetBundle());
        case KIND_DOUBLE_ARRAY: return CreatDoubleArray(*value->GetDoubleArray());
        case KIND_STRING_ARRAY: return CreatStringArray(*value->GetStringArray());
        case KIND_BUNDLE_ARRAY: return CreatBundleArray(*value->GetBundleArray());
        default: return nullptr;
    }
}

void CVBundleValue::Release(CVBundleValue* value) { VDelete(value); }

// None of these getters checks the kind or a null payload; Find, Clone and BundleValueToJson do so
// before calling them.
int CVBundleValue::GetBool() const { return *static_cast<const int32_t*>(m_pValue); }
double CVBundleValue::GetDouble() const { return *static_cast<const double*>(m_pValue); }
float CVBundleValue::GetFloat() const { return DoubleToFloat(GetDouble()); }
int CVBundleValue::GetInt() const { return DoubleToInt(GetDouble()); }
CVString* CVBundleValue::GetString() const { return static_cast<CVString*>(m_pValue); }
CVBundle* CVBundleValue::GetBundle() const { return static_cast<CVBundle*>(m_pValue); }

CVArray<double, double&>* CVBundleValue::GetDoubleArray() const {
    return static_cast<CVArray<double, double&>*>(m_pValue);
}

CVArray<CVString, CVString&>* CVBundleValue::GetStringArray() const {
    return static_cast<CVArray<CVString, CVString&>*>(m_pValue);
}

CVArray<CVBundle, CVBundle&>* CVBundleValue::GetBundleArray() const {
    return static_cast<CVArray<CVBundle, CVBundle&>*>(m_pValue);
}

// An empty bundle still becomes {}, while an empty array gives no item, so its key is missing from
// the JSON.
cJSON* CVBundleValue::BundleValueToJson(const CVBundleValue* value) {
    if (!value || !value->m_pValue) return nullptr;
    switch (value->m_nKind) {
        case KIND_BOOL: return value->GetBool() ? cJSON_CreateTrue() : cJSON_CreateFalse();
        case KIND_DOUBLE: return cJSON_CreateNumber(value->GetDouble());
        case KIND_STRING: {
            char* text = CVBundle::GetCString(*value->GetString());
            if (!text) return nullptr;
            cJSON* item = cJSON_CreateString(text);
            CVMem::Deallocate(text);
            return item;
        }
        case KIND_BUNDLE: return value->GetBundle()->SerializeToJson();
        case KIND_DOUBLE_ARRAY: {
            const CVArray<double, double&>* a = value->GetDoubleArray();
            if (a->GetSize() < 1) return nullptr;
            return cJSON_CreateDoubleArray(a->GetData(), a->GetSize());
        }
        case KIND_STRING_ARRAY: {
            const CVArray<CVString, CVString&>* a = value->GetStringArray();
            int count = a->GetSize();
            if (count < 1) return nullptr;
            // The texts are converted before the array is built. made counts the successful ones,
            // so the cleanup frees exactly those, also when a conversion fails halfway; cJSON
            // keeps its own copies.
            char** texts = VNewArray<char*>(static_cast<uint32_t>(count));
            if (!texts) return nullptr;
            cJSON* item = nullptr;
            int made = 0;
            while (made < count && (texts[made] = CVBundle::GetCString(a->GetAt(made))) != nullptr) ++made;
            if (made == count) item = cJSON_CreateStringArray(texts, count);
            for (int i = 0; i < made; ++i) CVMem::Deallocate(texts[i]);
            VDelete(texts);
            return item;
        }
        case KIND_BUNDLE_ARRAY: {
            const CVArray<CVBundle, CVBundle&>* a = value->GetBundleArray();
            if (a->GetSize() < 1) return nullptr;
            cJSON* array = cJSON_CreateArray();
            if (!array) return nullptr;
            for (int i = 0; i < a->GetSize(); ++i) {
                cJSON* object = a->GetAt(i).SerializeToJson();
                // One failed element discards the whole array, since a shorter one would shift the
                // indexes of the rest. Deleting the array also frees the objects already added to
                // it.
                if (!object) {
                    cJSON_Delete(array);
                    return nullptr;
                }
                cJSON_AddItemToArray(array, object);
            }
            return array;
        }
        default: return nullptr;
    }
}

// InitWithJsonObject calls this for each member and is called back for objects, so the recursion
// is as deep as the JSON nesting. JSON null has no kind here and gives a null pointer, which makes
// the caller skip that member.
CVBundleValue* CVBundleValue::JsonToBundleValue(const cJSON* item) {
    if (!item) return nullptr;
    switch (item->type) {
        case cJSON_False: return CreatBool(0);
        case cJSON_True: return CreatBool(1);
        case cJSON_Number: return CreatDouble(item->valuedouble);
        case cJSON_String: return CreatString(CVString(item->valuestring));
        case cJSON_Object: {
            // Read straight into the new value: reading into a local and copying it in would copy
            // every nested level once more per level above it, quadratic in the nesting depth.
            CVBundleValue* value = CreatBundle(CVBundle());
            if (!value) return nullptr;
            value->GetBundle()->InitWithJsonObject(item);
            return value;
        }
        case cJSON_Array: break;
        default: return nullptr;
    }
    const cJSON* first = item->child;
    if (!first) return nullptr;
    // A typed array needs elements of one type, so [1, "a"] is refused. True and false are
    // distinct cJSON types: [true, false] stops here, and [true, true] falls to the default below,
    // as do nested arrays.
    for (const cJSON* c = first->next; c; c = c->next) {
        if (c->type != first->type) return nullptr;
    }
    switch (first->type) {
        case cJSON_String: {
            CVArray<CVString, CVString&> texts;
            for (const cJSON* c = first; c; c = c->next) {
                CVString text(c->valuestring);
                int before = texts.GetSize();
                texts.Add(text);
                if (texts.GetSize() == before) return nullptr;  // no memory
            }
            return CreatStringArray(texts);
        }
        case cJSON_Object: {
            // As for an object: each bundle is read in its final place, never copied.
            CVBundleValue* value = CreatBundleArray(CVArray<CVBundle, CVBundle&>());
            if (!value) return nullptr;
            CVArray<CVBundle, CVBundle&>* bundles = value->GetBundleArray();
            const int count = cJSON_GetArraySize(const_cast<cJSON*>(item));
            bundles->SetSize(count, -1);
            if (bundles->GetSize() != count) {  // no memory
                Release(value);
                return nullptr;
            }
            // The size was counted from this same child list, so i stays below count, and the type
            // check above has shown each child to be an object.
            int i = 0;
            for (const cJSON* c = first; c; c = c->next) bundles->ElementAt(i++).InitWithJsonObject(c);
            return value;
        }
        case cJSON_Number: {
            CVArray<double, double&> numbers;
            for (const cJSON* c = first; c; c = c->next) {
                double d = c->valuedouble;
                int before = numbers.GetSize();
                numbers.Add(d);
                if (numbers.GetSize() == before) return nullptr;
            }
            return CreatDoubleArray(numbers);
        }
        default: return nullptr;
    }
}

// ---- CVBundle ----

CVBundle::CVBundle() : m_map(10) {}

CVBundle::CVBundle(const CVBundle& other) : m_map(10) { *this = other; }

CVBundle& CVBundle::operator=(const CVBundle& other) {
    // Without this test, Clear would destroy the source before it is read. For the same reason
    // other must not be a bundle held inside this one.
    if (this == &other) return *this;
    Clear();
    void* position = other.m_map.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        other.m_map.GetNextAssoc(position, key, value);
        // A key without a value is not carried over, so ContainsKey may give 1 in the source and 0
        // in the copy.
        if (value) m_map.SetAt(KeyText(key), CVBundleValue::Clone(static_cast<CVBundleValue*>(value)));
    }
    return *this;
}

CVBundle::~CVBundle() { Clear(); }

// The walk frees the values and RemoveAll then drops the entries. In between the map holds dead
// pointers, so nothing may look up a key there.
void CVBundle::Clear() {
    void* position = m_map.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        m_map.GetNextAssoc(position, key, value);
        CVBundleValue::Release(static_cast<CVBundleValue*>(value));
    }
    m_map.RemoveAll();
}

int CVBundle::Remove(const CVString& key) {
    void* value = nullptr;
    if (m_map.Lookup(KeyText(key), value)) {
        CVBundleValue::Release(static_cast<CVBundleValue*>(value));
        m_map.RemoveKey(KeyText(key));
    }
    return 1;
}

int CVBundle::ContainsKey(const CVString& key) const {
    void* value = nullptr;
    return m_map.Lookup(KeyText(key), value) ? 1 : 0;
}

void CVBundle::GetKeys(CVArray<CVString, CVString&>& keys) const {
    void* position = m_map.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        m_map.GetNextAssoc(position, key, value);
        keys.Add(key);
    }
}

// Takes ownership of value, which may be null. SetAt without the Remove would overwrite the old
// pointer and leak its value.
void CVBundle::Store(const CVString& key, CVBundleValue* value) {
    Remove(key);
    m_map.SetAt(KeyText(key), value);
}

void CVBundle::SetBool(const CVString& key, int value) { Store(key, CVBundleValue::CreatBool(value)); }
void CVBundle::SetInt(const CVString& key, int value) { Store(key, CVBundleValue::CreatInt(value)); }
void CVBundle::SetFloat(const CVString& key, float value) { Store(key, CVBundleValue::CreatFloat(value)); }
void CVBundle::SetDouble(const CVString& key, double value) { Store(key, CVBundleValue::CreatDouble(value)); }

// The copy is made while the argument is evaluated, before Store releases the old value, so value
// may be the very string stored under this key.
void CVBundle::SetString(const CVString& key, const CVString& value) {
    Store(key, CVBundleValue::CreatString(value));
}

void CVBundle::SetBundle(const CVString& key, const CVBundle& value) {
    // Copy first: value may be a bundle stored under this very key.
    CVBundleValue* copy = CVBundleValue::CreatBundle(value);
    Store(key, copy);
}

// As in SetBundle, the copy comes before Store because value may be the array that Store is about
// to release. The next two setters keep the same order.
void CVBundle::SetDoubleArray(const CVString& key, const CVArray<double, double&>& value) {
    CVBundleValue* copy = CVBundleValue::CreatDoubleArray(value);
    Store(key, copy);
}

void CVBundle::SetStringArray(const CVString& key, const CVArray<CVString, CVString&>& value) {
    CVBundleValue* copy = CVBundleValue::CreatStringArray(value);
    Store(key, copy);
}

void CVBundle::SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value) {
    CVBundleValue* copy = CVBundleValue::CreatBundleArray(value);
    Store(key, copy);
}

// There is no conversion between kinds: a bool, or the string "5", read with GetInt is a mismatch
// and gives 0. A key stored with a null value looks the same as a missing one.
CVBundleValue* CVBundle::Find(const CVString& key, int kind) const {
    void* value = nullptr;
    if (!m_map.Lookup(KeyText(key), value) || !value) return nullptr;
    CVBundleValue* v = static_cast<CVBundleValue*>(value);
    return v->m_nKind == kind && v->m_pValue ? v : nullptr;
}

int CVBundle::GetBool(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_BOOL);
    return v ? v->GetBool() : 0;
}

// Serves whatever any numeric setter stored: after SetFloat with 2.75, GetInt gives 2.
int CVBundle::GetInt(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_DOUBLE);
    return v ? v->GetInt() : 0;
}

float CVBundle::GetFloat(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_DOUBLE);
    return v ? v->GetFloat() : 0.0f;
}

double CVBundle::GetDouble(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_DOUBLE);
    return v ? v->GetDouble() : 0.0;
}

// This and the pointer getters below return the stored object itself, so a change made through the
// pointer changes the bundle.
CVString* CVBundle::GetString(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_STRING);
    return v ? v->GetString() : nullptr;
}

CVBundle* CVBundle::GetBundle(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_BUNDLE);
    return v ? v->GetBundle() : nullptr;
}

CVArray<double, double&>* CVBundle::GetDoubleArray(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_DOUBLE_ARRAY);
    return v ? v->GetDoubleArray() : nullptr;
}

CVArray<CVString, CVString&>* CVBundle::GetStringArray(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_STRING_ARRAY);
    return v ? v->GetStringArray() : nullptr;
}

CVArray<CVBundle, CVBundle&>* CVBundle::GetBundleArray(const CVString& key) const {
    CVBundleValue* v = Find(key, CVBundleValue::KIND_BUNDLE_ARRAY);
    return v ? v->GetBundleArray() : nullptr;
}

cJSON* CVBundle::SerializeToJson() const {
    cJSON* object = cJSON_CreateObject();
    if (!object) return nullptr;
    void* position = m_map.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        m_map.GetNextAssoc(position, key, value);
        cJSON* item = CVBundleValue::BundleValueToJson(static_cast<CVBundleValue*>(value));
        // GetNextAssoc has already moved position on, so continue reaches the next entry. A member
        // that cannot be converted is left out and the rest is kept.
        if (!item) continue;
        char* name = GetCString(key);
        if (!name) {
            cJSON_Delete(item);
            continue;
        }
        // The object takes over item but keeps its own copy of name, which is why only name is
        // freed next.
        cJSON_AddItemToObject(object, name, item);
        CVMem::Deallocate(name);
    }
    return object;
}

void CVBundle::SerializeToString(CVString& out) const {
    cJSON* json = SerializeToJson();
    if (!json) return;
    char* text = cJSON_Print(json);
    cJSON_Delete(json);
    if (!text) return;
    out = text;
    // The printed text is released through CVMem, so cJSON has to allocate from there as well.
    CVMem::Deallocate(text);
}

int CVBundle::InitWithJsonObject(const cJSON* object) {
    if (!object || object->type != cJSON_Object) return 0;
    for (const cJSON* member = object->child; member; member = member->next) {
        CVBundleValue* value = CVBundleValue::JsonToBundleValue(member);
        // A skipped member leaves alone what is already stored under its name: reading {"a": null}
        // into a bundle where a is 1 keeps the 1.
        if (!value) continue;
        Store(CVString(member->string), value);
    }
    return 1;
}

int CVBundle::InitWithString(const CVString& text) {
    char* gbk = GetCString(text);
    if (!gbk) return 0;
    cJSON* json = cJSON_Parse(gbk);
    // The parsed tree holds its own copies of the strings, so the source text can be freed before
    // the tree is read.
    CVMem::Deallocate(gbk);
    if (json) {
        InitWithJsonObject(json);
        cJSON_Delete(json);
    }
    return 1;
}

char* CVBundle::GetCString(const CVString& text) {
    const unsigned short* units = text;
    int length = text.GetLength();
    // This call only measures; the second one writes. The byte count can differ from the unit
    // count: one Chinese character is one unit but two bytes in GBK, so it needs a block of 3 with
    // the terminator.
    int size = units && length > 0 ? VUtil_WideCharToMultiByte(0, units, length, nullptr, 0, nullptr, nullptr) : 0;
    if (size < 0) size = 0;
    char* out = static_cast<char*>(CVMem::Allocate(static_cast<size_t>(size) + 1));
    if (!out) return nullptr;
    if (size > 0) size = VUtil_WideCharToMultiByte(0, units, length, out, size, nullptr, nullptr);
    // The terminator goes after the bytes the second call reports; a result of 0 or less gives an
    // empty string.
    out[size > 0 ? size : 0] = 0;
    return out;
}

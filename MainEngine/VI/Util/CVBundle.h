// CVBundle: the engine's typed key-value record, with a JSON form in both directions.
//
// Text keys, each holding one value of seven kinds: bool, double, string, bundle, double array,
// string array, bundle array. Integers and floats are kept as doubles, so a value read back from JSON
// is read with the same getters as one set in code. A getter of the wrong kind, or of a missing key,
// gives 0, 0.0 or null, so a bundle read from a service answer can be asked for any key and kind.
//
// A bundle owns its values and a value owns its payload; copies are deep. Keys are visited in the
// hash map's iteration order, which is also the member order of the JSON form. No locks: a bundle
// belongs to one thread at a time.
#ifndef VI_UTIL_CVBUNDLE_H
#define VI_UTIL_CVBUNDLE_H

#include <stdint.h>

#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"
#include "cJSON.h"

class CVBundle;

class CVBundleValue {
public:
    enum {
        KIND_NONE = 0,
        KIND_BOOL = 1,
        KIND_DOUBLE = 2,
        KIND_STRING = 3,
        KIND_BUNDLE = 4,
        KIND_DOUBLE_ARRAY = 5,
        KIND_STRING_ARRAY = 6,
        KIND_BUNDLE_ARRAY = 7
    };

    CVBundleValue();
    virtual ~CVBundleValue();

    // A new value (a counted block of one) holding a copy of the argument; null when memory runs
    // out. Int and float make a double value.
    static CVBundleValue* CreatBool(int value);
    static CVBundleValue* CreatInt(int value);
    static CVBundleValue* CreatFloat(float value);
    static CVBundleValue* CreatDouble(double value);
    static CVBundleValue* CreatString(const CVString& value);
    static CVBundleValue* CreatBundle(const CVBundle& value);
    static CVBundleValue* CreatDoubleArray(const CVArray<double, double&>& value);
    static CVBundleValue* CreatStringArray(const CVArray<CVString, CVString&>& value);
    static CVBundleValue* CreatBundleArray(const CVArray<CVBundle, CVBundle&>& value);

    // A new value of the same kind and a copy of the payload; null for null or a kind outside 1..7.
    static CVBundleValue* Clone(const CVBundleValue* value);
    // Destroys and frees a value made by a creator; null does nothing.
    static void Release(CVBundleValue* value);

    // The payload read as the named type; only for a value of the matching kind.
    int GetBool() const;
    double GetDouble() const;
    float GetFloat() const;
    int GetInt() const;
    CVString* GetString() const;
    CVBundle* GetBundle() const;
    CVArray<double, double&>* GetDoubleArray() const;
    CVArray<CVString, CVString&>* GetStringArray() const;
    CVArray<CVBundle, CVBundle&>* GetBundleArray() const;

    // The JSON item of a value, or null (no item for a null value, an empty array, an unknown kind
    // or when memory runs out).
    static cJSON* BundleValueToJson(const CVBundleValue* value);
    // A new value read from a JSON item, or null (null, an empty or mixed array, or no memory).
    static CVBundleValue* JsonToBundleValue(const cJSON* item);

    int32_t m_nKind;  // one of KIND_*
    void* m_pValue;   // owned payload, a counted block of one object of the kind's type

private:
    CVBundleValue(const CVBundleValue&) = delete;
    CVBundleValue& operator=(const CVBundleValue&) = delete;
};

class CVBundle {
public:
    CVBundle();
    CVBundle(const CVBundle& other);
    CVBundle& operator=(const CVBundle& other);
    ~CVBundle();

    void Clear();
    // Releases the key's value, if any, and removes the key; 1.
    int Remove(const CVString& key);
    int ContainsKey(const CVString& key) const;
    // Appends every key in iteration order; keys is not emptied first.
    void GetKeys(CVArray<CVString, CVString&>& keys) const;

    // Each first removes the key, then stores a copy of the argument. When memory runs out the key
    // stays with no value: ContainsKey gives 1 and every getter the missing-key result.
    void SetBool(const CVString& key, int value);
    void SetInt(const CVString& key, int value);
    void SetFloat(const CVString& key, float value);
    void SetDouble(const CVString& key, double value);
    void SetString(const CVString& key, const CVString& value);
    void SetBundle(const CVString& key, const CVBundle& value);
    void SetDoubleArray(const CVString& key, const CVArray<double, double&>& value);
    void SetStringArray(const CVString& key, const CVArray<CVString, CVString&>& value);
    void SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value);

    int GetBool(const CVString& key) const;
    // The stored double truncated toward zero (clamped to the int range), rounded to a float, or as it is.
    int GetInt(const CVString& key) const;
    float GetFloat(const CVString& key) const;
    double GetDouble(const CVString& key) const;
    // The stored payload, valid until the key is set again, removed or cleared; null otherwise.
    CVString* GetString(const CVString& key) const;
    CVBundle* GetBundle(const CVString& key) const;
    CVArray<double, double&>* GetDoubleArray(const CVString& key) const;
    CVArray<CVString, CVString&>* GetStringArray(const CVString& key) const;
    CVArray<CVBundle, CVBundle&>* GetBundleArray(const CVString& key) const;

    // A new JSON object holding the bundle, owned by the caller; null when it cannot be created.
    cJSON* SerializeToJson() const;
    // out = the formatted JSON text of the bundle; out is left as it was when it cannot be built.
    void SerializeToString(CVString& out) const;
    // Reads the members of a JSON object into the bundle (which is not cleared first; of two members
    // of one name the later wins). 0 when object is null or not an object, else 1.
    int InitWithJsonObject(const cJSON* object);
    // Parses the text and reads the object it holds. 1, also when the text is not a JSON object (which
    // reads nothing); 0 only when the GBK copy of the text cannot be allocated.
    int InitWithString(const CVString& text);

    // A new zero-terminated GBK copy of text (empty for an empty string), allocated with
    // CVMem::Allocate and freed by the caller with CVMem::Deallocate; null when memory runs out.
    static char* GetCString(const CVString& text);

private:
    CVBundleValue* Find(const CVString& key, int kind) const;
    void Store(const CVString& key, CVBundleValue* value);

    CVMapStringToPtr m_map;  // key -> owned CVBundleValue* (null after a failed creation)
};

#endif

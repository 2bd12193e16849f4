// CHttpFormFields: the form fields of a POST as name/value pairs, kept in the order in which each
// name was first set. Services that read a form as a sequence (the account synchronisation takes
// zquss, post_data, local_data_version, type in that order; so does the voice search) see the
// fields as the caller added them, where a hash map sent them in its own order. Setting a name
// again replaces its value in place. Forms hold a handful of fields, so look-ups are linear.
// No locks: the owner (a request, or the HTTP client under its pending lock) guards it.
#ifndef NET_CHTTPFORMFIELDS_H
#define NET_CHTTPFORMFIELDS_H

#include "CVArray.h"
#include "CVString.h"

class CHttpFormFields {
public:
    // Sets or replaces; 0 when memory runs out (the form is then as it was).
    int SetAt(const CVString& name, const CVString& value)
    {
        for (int i = 0; i < m_aNames.GetSize(); ++i) {
            if (m_aNames[i].Compare(name) == 0) {
                m_aValues[i] = value;
                return 1;
            }
        }
        int n = m_aNames.GetSize();
        CVString nameCopy(name), valueCopy(value);
        m_aNames.Add(nameCopy);
        m_aValues.Add(valueCopy);
        if (m_aNames.GetSize() != n + 1 || m_aValues.GetSize() != n + 1) {
            m_aNames.SetSize(n);
            m_aValues.SetSize(n);
            return 0;
        }
        return 1;
    }
    int GetCount() const { return m_aNames.GetSize(); }
    const CVString& NameAt(int i) const { return m_aNames[i]; }
    const CVString& ValueAt(int i) const { return m_aValues[i]; }
    void RemoveAll()
    {
        m_aNames.RemoveAll();
        m_aValues.RemoveAll();
    }

private:
    CVArray<CVString, CVString&> m_aNames;
    CVArray<CVString, CVString&> m_aValues;
};

#endif

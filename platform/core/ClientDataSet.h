#pragma once

#include "platform/core/CoreExport.h"
#include "platform/core/Dispatch.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class TSocketConnection;

// How a server object hands a provider's records to a client dataset: the
// method below, called with the provider's name, answers the record packet
// [field names (array 0..k-1), records (array 0..n-1 of arrays 0..k-1)].
inline constexpr const char* kProviderGetRecords = "ProviderGetRecords";
QV_CORE_EXPORT Variant MakeRecordPacket(const std::vector<std::string>& fieldNames,
                                        const std::vector<std::vector<Variant>>& records);

class TClientDataSet;

// One field of the current record.
class QV_CORE_EXPORT TField
{
public:
    const std::string& FieldName() const { return m_name; }
    Variant Value() const;
    std::string AsString() const { return Value().ToString(); }
    // Writes into the record being edited; raises unless the dataset is in
    // edit state.
    void SetValue(const Variant& value);
    void SetAsString(const std::string& value) { SetValue(Variant(value)); }
    // The text that names the field to the user (a label beside a control
    // that shows it); the field's name unless one was given. Given labels
    // stay when the dataset is opened again.
    std::string DisplayLabel() const;
    void SetDisplayLabel(std::string label);

private:
    friend class TClientDataSet;
    TField(TClientDataSet& dataSet, std::size_t index, std::string name)
        : m_dataSet(&dataSet), m_index(index), m_name(std::move(name))
    {
    }
    TClientDataSet* m_dataSet;
    std::size_t m_index;
    std::string m_name;
};

// Raised for misuse of a dataset: closed, no such field, no such index, not
// in edit state, no provider.
class QV_CORE_EXPORT EDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The records of a named provider of the application server, fetched when the
// dataset opens and then held here: the cursor moves over them, a record can
// be found by the key of an index, and edits are posted to the local copy
// only (the server changes through its own calls).
class QV_CORE_EXPORT TClientDataSet
{
public:
    std::string ProviderName;
    // The connection whose AppServer serves the provider; it must outlive the
    // dataset's Open.
    TSocketConnection* RemoteServer = nullptr;

    void Open();
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool active) { active ? Open() : Close(); }

    void First();
    void Next();
    bool Eof() const;
    bool Bof() const;
    int RecordCount() const;
    // 1-based, 0 when there are no records.
    int RecNo() const;

    std::vector<std::string> FieldNames() const { return m_fieldNames; }
    TField FieldByName(std::string_view name);

    // Indexes: a name and its fields separated by ';' ("NCONDITION;CREATOR").
    void AddIndex(std::string name, std::string fields);
    std::string IndexName;
    // Moves to the first record whose index fields equal the key values
    // (compared as texts), with IndexName chosen; false (cursor unmoved) when
    // there is none.
    bool FindKey(std::span<const Variant> keyValues);
    bool FindKey(std::initializer_list<Variant> keyValues)
    {
        return FindKey(std::span<const Variant>(keyValues.begin(), keyValues.size()));
    }

    void Edit();
    void Post();
    void Cancel();
    bool Editing() const { return m_editing; }

private:
    friend class TField;
    std::size_t FieldIndex(std::string_view name) const;
    void RequireActive() const;
    void RequireRecord() const;

    struct IndexDef
    {
        std::string Name;
        std::vector<std::string> Fields;
    };

    bool m_active = false;
    std::vector<std::string> m_fieldNames;
    std::vector<std::vector<Variant>> m_records;
    std::size_t m_cursor = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_editing = false;
    std::vector<Variant> m_editBuffer;
    std::vector<IndexDef> m_indexes;
    // Field name and the label given to it.
    std::vector<std::pair<std::string, std::string>> m_displayLabels;
};

} // namespace qv

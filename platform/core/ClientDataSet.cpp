/*
 * Builds and reads the record packet a provider answers, and keeps its records in memory under a
 * cursor. Open checks every row of the packet before it stores anything; First, Next and FindKey
 * post a pending edit before they move. Edit copies the current record into a buffer that TField
 * reads and writes until Post moves it back or Cancel drops it. Close clears records and fields
 * but keeps indexes and display labels.
 */
#include "platform/core/ClientDataSet.h"

#include "platform/core/IniFile.h"
#include "platform/core/SocketConnection.h"

namespace qv {

// Example: names {"ID","NAME"} and two records give [["ID","NAME"], [[1,"a"],[2,"b"]]], the shape
// Open checks.
Variant MakeRecordPacket(const std::vector<std::string>& fieldNames, const std::vector<std::vector<Variant>>& records)
{
    std::vector<Variant> names(fieldNames.begin(), fieldNames.end());
    std::vector<Variant> rows;
    rows.reserve(records.size());
    for (const auto& record : records)
        rows.push_back(Variant::ArrayOf(record));
    return Variant::ArrayOf({Variant::ArrayOf(std::move(names)), Variant::ArrayOf(std::move(rows))});
}

Variant TField::Value() const
{
    m_dataSet->RequireRecord();
    // While editing, reads come from the buffer, so a value set and not yet posted is seen.
    if (m_dataSet->m_editing)
        return m_dataSet->m_editBuffer[m_index];
    return m_dataSet->m_records[m_dataSet->m_cursor][m_index];
}

void TField::SetValue(const Variant& value)
{
    if (!m_dataSet->m_editing)
        throw EDatabaseError("Dataset not in edit or insert mode");
    m_dataSet->m_editBuffer[m_index] = value;
}

std::string TField::DisplayLabel() const
{
    // Labels live in the dataset and are matched by name ignoring ASCII case, so every TField of
    // one name shares them.
    for (const auto& [field, label] : m_dataSet->m_displayLabels)
        if (SameTextAscii(field, m_name))
            return label;
    return m_name;
}

void TField::SetDisplayLabel(std::string label)
{
    for (auto& [field, given] : m_dataSet->m_displayLabels)
        if (SameTextAscii(field, m_name)) {
            given = std::move(label);
            return;
        }
    m_dataSet->m_displayLabels.emplace_back(m_name, std::move(label));
}

void TClientDataSet::Open()
{
    if (m_active)
        return;
    if (ProviderName.empty())
        throw EDatabaseError("Missing data provider or data packet");
    const DispatchPtr server = RemoteServer ? RemoteServer->AppServer() : nullptr;
    if (!server)
        throw EDatabaseError("Remote server for provider " + ProviderName + " is not connected");
    const Variant packet = server->Call(kProviderGetRecords, {Variant(ProviderName)});
    // The packet comes from another program: check its shape before trusting it.
    if (!packet.IsArray() || packet.DimCount() != 1 || packet.ElementCount() != 2 || !packet[0].IsArray() ||
        !packet[1].IsArray())
        throw EDatabaseError("Provider " + ProviderName + " answered a malformed record packet");
    const Variant& names = packet[packet.LowBound()];
    const Variant& rows = packet[packet.LowBound() + 1];
    std::vector<std::string> fieldNames;
    for (const Variant& n : names.Elements())
        fieldNames.push_back(n.ToString());
    std::vector<std::vector<Variant>> records;
    for (const Variant& row : rows.Elements()) {
        // One short or long row rejects the whole packet; nothing has been stored yet, so the
        // dataset stays closed.
        if (!row.IsArray() || row.ElementCount() != fieldNames.size())
            throw EDatabaseError("Provider " + ProviderName + " answered a record with the wrong number of fields");
        records.emplace_back(row.Elements().begin(), row.Elements().end());
    }
    m_fieldNames = std::move(fieldNames);
    m_records = std::move(records);
    m_active = true;
    m_editing = false;
    // Puts the cursor on record 0, with Eof already true when the packet held no rows.
    First();
}

void TClientDataSet::Close()
{
    m_active = false;
    m_editing = false;
    m_records.clear();
    m_fieldNames.clear();
    m_cursor = 0;
    m_eof = m_bof = true;
}

void TClientDataSet::RequireActive() const
{
    if (!m_active)
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::RequireRecord() const
{
    RequireActive();
    if (m_records.empty())
        throw EDatabaseError("The dataset holds no record");
}

void TClientDataSet::First()
{
    RequireActive();
    if (m_editing)
        Post();
    m_cursor = 0;
    m_bof = true;
    m_eof = m_records.empty();
}

void TClientDataSet::Next()
{
    RequireActive();
    if (m_editing)
        Post();
    // At the last record the cursor stays where it is and only Eof turns true; with no records Eof
    // is set at once.
    if (m_cursor + 1 < m_records.size()) {
        ++m_cursor;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

bool TClientDataSet::Eof() const
{
    return !m_active || m_eof;
}

bool TClientDataSet::Bof() const
{
    return !m_active || m_bof;
}

int TClientDataSet::RecordCount() const
{
    RequireActive();
    return static_cast<int>(m_records.size());
}

int TClientDataSet::RecNo() const
{
    return m_active && !m_records.empty() ? static_cast<int>(m_cursor) + 1 : 0;
}

std::size_t TClientDataSet::FieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_fieldNames.size(); ++i)
        if (SameTextAscii(m_fieldNames[i], name))
            return i;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

TField TClientDataSet::FieldByName(std::string_view name)
{
    RequireActive();
    const std::size_t index = FieldIndex(name);
    // The field keeps the column index, not the name: it reads whatever column sits at that
    // position.
    return TField(*this, index, m_fieldNames[index]);
}

void TClientDataSet::AddIndex(std::string name, std::string fields)
{
    // Example: "NCONDITION;;CREATOR;" gives two fields, as empty pieces are dropped; an empty text
    // gives none.
    IndexDef def{std::move(name), {}};
    std::size_t start = 0;
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(';', start), fields.size());
        if (end > start)
            def.Fields.push_back(fields.substr(start, end - start));
        start = end + 1;
    }
    m_indexes.push_back(std::move(def));
}

bool TClientDataSet::FindKey(std::span<const Variant> keyValues)
{
    RequireActive();
    const IndexDef* index = nullptr;
    // The loop does not stop at a match, so of two same-named indexes the later is used.
    for (const IndexDef& def : m_indexes)
        if (SameTextAscii(def.Name, IndexName))
            index = &def;
    if (!index)
        throw EDatabaseError("Index '" + IndexName + "' not found");
    // Fewer key values than index fields are allowed and match on the leading fields only.
    if (keyValues.empty() || keyValues.size() > index->Fields.size())
        throw EDatabaseError("Index '" + IndexName + "' has " + std::to_string(index->Fields.size()) +
                             " fields, " + std::to_string(keyValues.size()) + " key values given");
    // Field names are resolved before a pending edit is posted, so an unknown field raises with
    // the edit still open.
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < keyValues.size(); ++i)
        columns.push_back(FieldIndex(index->Fields[i]));
    if (m_editing)
        Post();
    for (std::size_t r = 0; r < m_records.size(); ++r) {
        bool match = true;
        for (std::size_t i = 0; i < columns.size() && match; ++i)
            match = m_records[r][columns[i]].ToString() == keyValues[i].ToString();
        if (match) {
            m_cursor = r;
            m_bof = r == 0;
            m_eof = false;
            return true;
        }
    }
    // On a miss the cursor, Bof and Eof keep their values.
    return false;
}

void TClientDataSet::Edit()
{
    RequireRecord();
    // A second Edit keeps the buffer, so earlier unposted changes are not lost.
    if (m_editing)
        return;
    m_editBuffer = m_records[m_cursor];
    m_editing = true;
}

void TClientDataSet::Post()
{
    if (!m_editing)
        return;
    // The buffer goes back into the record it was copied from, since moving the cursor posts
    // first.
    m_records[m_cursor] = std::move(m_editBuffer);
    m_editBuffer.clear();
    m_editing = false;
}

void TClientDataSet::Cancel()
{
    // Drops unposted changes; the record keeps its last posted values.
    m_editBuffer.clear();
    m_editing = false;
}

} // namespace qv

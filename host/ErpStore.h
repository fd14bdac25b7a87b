#pragma once

#include "platform/core/Variant.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvex::host {

// A failure of the ERP data's store: the text names the file or the address
// (never its password) and the reason.
class EErpStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The interface a statement of a store implements; see ErpStatement.
class ErpStatementImpl
{
public:
    virtual ~ErpStatementImpl() = default;
    virtual void Bind(int index, std::string_view text) = 0;
    virtual void Bind(int index, long long value) = 0;
    virtual void Bind(int index, double value) = 0;
    virtual int ParameterCount() const = 0;
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    virtual int ColumnCount() = 0;
    virtual std::string ColumnName(int column) = 0;
    virtual std::string Text(int column) const = 0;
    // A number column as a float; a text reads as the number it starts with.
    virtual double Real(int column) const = 0;
    virtual qv::Variant Value(int column) const = 0;
};

// The ERP data of a company: an SQLite file (the embedded default) or a
// PostgreSQL database, chosen by the address: "postgresql://..." (or
// "postgres://...") is a PostgreSQL connection URI, anything else a file.
//
// Statements are written once, in SQLite's dialect with ?N parameters; the
// PostgreSQL store translates them (PostgresDialect.h), so that the same
// statement answers the same rows from either store.
class ErpStore
{
public:
    enum class Access { ReadWrite, ReadOnly };

    static bool IsPostgresAddress(std::string_view address);
    // Raises EErpStoreError naming the address and the reason.
    static std::unique_ptr<ErpStore> Open(const std::string& address, Access access);

    virtual ~ErpStore() = default;
    ErpStore(const ErpStore&) = delete;
    ErpStore& operator=(const ErpStore&) = delete;

    virtual bool IsPostgres() const = 0;
    // The file, or the address with its password hidden: for messages.
    const std::string& Name() const { return m_name; }

    // Runs statements without parameters that answer no rows.
    virtual void Exec(const std::string& sql) = 0;
    // One transaction around the statements that follow, until Commit or
    // Rollback; Rollback after a failed statement is always allowed.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool HasTable(const std::string& table) = 0;
    // The version the ERP schema was built with, 0 when it is not marked.
    virtual int SchemaVersion() = 0;

    virtual std::unique_ptr<ErpStatementImpl> Prepare(std::string_view sql) const = 0;

protected:
    explicit ErpStore(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

// A statement on a store: parameters are bound by position from 1, rows are
// read one at a time with Step. A query on PostgreSQL runs when it is first
// stepped (or its columns are asked for) and reads its rows in batches, so
// that a statement over a hundred thousand rows never holds them all.
class ErpStatement
{
public:
    ErpStatement(const ErpStore& store, std::string_view sql) : m_impl(store.Prepare(sql)) {}

    void Bind(int index, std::string_view text) { m_impl->Bind(index, text); }
    void Bind(int index, const std::string& text) { m_impl->Bind(index, std::string_view(text)); }
    void Bind(int index, const char* text) { m_impl->Bind(index, std::string_view(text)); }
    void Bind(int index, long long value) { m_impl->Bind(index, value); }
    void Bind(int index, double value) { m_impl->Bind(index, value); }
    // The largest parameter number the statement uses.
    int ParameterCount() const { return m_impl->ParameterCount(); }
    // True while there is a row; raises EErpStoreError.
    bool Step() { return m_impl->Step(); }
    // Ready to run again; the bindings are cleared.
    void Reset() { m_impl->Reset(); }

    int ColumnCount() const { return m_impl->ColumnCount(); }
    std::string ColumnName(int column) const { return m_impl->ColumnName(column); }
    std::string Text(int column) const { return m_impl->Text(column); }
    long long Integer(int column) const;
    double Real(int column) const { return m_impl->Real(column); }
    // The column as the value it holds: text, integer, float, or an empty
    // text for NULL.
    qv::Variant Value(int column) const { return m_impl->Value(column); }
    // The current row as an array 0..n-1.
    qv::Variant Row() const;

private:
    std::unique_ptr<ErpStatementImpl> m_impl;
};

} // namespace halvex::host

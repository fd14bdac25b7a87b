#pragma once

#include "host/DataLimit.h"
#include "host/Language.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::host {

// The look-ups the forms make by table and query number. The forms know a
// query only by its number; what it reads and in which order it answers is
// fixed here, the parameters of the call are bound to ?1, ?2, ... as texts.

// A validated look-up (CheckValue, QueryData): one record, or all records
// with QueryData.
struct CheckQuery
{
    const char* Table;
    const char* Number;
    int ParamCount; // parameters the call must pass at least
    const char* Sql;
    const char* LimitColumn; // restricted by the data limit ("" none)
};

// A column of a lookup window: its SQL expression and its header.
struct LookupColumn
{
    const char* Expr;
    Texts Caption;
};

// A lookup window's query (F2GetData). The first column is the key: typed
// text finds rows whose key starts with it, or whose second column contains
// it; keys of the scripted picks are compared with it.
struct LookupQuery
{
    const char* Table;
    const char* Number;
    Texts Title;
    int ParamCount;
    const char* From;
    const char* Where; // uses ?1..?ParamCount
    // The parameter is bound as PrefixPattern of the text passed.
    bool PrefixParam;
    std::vector<LookupColumn> Columns;
    const char* LimitColumn;
};

// A LIKE pattern (escape character \) matching the texts that start with text.
std::string PrefixPattern(std::string_view text);

// Null when the table has no such query.
const CheckQuery* FindCheckQuery(std::string_view table, std::string_view number);
const LookupQuery* FindLookupQuery(std::string_view table, std::string_view number);

} // namespace halvex::host

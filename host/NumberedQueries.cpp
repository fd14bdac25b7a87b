#include "host/NumberedQueries.h"

#include "platform/core/AsciiCase.h"

namespace halvex::host {

namespace {

const CheckQuery kCheckQueries[] = {
    // The program: [0] name, [1] module, [2] kind, [3] direct query barred,
    // [4] keep a log of direct queries, [5] traditional name, [6] order,
    // [7] English name.
    {"ADMMB", "01", 1,
     "SELECT MB002, MB003, MB004, MB008, MB005, MB006, MB009, MB007 FROM ADMMB WHERE MB001 = ?1",
     ""},
    // The program by its upper-case code: [3] "Y" bars the direct query.
    {"ADMMB", "11", 1, "SELECT MB001, MB002, MB004, MB008 FROM ADMMB WHERE UPPER(MB001) = ?1", ""},
    // A report's note and sign-in: [0] note, [1] note may be changed, [2]
    // note on every page, [3..5] note lines, [6] sign-in, [7] sign-in may be
    // changed, [8] sign-in on every page, [9..11] sign-in lines.
    {"CMSMT", "01", 1,
     "SELECT t.MT002, t.MT003, t.MT004, COALESCE(n.MS003, ''), COALESCE(n.MS004, ''), "
     "COALESCE(n.MS005, ''), "
     "t.MT005, t.MT006, t.MT007, COALESCE(s.MS003, ''), COALESCE(s.MS004, ''), COALESCE(s.MS005, "
     "'') "
     "FROM CMSMT t LEFT JOIN CMSMS n ON n.MS001 = '1' AND n.MS002 = t.MT002 "
     "LEFT JOIN CMSMS s ON s.MS001 = '2' AND s.MS002 = t.MT005 WHERE t.MT001 = ?1",
     ""},
    // A note (kind 1) or sign-in (kind 2): [0] number, [1..3] lines.
    {"CMSMS", "01", 2,
     "SELECT MS002, MS003, MS004, MS005 FROM CMSMS WHERE MS001 = ?1 AND MS002 = ?2", ""},
    // The web report site: [0] its address.
    {"CMSMA", "02", 0, "SELECT MA002 FROM CMSMA WHERE MA001 = 'WebReportSiteUrl'", ""},
    {"QMSMD", "01", 1, "SELECT MD001, MD002, MD003, MD004, MD005 FROM QMSMD WHERE MD001 = ?1",
     "MD001"},
    {"INVMB", "01", 1, "SELECT MB001, MB002, MB003, MB004, MB005 FROM INVMB WHERE MB001 = ?1",
     "MB005"},
    {"QMSME", "01", 1,
     "SELECT ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009 FROM QMSME WHERE ME001 "
     "= ?1",
     "ME003"},
    // The inspection's check items, with QueryData all of them.
    {"QMSMF", "01", 1,
     "SELECT MF002, MF003, MF004, MF005, MF006, MF007 FROM QMSMF WHERE MF001 = ?1 ORDER BY MF002",
     ""},
    {"QVRMA", "01", 1, "SELECT MA001, MA002, MA005 FROM QVRMA WHERE MA001 = ?1", ""},
    {"QVRMB", "01", 1, "SELECT MB001, MB002, MB003, MB004, MB005 FROM QVRMB WHERE MB001 = ?1", ""},
};

// "The key starts with the parameter": the parameter is bound as a LIKE
// pattern (PrefixPattern), so that an index on the key serves it.
#define KEY_PREFIX(key) key " LIKE ?1 ESCAPE '\\'"

const LookupQuery kLookupQueries[] = {
    {"QMSMD",
     "01",
     {"品管类别查询", "品管類別查詢", "Quality-control categories"},
     1,
     "QMSMD",
     KEY_PREFIX("MD001"),
     true,
     {{"MD001", {"品管类别", "品管類別", "Category"}},
      {"MD002", {"名称", "名稱", "Name"}},
      {"MD003", {"检验类型", "檢驗類型", "Inspection kind"}},
      {"MD004", {"抽样计划", "抽樣計劃", "Sampling plan"}}},
     "MD001"},
    {"INVMB",
     "01",
     {"品号查询", "品號查詢", "Items"},
     1,
     "INVMB",
     KEY_PREFIX("MB001"),
     true,
     {{"MB001", {"品号", "品號", "Item"}},
      {"MB002", {"品名", "品名", "Name"}},
      {"MB003", {"规格", "規格", "Specification"}},
      {"MB004", {"单位", "單位", "Unit"}},
      {"MB005", {"品管类别", "品管類別", "Category"}}},
     "MB005"},
    {"QMSME",
     "01",
     {"检验编号查询", "檢驗編號查詢", "Inspections"},
     1,
     "QMSME LEFT JOIN INVMB ON MB001 = ME004",
     KEY_PREFIX("ME001"),
     true,
     {{"ME001", {"检验编号", "檢驗編號", "Inspection"}},
      {"ME002", {"检验日期", "檢驗日期", "Date"}},
      {"ME004", {"品号", "品號", "Item"}},
      {"COALESCE(MB002, '')", {"品名", "品名", "Name"}},
      {"ME003", {"品管类别", "品管類別", "Category"}},
      {"CASE ME009 WHEN '1' THEN '合格' WHEN '2' THEN '不合格' ELSE '特采' END",
       {"判定", "判定", "Result"}}},
     "ME003"},
    {"CMSMS",
     "01",
     {"页脚签核信息查询", "頁腳簽核資訊查詢", "Notes and sign-ins"},
     1,
     "CMSMS",
     "MS001 = ?1",
     false,
     {{"MS002", {"编号", "編號", "Number"}},
      {"MS001", {"类别", "類別", "Kind"}},
      {"MS003", {"第一行", "第一行", "Line 1"}},
      {"MS004", {"第二行", "第二行", "Line 2"}},
      {"MS005", {"第三行", "第三行", "Line 3"}}},
     ""},
    {"QVRMA",
     "04",
     {"用户查询", "用戶查詢", "Users"},
     1,
     "QVRMA",
     "MA007 = 'Y' AND " KEY_PREFIX("MA001"),
     true,
     {{"MA001", {"用户编号", "用戶編號", "User"}},
      {"MA002", {"姓名", "姓名", "Name"}},
      {"MA003", {"手机", "手機", "Mobile"}},
      {"MA004", {"电子邮箱", "電子郵箱", "Mail"}},
      {"MA005", {"部门", "部門", "Department"}}},
     ""},
};

#undef KEY_PREFIX

bool Same(const char* a, std::string_view b)
{
    return qv::SameTextAscii(a, b);
}

} // namespace

const CheckQuery* FindCheckQuery(std::string_view table, std::string_view number)
{
    for (const CheckQuery& q : kCheckQueries)
        if (Same(q.Table, table) && Same(q.Number, number))
            return &q;
    return nullptr;
}

const LookupQuery* FindLookupQuery(std::string_view table, std::string_view number)
{
    for (const LookupQuery& q : kLookupQueries)
        if (Same(q.Table, table) && Same(q.Number, number))
            return &q;
    return nullptr;
}

std::string PrefixPattern(std::string_view text)
{
    std::string pattern;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

} // namespace halvex::host

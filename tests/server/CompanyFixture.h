#pragma once

// A small company database for the inspection report: the tables and columns
// the report reads, with records whose selection is easy to tell.
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace servertest {

// Three categories, four items, six inspections; `extra` more records of
// category B1 make the report run over several pages.
inline std::string MakeCompanyDatabase(const servertest::TempDir& dir, int extra = 0)
{
    const std::string path = dir.File("erp.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string sql = R"sql(
BEGIN;
CREATE TABLE QVRMB (MB001 TEXT, MB002 TEXT, MB003 TEXT, MB004 TEXT, MB005 TEXT);
INSERT INTO QVRMB VALUES ('HX01', '恒信精密', '恆信精密', 'Hengxin Precision', 'HXJM');
CREATE TABLE QMSMD (MD001 TEXT PRIMARY KEY, MD002 TEXT);
INSERT INTO QMSMD VALUES ('A1', '进货检验'), ('B1', '制程检验'), ('C1', '出货检验');
CREATE TABLE INVMB (MB001 TEXT PRIMARY KEY COLLATE NOCASE, MB002 TEXT);
INSERT INTO INVMB VALUES ('R-100', '钢板'), ('R-200', '铝棒'), ('S-300', '螺栓'), ('F-400', '成品');
CREATE TABLE QMSME (ME001 TEXT PRIMARY KEY COLLATE NOCASE, ME002 TEXT, ME003 TEXT, ME004 TEXT, ME006 REAL,
                    ME007 REAL, ME008 REAL, ME009 TEXT);
INSERT INTO QMSME VALUES
  ('E001', '20261201', 'A1', 'R-100', 100, 98, 2, '1'),
  ('E002', '20261202', 'A1', 'R-200', 50, 40, 10, '2'),
  ('E003', '20261203', 'B1', 'S-300', 200, 200, 0, '1'),
  ('E004', '20261204', 'B1', 'R-100', 80, 76, 4, '3'),
  ('E005', '20261205', 'C1', 'F-400', 10, 10, 0, '1'),
  ('E006', '20261206', 'C1', 'S-300', 30, 27, 3, '1');
)sql";
    for (int i = 0; i < extra; ++i) {
        char row[160];
        std::snprintf(
            row, sizeof row,
            "INSERT INTO QMSME VALUES ('X%04d', '20261210', 'B1', 'S-300', 1, 1, 0, '1');", i);
        sql += row;
    }
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// The PDF's text, one page or all.
inline std::string PdfText(const std::string& pdf, int page = 0)
{
    const std::string range =
        page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    const std::string command = "pdftotext -layout" + range + " '" + pdf + "' - 2>&1";
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(::pclose(p), 0) << "pdftotext (poppler-utils) failed: " << text;
    }
    return text;
}

} // namespace servertest

#pragma once

#include "lang/CodeConverter.h"

#include <gtest/gtest.h>

// Installs the code pages a converter reads for the life of a test.
class CodePageFixture : public ::testing::Test
{
protected:
    ~CodePageFixture() override { qv::SetCodePageSettingsReader(nullptr); }

    static void UseCodePages(const std::string& system, const std::string& ui, const std::string& db)
    {
        qv::SetCodePageSettingsReader([=](int) {
            qv::CodePageSettings s;
            s.SystemCodePage = system;
            s.UICodePage = ui;
            s.DBCodePage = db;
            s.UIKind = qv::ComputeUIKind(ui, system);
            s.DBKind = qv::ComputeDBKind(ui, db);
            return s;
        });
    }
};

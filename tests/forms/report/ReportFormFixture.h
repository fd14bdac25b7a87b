#pragma once

// The inspection form against the real report server in this process, with a
// program table the test fills, the test server library in the installation's
// package folder, and a dialog service that answers every message box.
#include "tests/forms/base/BaseGeneFixture.h"

#include "forms/report/Insp12CF.h"
#include "server/SqliteReportStore.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>

namespace formtest {

class ReportFormFixture
{
public:
    // A record answered by CheckValue for a table and query number, given the
    // parameter list; an empty answer means "not found".
    using TableAnswer = std::function<qv::Variant(const qv::Variant& params)>;

    ReportFormFixture()
    {
        host.Messages = {{"I000004", "作业 %s 已提交"},     {"E000013", "提交失败: %s"},
                         {"I000005", "请选择报表生成选项"}, {"W000004", "%s 不存在"},
                         {"R100235", "页脚编号"},           {"R100236", "签核编号"}};
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
        host.Validator->On("CheckValue", [this](std::vector<qv::Variant>& args) {
            // (table, query number, company database, parameters, result)
            const auto it = tables.find(args[0].ToString() + "/" + args[1].ToString());
            if (it == tables.end())
                return qv::Variant(false);
            const qv::Variant record = it->second(args[3]);
            if (record.IsEmpty())
                return qv::Variant(false);
            args[4] = record;
            return qv::Variant(true);
        });
        std::filesystem::create_directories(install.dir / "S_PKG");
        std::filesystem::copy_file(TEST_SERVER_PROGRAM, install.dir / "S_PKG/INSP12S.so");
    }
    ~ReportFormFixture()
    {
        delete form.data();
        ProcessPosted();
    }

    // A form initialised against the report server of the installation.
    qv::TfrmInsp12* Open()
    {
        // A form still open from an earlier step goes first.
        delete form.data();
        ProcessPosted();
        form = qv::CreateForm<qv::TfrmInsp12>(nullptr);
        form->ModuleFileName = QStringLiteral("/opt/halvex/lib/INSP12C.so");
        form->Manager = host.ManagerVariant();
        initialised = form->InitParams(HostParams());
        form->Show();
        return form.data();
    }

    // The request the server stored for the job, or empty.
    qv::Variant StoredRequest(const std::string& jobId)
    {
        halvex::server::SqliteReportStore store({(install.dir / "reports.db")});
        const auto job = store.FindJob(jobId);
        return job ? qv::Variant::FromJson(job->RequestJson) : qv::Variant();
    }

    // The parameter array the test server library was last run with.
    qv::Variant ServerRun()
    {
        std::ifstream in(runFile);
        const std::string json((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::filesystem::remove(runFile);
        return json.empty() ? qv::Variant() : qv::Variant::FromJson(json);
    }

    QStringList Shown() const { return ShownTexts(*dialogs); }

    Installation install;
    // A user on a simplified-Chinese system.
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    std::string runFile = install.dir / "server-run.json";
    qvtest::ScopedEnv serverOut{"HALVEX_TEST_SERVER_OUT", runFile.c_str()};
    testhost::FakeHost host;
    std::map<std::string, TableAnswer> tables;
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    QPointer<qv::TfrmInsp12> form;
    bool initialised = false;
};

} // namespace formtest

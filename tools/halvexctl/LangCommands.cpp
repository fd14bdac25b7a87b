// Language packs: a translator's check of a pack against the product's forms.
#include "tools/halvexctl/Command.h"

#include "dates/GeneCondition.h"
#include "forms/base/RunningWinC.h"
#include "forms/report/Insp12CF.h"
#include "forms/report/PortalUser.h"
#include "forms/report/QVDialogCF.h"
#include "forms/report/QvNotify.h"
#include "lang/CodePageSettings.h"
#include "lang/LangPackCheck.h"

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>

namespace halvexctl {

namespace {

template <typename Form>
std::function<std::unique_ptr<qv::TForm>()> Creator()
{
    return [] { return std::unique_ptr<qv::TForm>(qv::CreateForm<Form>(nullptr)); };
}

// The condition forms the date condition dialogs belong to, kept until the
// check ends.
std::vector<std::unique_ptr<qv::TForm>>& DialogOwners()
{
    static std::vector<std::unique_ptr<qv::TForm>> owners;
    return owners;
}

std::function<std::unique_ptr<qv::TForm>()> GeneConditionCreator()
{
    return [] {
        auto* owner = qv::CreateForm<qv::TfrmBaseGene>(nullptr);
        DialogOwners().emplace_back(owner);
        return std::unique_ptr<qv::TForm>(qv::CreateForm<qv::TfrmGeneCondition>(*owner, QString(), 0));
    };
}

// The notice dialogs, owned as in the product: the receiver dialog by a
// condition form, the portal-user dialog by a receiver dialog (whose caption
// it shows). The dialog base stands under a condition form, whose caption
// (none) it takes.
std::function<std::unique_ptr<qv::TForm>()> NotifyCreator()
{
    return [] {
        auto* owner = qv::CreateForm<qv::TfrmBaseGene>(nullptr);
        DialogOwners().emplace_back(owner);
        return std::unique_ptr<qv::TForm>(qv::CreateForm<qv::TfrmNotify>(owner, QString(), QString()));
    };
}

std::function<std::unique_ptr<qv::TForm>()> QVDialogCreator()
{
    return [] {
        auto* owner = qv::CreateForm<qv::TfrmBaseGene>(nullptr);
        DialogOwners().emplace_back(owner);
        return std::unique_ptr<qv::TForm>(qv::CreateForm<qv::TfrmQVDialog>(owner));
    };
}

std::function<std::unique_ptr<qv::TForm>()> PortalUserCreator()
{
    return [] {
        auto* owner = qv::CreateForm<qv::TfrmBaseGene>(nullptr);
        DialogOwners().emplace_back(owner);
        auto* receivers = qv::CreateForm<qv::TfrmNotify>(owner, QString(), QString());
        return std::unique_ptr<qv::TForm>(qv::CreateForm<qv::TfrmPortalUser>(receivers));
    };
}

// The product's form classes, each with the message keys its code asks for.
std::vector<qv::LangPackClass> ProductClasses()
{
    return {
        {"TQVForm", "", Creator<qv::TQVForm>(), {}},
        {"TfrmBaseGene",
         "TQVForm",
         Creator<qv::TfrmBaseGene>(),
         {"sProjectName", "sCreateTime", "sOption", "sOptionInf", "sEnvSetting", "sBBM", "sDatePramError",
          "sYMPramError", "sDeleteProj", "sProjNameEmpty", "sProjNameError", "sProjNameExist", "sFailedRename",
          "sFailedSave"}},
        {"TfrmBaseOpt", "TfrmBaseGene", Creator<qv::TfrmBaseOpt>(), {"sNoFurtherRun"}},
        {"TfrmBaseRpt", "TfrmBaseOpt", Creator<qv::TfrmBaseRpt>(), {"sFailedReason", "sFailedRunJobQ", "sFailedOpenRep"}},
        {"TfrmInsp12", "TfrmBaseRpt", Creator<qv::TfrmInsp12>(), {}},
        {"TfrmRunningWinC", "TQVForm", Creator<qv::TfrmRunningWinC>(), {}},
        {"TfrmGeneCondition", "TQVForm", GeneConditionCreator(), {"sEmptyProjName", "sReplaceProj"}},
        {"TfrmNotify",
         "TQVForm",
         NotifyCreator(),
         {"Cells00", "Cells10", "Cells20", "Cells30", "Cells40", "Cells50", "Cells60", "Cells70"}},
        {"TfrmQVDialog", "TQVForm", QVDialogCreator(), {}},
        {"TfrmPortalUser", "TfrmQVDialog", PortalUserCreator(), {"Cells00", "Cells10"}},
    };
}

// The forms are created offscreen with the simplified-Chinese design texts,
// whatever the machine's configuration says.
struct OffscreenForms
{
    OffscreenForms()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            app = std::make_unique<QApplication>(argc, argv);
        qv::SetCodePageSettingsReader([](int) { return qv::CodePageSettings{}; });
    }
    ~OffscreenForms()
    {
        DialogOwners().clear();
        qv::SetCodePageSettingsReader(nullptr);
    }

    int argc = 1;
    char name[10] = "halvexctl";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

void LangCheck(const Args& args, std::ostream& out)
{
    const bool full = args.size() == 2 && args[1] == "--full";
    if (args.size() == 2 && !full)
        throw UsageError("unknown option: " + args[1]);
    OffscreenForms forms;
    const qv::LangPackReport report = qv::CheckLangPack(QString::fromStdString(args[0]), ProductClasses());
    static const char* const kinds[] = {"error", "warning", "untranslated"};
    for (const qv::LangPackFinding& finding : report.Findings)
        out << finding.File.toStdString() << ": " << kinds[finding.What] << ": " << finding.Text.toStdString()
            << "\n";
    for (const qv::LangPackCoverage& coverage : report.Coverage) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f%%", coverage.Percent());
        out << "coverage " << coverage.ClassName.toStdString() << " " << coverage.Covered << "/" << coverage.Total
            << " " << percent << "\n";
    }
    const bool failed = report.HasErrors() || (full && !report.FullCoverage());
    if (failed) {
        // The findings are the answer; the error line only sets the exit status.
        if (auto* text = dynamic_cast<std::ostringstream*>(&out))
            std::cout << text->str();
        throw std::runtime_error(report.HasErrors() ? "the pack names what does not exist or is not well-formed"
                                                    : "the pack does not cover every text");
    }
}

} // namespace

std::vector<Command> LangCommands()
{
    return {{{"lang", "check"}, "FOLDER [--full]", LangCheck}};
}

} // namespace halvexctl

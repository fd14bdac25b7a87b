// Any bytes as a language file: opening it either fails with the controller's
// error or gives a document whose elements and attribute paths are applied
// to a form with one component of each kind the paths treat apart. Nothing
// crashes, hangs or grows without bound.
#include "lang/LanguageController.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/TreeView.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

class TFuzzController : public qv::TLanguageController
{
public:
    using TLanguageController::TLanguageController;
    using TLanguageController::SetFileName;
};

std::string FileName()
{
    static const std::string name = "/tmp/fuzz_langfile_" + std::to_string(::getpid()) + ".Lng";
    return name;
}

} // namespace

int RunOne(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* file = std::fopen(FileName().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    qv::TForm form(nullptr);
    form.SetName(QStringLiteral("frmFuzz"));
    auto* label = new qv::TLabel(&form);
    label->SetName(QStringLiteral("lblA"));
    auto* combo = new qv::TComboBox(&form);
    combo->SetName(QStringLiteral("cbB"));
    combo->Items()->SetList({QStringLiteral("x"), QStringLiteral("y")});
    auto* list = new qv::TListView(&form);
    list->SetName(QStringLiteral("lvC"));
    list->Columns()->Add()->SetCaption(QStringLiteral("c"));
    list->Items()->Add()->SetCaption(QStringLiteral("r"));
    auto* status = new qv::TStatusBar(&form);
    status->SetName(QStringLiteral("sbD"));
    status->Panels()->Add();
    auto* tree = new qv::TTreeView(&form);
    tree->SetName(QStringLiteral("tvE"));
    const qv::TTreeNode root = tree->Items()->Add(nullptr, QStringLiteral("n"));
    tree->Items()->Add(&root, QStringLiteral("m"));
    auto* memo = new qv::TMemo(&form);
    memo->SetName(QStringLiteral("mmF"));

    auto* controller = new TFuzzController(&form);
    controller->ExcludeControls()->SetList({QStringLiteral(" lblZ ")});
    controller->SetFileName(QString::fromStdString(FileName()));
    try {
        controller->SetActive(true);
    } catch (const qv::ELanguageControllerError&) {
        return 0;
    }
    controller->GetReader()->LoadComponent(&form);
    if (combo->Items()->Count() > 10000 || memo->Lines()->Count() > 10000)
        __builtin_trap();
    return 0;
}

// Fontconfig keeps what it learns of every font name it is asked for for the
// life of the process; a file that names fonts makes it learn more.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    // The font database and other process-wide caches of Qt fill on first
    // use; that happens here, not inside the first input's leak check.
    static const char warmUp[] = "<frmFuzz Caption=\"x\"><lblA Caption=\"y\" Font.Name=\"Tahoma\"/></frmFuzz>";
    RunOne(reinterpret_cast<const std::uint8_t*>(warmUp), sizeof warmUp - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return RunOne(data, size);
}

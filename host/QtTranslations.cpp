#include "host/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace halvex::host {

bool UseQtTranslations(const std::string& uiCodePage)
{
    // Kept for the life of the process: the application only refers to them.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    for (const auto& translator : installed)
        QCoreApplication::removeTranslator(translator.get());
    installed.clear();

    if (uiCodePage != "936" && uiCodePage != "950")
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers the modules' catalogues (qtbase and the others).
    const QString name =
        uiCodePage == "936" ? QStringLiteral("qt_zh_CN") : QStringLiteral("qt_zh_TW");
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed.push_back(std::move(translator));
    return true;
}

} // namespace halvex::host

// The form's connection to its surroundings: the host's service objects and
// system parameters, the program table, the application server (in this
// process or through the socket connection), the user's rights, and running
// a report program's server library in this process.
#include "forms/base/BaseGene.h"

#include "env/AlertLog.h"
#include "env/HalvexIni.h"
#include "env/NewFileDownloader.h"
#include "env/StrUtils.h"
#include "forms/base/HostServices.h"
#include "forms/base/SvrController.h"
#include "forms/base/VariantText.h"
#include "platform/core/Library.h"
#include "platform/vcl/Application.h"

#include <QFileInfo>

#include <filesystem>
#include <memory>

namespace qv {

namespace {


QString ToQString(const Variant& value)
{
    try {
        return QString::fromStdString(value.ToString());
    } catch (const EVariantError&) {
        return {};
    }
}

struct ClassificationDefault
{
    const char* Name;
    const char* English;
    const char* Chinese;
};

// Product classification names when the company has none of its own.
constexpr ClassificationDefault kClassificationDefaults[] = {
    {"SYS007", "Inv.Cate.1", "商品分类方式一"},
    {"SYS008", "Inv.Cate.2", "商品分类方式二"},
    {"SYS009", "Inv.Cate.3", "商品分类方式三"},
    {"SYS010", "Inv.Cate.4", "商品分类方式四"},
};

} // namespace

// ---- service objects and system parameters ------------------------------------

void TfrmBaseGene::CreateServiceObjects()
{
    try {
        Counter = OleCall(Manager, "Com_Counter");
        FillSysParams();
        CompanyName = SysParam(QStringLiteral("QVR002"));
    } catch (const std::exception&) {
        // Without Counter the parameters are empty and their defaults apply.
    }
    try {
        Validator = OleCall(Manager, "Com_Validator");
    } catch (const std::exception&) {
    }
}

void TfrmBaseGene::CreateLookupService()
{
    if (!(ServiceFlags & 4))
        return;
    try {
        LookupService = OleCall(Manager, "Com_F2Window");
    } catch (const std::exception&) {
        LookupService = Variant();
    }
}

void TfrmBaseGene::FillSysParams()
{
    if (!IsObject(Counter))
        return;
    std::vector<Variant> args{Text(CompanyCode)};
    const Variant info = OleCallRef(Counter, "GetSysInfo", args);
    if (!info.IsArray() || info.DimCount() != 2 || info.ElementCount() == 0)
        return;
    const ArrayBounds rows = info.Bounds(1);
    const ArrayBounds items = info.Bounds(2);
    if (rows.Low > 0 || rows.High < 1)
        return;
    for (int i = items.Low; i <= items.High; ++i)
        SysParams << ToQString(info.At(0, i)) + QLatin1Char('=') + ToQString(info.At(1, i));
}

QString TfrmBaseGene::SysParam(const QString& name)
{
    if (name.isEmpty()) {
        try {
            FillSysParams();
        } catch (const std::exception&) {
        }
        return {};
    }
    QString value;
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : std::as_const(SysParams))
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            value = line.mid(prefix.size());
            break;
        }
    if (value.isEmpty()) {
        const QString upper = name.toUpper();
        for (const ClassificationDefault& d : kClassificationDefaults)
            if (upper == QLatin1String(d.Name))
                return UICodePage() == QLatin1String("437") ? QString::fromUtf8(d.English)
                                                              : QString::fromUtf8(d.Chinese);
        return value;
    }
    return ToQString(QvConverter()->ConvertDBVariant(Text(value)));
}

int TfrmBaseGene::DateFormatType()
{
    bool ok = false;
    const int type = SysParam(QStringLiteral("Sys001")).trimmed().toInt(&ok);
    return ok ? type : 1;
}

QString TfrmBaseGene::DateSeparator()
{
    const QString separator = SysParam(QStringLiteral("Sys002"));
    return separator.isEmpty() ? QStringLiteral("/") : separator;
}

// ---- the program table and other validated look-ups --------------------------------

bool TfrmBaseGene::LookupTable(const char* method, const QString& table, const QString& queryNo,
                               const Variant& params, Variant& result)
{
    try {
        const Variant serverParams = QvConverter()->ConvertDBVariantBack(params);
        if (!IsObject(Validator))
            return false;
        // An older validator without one of these properties still answers.
        try {
            OlePut(Validator, "ProductID", Variant(ProductCode));
        } catch (const std::exception&) {
        }
        try {
            OlePut(Validator, "BaseLimited", Text(DataLimit));
        } catch (const std::exception&) {
        }
        std::vector<Variant> args{Text(table), Text(queryNo), Text(CompanyDb), serverParams, Variant()};
        const bool found = OleCallRef(Validator, method, args).ToBool();
        result = QvConverter()->ConvertDBVariant(args[4]);
        return found;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBaseGene::CheckValue(const QString& table, const QString& queryNo, const Variant& params, Variant& result)
{
    return LookupTable("CheckValue", table, queryNo, params, result);
}

bool TfrmBaseGene::QueryData(const QString& table, const QString& queryNo, const Variant& params, Variant& result)
{
    return LookupTable("QueryData", table, queryNo, params, result);
}

Variant TfrmBaseGene::GetCounter(const QString& name, Variant& value)
{
    std::vector<Variant> args{Text(name.toUpper()), value, Variant::ArrayOf({Text(CompanyCode), Text(CompanyDb)})};
    const Variant answer = OleCallRef(Counter, "GetCounter", args);
    value = args[1];
    return QvConverter()->ConvertDBVariant(answer);
}

// ---- the application server --------------------------------------------------------

bool TfrmBaseGene::SetupConnection()
{
    MainMidas.Close();
    if (!MessageKeyLog.isEmpty()) {
        // Messages of an earlier step are shown again, each as it was first
        // recorded; the set-up fails.
        const std::vector<RecordedMessage> recorded = m_recordedMessages;
        for (const RecordedMessage& message : recorded) {
            if (message.ErrorText.isEmpty())
                ShowMessages(message.Key);
            else
                AddErrorText(message.ErrorText);
        }
        return false;
    }
    try {
        const THalvexIniC ini;
        if (ini.Servers.IsArray() && ini.Servers.DimCount() == 2 && ini.Servers.ElementCount() > 0) {
            const int first = ini.Servers.Bounds(2).Low;
            MainMidas.Address = ini.Servers.At(0, first).ToString();
            MainMidas.Port = ini.Servers.At(1, first).ToInt();
            // The others stand in when the first cannot be reached.
            MainMidas.Servers.clear();
            for (int k = first; k <= ini.Servers.Bounds(2).High; ++k)
                MainMidas.Servers.push_back({ini.Servers.At(0, k).ToString(), int(ini.Servers.At(1, k).ToInt())});
        }
        return true;
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TfrmBaseGene::OpenApplicationServer()
{
    AppServer = Variant();
    m_serverTextKind = 0;
    try {
        bool isLocal = false;
        const DispatchPtr server = qv::OpenAppServer(MainMidas, isLocal);
        LocalServer = isLocal;
        if (server)
            AppServer = Variant(server);
        return true;
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
        return false;
    }
}

// ---- the user's rights ----------------------------------------------------------------

void TfrmBaseGene::ParseRights(const Variant& rights)
{
    // R[1] to R[4] as texts and the data limit from R[4] and R[5]. A record
    // of another shape (too short, two-dimensional, an array or an object
    // where a text belongs, a limit list that cannot be read) grants no
    // special rights, as an absent record does.
    QString texts[5];
    QString dataLimit = QString(QChar(3));
    try {
        if (rights.IsArray() && rights.DimCount() == 1 && rights.Bounds(1).Low <= 1 && rights.Bounds(1).High >= 5) {
            QString read[5];
            for (int i = 1; i <= 4; ++i)
                read[i] = QString::fromStdString(rights[i].ToString());
            dataLimit = QString::fromStdString(JoinConditionText(read[4].toStdString(), rights[5]));
            std::copy(std::begin(read), std::end(read), std::begin(texts));
        }
    } catch (const std::exception&) {
        dataLimit = QString(QChar(3));
    }
    const QStringList items = texts[1].split(QLatin1Char(','));
    RightsCode = items.value(0);
    RightsFlagA = items.value(1) == QLatin1String("Y");
    RightsFlagB = items.value(2) == QLatin1String("Y");
    RightsLetters = items.value(3);
    RightsItem5 = items.value(4);
    RightsItem6 = items.value(5);
    RightsText2 = texts[2];
    RightsText3 = texts[3];
    RightsChar7 = RightsLetters.size() < 7 || RightsLetters.at(6) != QLatin1Char('N');
    RightsChar8 = RightsLetters.size() < 8 || RightsLetters.at(7) != QLatin1Char('N');
    DataLimit = dataLimit;
    AfterRightsLoaded();
}

// ---- a report program's server library, run in this process ------------------------

bool TfrmBaseGene::RunServerProgram(const QString& p1, const QString& p2, const QString& p3, const QString& p4,
                                    const QString& p5, const QString& p6, const QString& p7, const QString& p8,
                                    const Variant& p9, int p10, const QString& p11)
{
    Q_UNUSED(p6);
    Application()->ProcessMessages();

    // The library "<code>S.so" in the first server work folder where it is
    // present and current; otherwise in the package folder (or the first one),
    // brought there by the downloader.
    const QString fileName = p2 + QStringLiteral("S.so");
    std::vector<std::string> folders;
    try {
        folders = THalvexIniS().GetWorkDLLPaths();
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
    }
    if (folders.empty())
        return false;
    auto descriptorOf = [&]() {
        try {
            return OleCall(Manager, "GetFileList", {Variant::ArrayOf({Text(fileName.toLower())})});
        } catch (const std::exception&) {
            return Variant();
        }
    };
    std::string libraryPath;
    std::string packageFolder;
    for (const std::string& folder : folders) {
        if (packageFolder.empty() && QString::fromStdString(folder).toUpper().contains(QLatin1String("S_PKG")))
            packageFolder = folder;
        const std::string candidate = folder + fileName.toStdString();
        if (std::filesystem::exists(candidate) && UpdateFromDescriptor(descriptorOf(), candidate, true)) {
            libraryPath = candidate;
            break;
        }
    }
    if (libraryPath.empty()) {
        const std::string folder = packageFolder.empty() ? folders.front() : packageFolder;
        libraryPath = folder + fileName.toStdString();
        if (!UpdateFromDescriptor(descriptorOf(), libraryPath, true))
            return false;
    }

    LibHandle library = LoadLibrary(libraryPath);
    if (!library) {
        WriteLog("RunServerProgram", LastLibraryError(), "D");
        return false;
    }
    Variant params;
    if (p7.toUpper() != QLatin1String("B"))
        params = Variant::ArrayOf({Text(p1), Text(p3), Text(p4), Text(p5), Text(p8), p9, Variant(p10),
                                   Text(p7.toUpper()), Text(p11), Variant(ProductCode),
                                   Variant(OptionTextsFilled ? 1 : 0), Text(UICodePage())});
    else
        params = Variant::ArrayOf({Text(p1), Text(p4), Text(p5), p9, Text(p8), Text(p11), Variant(ProductCode)});
    const bool ran = RunServerController(library, libraryPath, params);
    FreeLibrary(library);
    Application()->ProcessMessages();
    return ran;
}

bool TfrmBaseGene::RunServerController(void* library, const std::string& libraryPath, const Variant& params)
{
    auto getController = reinterpret_cast<GetSvrControllerExport>(GetProcAddress(library, kGetSvrControllerExport));
    if (!getController) {
        WriteLog("RunServerProgram", libraryPath + " has no export " + kGetSvrControllerExport, "D");
        return false;
    }
    // Whatever the library raises, of any type, ends here: the library is
    // freed by the caller on every path.
    std::unique_ptr<TSvrController> controller;
    bool ran = false;
    try {
        controller.reset(getController());
        if (controller) {
            controller->Execute(params);
            ran = true;
        }
    } catch (const std::exception& e) {
        AddErrorText(QString::fromUtf8(e.what()));
    } catch (...) {
        AddErrorText(QStringLiteral("The server program %1 raised an error without a message.")
                         .arg(QString::fromStdString(libraryPath)));
    }
    if (!controller)
        return false;
    // The server program's own error text decides what stays recorded: an
    // empty one clears the logs.
    std::string errorText;
    try {
        controller->GetErrorText(errorText);
    } catch (...) {
    }
    AddErrorText(QString::fromStdString(errorText));
    return ran;
}

} // namespace qv

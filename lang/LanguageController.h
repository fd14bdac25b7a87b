#pragma once

#include "lang/CodeConverter.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Strings.h"

#include <QMetaProperty>

#include <pugixml.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// Errors of opening a language file and of asking for a reader without one.
class ELanguageControllerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using TDesignType = TCodeConverter::TDesignType;
class TLangFile;

// The language folder of the client (dtClient) or server configuration:
// path + "MultiLanguage/" + CHS, CHT or ENG for the interface code page 936,
// 950 or 437; empty for any other code page or when the folder is missing.
// The configuration is read afresh at every call.
QString LanguageFolder(TDesignType designType);

// The text of message M in the language file F of the configured folder
// (the attribute Msg of the first element named M); defaultText when the
// file is missing or not well-formed or has no such message. Never raises.
QString LookupLangMsg(TDesignType designType, const QString& fileName, const QString& message,
                      const QString& defaultText);

using TLoadComponentEvent = std::function<void(TComponent* component, const pugi::xml_node& node)>;

// Published properties by class and name, each looked up once while one show
// applies the files of its class chain (or while one file is applied). It
// must live no longer: a class's meta object may belong to a plug-in that is
// unloaded later, and another class may then take its address.
class TLangPropertyTable
{
public:
    // A property with what applying a text to it asks of it again and again.
    struct Property
    {
        QMetaProperty Meta;
        int Index;     // among all the properties of the object's class
        bool IsString;  // of type QString
        bool IsObject;  // a pointer to an object
        bool IsInteger; // a plain int (no enumeration or set), as positions and sizes are
    };
    // The property of that name, as GetPropInfo finds it.
    std::optional<Property> Find(const QObject* object, QStringView name);
    void Clear();

private:
    // Open addressing over a power-of-two array: a show looks up a few dozen
    // names, most of them many times.
    struct Slot
    {
        size_t Hash = 0;
        const QMetaObject* Meta = nullptr; // none: a free slot
        QString Name;
        std::optional<Property> Found;
    };
    Slot& SlotFor(size_t hash, const QMetaObject* meta, QStringView name);
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// Applies one attribute (a property path such as "Caption", "Font.Name",
// "Items_2", "Columns_0.Caption" or "Panels.Items_0.Text") to a component.
// Returns false when the path leads nowhere or the value cannot be applied.
bool ApplyLangAttribute(TComponent* component, const QString& path, const QString& value);

// Applies the attributes of one node to one component.
class ILangRead
{
public:
    virtual ~ILangRead() = default;
    TComponent* GetComponent() const { return m_component; }
    pugi::xml_node GetNode() const { return m_node; }
    void SetComponent(TComponent* component) { m_component = component; }
    void SetNode(pugi::xml_node node) { m_node = node; }
    // Where properties are looked up; none: each one afresh.
    void SetPropertyTable(TLangPropertyTable* table) { m_properties = table; }
    // The attribute at position index, or the one of that name; a missing one
    // is ignored.
    void ReadAttribute(int index);
    void ReadAttribute(const char* name);
    virtual void ReadAll();

protected:
    ILangRead(TComponent* component, pugi::xml_node node) : m_component(component), m_node(node) {}
    void Apply(const pugi::xml_attribute& attribute);

private:
    TComponent* m_component;
    pugi::xml_node m_node;
    TLangPropertyTable* m_properties = nullptr;
};

class TComponentRead : public ILangRead
{
public:
    TComponentRead(TComponent* component, pugi::xml_node node) : ILangRead(component, node) {}
};

// Combo boxes keep their selected index while their items are replaced.
class TCustomComboBoxRead : public TComponentRead
{
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

class TReaderFactory
{
public:
    static std::unique_ptr<ILangRead> CreateReader(TComponent* component, pugi::xml_node node);
};

// Applies an open language document to a component tree.
class TLangReader
{
public:
    TLangReader(const pugi::xml_document& document, QStringList excludeControls, TLoadComponentEvent before,
                TLoadComponentEvent after);
    TLangReader(const TLangReader&) = delete;
    TLangReader& operator=(const TLangReader&) = delete;

    // The document element on a form, then the first element named after
    // each component that is not excluded, the component's owned components
    // after it.
    void LoadComponent(TComponent* component);
    void SetExcludeControls(QStringList names) { m_exclude = std::move(names); }
    // The property look-ups of the show under way; without one, each call of
    // LoadComponent keeps its own.
    void UsePropertyTable(TLangPropertyTable* table)
    {
        m_properties = table ? table : &m_ownProperties;
    }

private:
    void LoadTree(TComponent* component);
    void Read(TComponent* component, pugi::xml_node node);
    bool Excluded(const QString& name) const;
    void AddFirstElement(pugi::xml_node node);
    pugi::xml_node FirstElementNamed(const QString& name) const;

    const pugi::xml_document& m_document;
    // The first element of each tag, chained by the shape of the tag (length,
    // first and last character): most components of a form have no element
    // in a given file and are ruled out by the shape alone. The tags point
    // into the document, which outlives the reader.
    struct FirstElement
    {
        std::string_view Tag;
        pugi::xml_node Node;
        int Next; // the next element of the same shape, -1 for none
    };
    std::vector<FirstElement> m_firstElements;
    std::array<int, 1024> m_shapeHeads;
    TLangPropertyTable m_ownProperties;
    TLangPropertyTable* m_properties = &m_ownProperties;
    QStringList m_exclude;
    TLoadComponentEvent m_before;
    TLoadComponentEvent m_after;
};

// Opens one language file at a time and hands out the reader that applies it.
class TLanguageController : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(qv::TStrings* ExcludeControls READ ExcludeControls)

public:
    explicit TLanguageController(TComponent* owner);
    ~TLanguageController() override;

    bool Active() const;
    // Opening raises ELanguageControllerError: "Cannot Find File %s!" for an
    // empty file name, the parser's reason for a file that is missing or not
    // well-formed.
    void SetActive(bool active);
    TStrings* ExcludeControls() const { return m_excludeControls; }
    QString FileName() const { return m_fileName; }
    // Opens FileName afresh (closing the open document first, as setting
    // Active to false and then true does) and returns true; returns false and
    // changes nothing when there is no such file. Raises as opening does.
    bool OpenAfresh();
    // Raises ELanguageControllerError "No active LanguageController!" without
    // an open document.
    TLangReader* GetReader() const;

    TNotifyEvent AfterClose;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent BeforeOpen;
    TLoadComponentEvent AfterLoadComponent;
    TLoadComponentEvent BeforeLoadComponent;

protected:
    void SetFileName(const QString& fileName);
    void Loaded() override;
    // From hold to release, the files opened share one table of property
    // look-ups (see TLangFolderHold); it is dropped at the release.
    void HoldProperties();
    void ReleaseProperties();

private:
    // Opens FileName, through the file already opened when there is one.
    void Open(const TLangFile* opened = nullptr);
    void Close();

    TStrings* m_excludeControls;
    QString m_fileName;
    pugi::xml_document m_document;
    std::unique_ptr<TLangReader> m_reader;
    std::unique_ptr<TLangPropertyTable> m_heldProperties;
    bool m_loadedActive = false;
};

// The controller every form carries: the package name picks the file of the
// design type's language folder.
class TQvLangController : public TLanguageController
{
    Q_OBJECT
    Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)
    Q_PROPERTY(qv::TCodeConverter::TDesignType DesignType READ DesignType WRITE SetDesignType)

public:
    explicit TQvLangController(TComponent* owner);

    QString LangPackageName() const { return m_packageName; }
    // A new name selects folder + name + ".Lng" (closing an open document
    // when the file changes); the same name does nothing.
    void SetLangPackageName(const QString& name);
    TDesignType DesignType() const { return m_designType; }
    void SetDesignType(TDesignType type);

    // While held, package names resolve against the language folder looked
    // up when the hold began, and the files opened share their property
    // look-ups: a show applies the files of its whole class chain with one
    // reading of the configuration, and the next show reads it afresh.
    // Holds nest; see TLangFolderHold.
    void HoldFolder();
    void ReleaseFolder();

private:
    QString Folder() const;

    QString m_packageName;
    TDesignType m_designType = TCodeConverter::dtClient;
    int m_folderHolds = 0;
    QString m_heldFolder;
};

// Holds the controller's language folder for as long as it lives.
class TLangFolderHold
{
public:
    explicit TLangFolderHold(TQvLangController& controller) : m_controller(controller) { controller.HoldFolder(); }
    ~TLangFolderHold() { m_controller.ReleaseFolder(); }
    TLangFolderHold(const TLangFolderHold&) = delete;
    TLangFolderHold& operator=(const TLangFolderHold&) = delete;

private:
    TQvLangController& m_controller;
};

} // namespace qv

#include "lang/LanguageController.h"

#include "env/HalvexIni.h"
#include "platform/vcl/Collection.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/TreeView.h"
#include "platform/vcl/TypInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// The language of an interface code page: 936 simplified Chinese, 950
// traditional Chinese, 437 English; none for any other.
QString LanguageOfCodePage(const std::string& codePage)
{
    static const std::pair<const char*, const char*> table[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};
    for (const auto& [page, language] : table)
        if (codePage == page)
            return QString::fromLatin1(language);
    return {};
}

QString FileOfPackage(TDesignType designType, const QString& package)
{
    return LanguageFolder(designType) + package + QStringLiteral(".Lng");
}

} // namespace

// A language file opened for reading, closed with the object. Opening it is
// what tells whether it exists: a show asks that of every class of its chain.
class TLangFile
{
public:
    explicit TLangFile(const QString& fileName) : m_fileName(fileName)
    {
        // Not blocking, so that a pipe of that name cannot hold a show up.
        m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info{};
        m_regular = m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
        m_size = m_regular ? size_t(info.st_size) : 0;
    }
    ~TLangFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TLangFile(const TLangFile&) = delete;
    TLangFile& operator=(const TLangFile&) = delete;

    const QString& FileName() const { return m_fileName; }
    bool Opened() const { return m_fd >= 0; }
    // A file that opened and is no directory, device or pipe.
    bool Regular() const { return m_regular; }

    // Reads the whole file (one read, as its size is known) and parses it.
    pugi::xml_parse_result Parse(pugi::xml_document& document) const
    {
        pugi::xml_parse_result failed;
        failed.status = !Opened() ? pugi::status_file_not_found : pugi::status_io_error;
        if (!m_regular)
            return failed;
        // The document takes the buffer over, so it comes from the parser's allocator.
        auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(m_size > 0 ? m_size : 1));
        if (!buffer) {
            failed.status = pugi::status_out_of_memory;
            return failed;
        }
        size_t got = 0;
        bool readFailed = false;
        while (got < m_size) {
            const ssize_t n = ::read(m_fd, buffer + got, m_size - got);
            if (n < 0 && errno == EINTR)
                continue;
            readFailed = n < 0;
            if (n <= 0)
                break; // an error, or a file that became shorter: what was read is parsed
            got += size_t(n);
        }
        if (readFailed) {
            pugi::get_memory_deallocation_function()(buffer);
            return failed;
        }
        return document.load_buffer_inplace_own(buffer, got);
    }

private:
    QString m_fileName;
    int m_fd = -1;
    bool m_regular = false;
    size_t m_size = 0;
};

namespace {

// Parses the whole file with few system calls (open, size, read, close).
pugi::xml_parse_result LoadDocument(pugi::xml_document& document, const QString& fileName)
{
    return TLangFile(fileName).Parse(document);
}

// A bit for the (UTF-16 length, first and last character) of a name, the
// characters outside ASCII counted as one: most components of a form have no
// element in a given file and are ruled out by it before the look-up.
size_t NameShape(size_t length, char16_t first, char16_t last)
{
    const auto ascii = [](char16_t c) { return c < 0x80 ? size_t(c) : size_t(0x80); };
    return length == 0 ? 0 : (length * 31 + ascii(first) * 7 + ascii(last)) % 1024;
}

size_t NameShape(QStringView name)
{
    return name.isEmpty() ? 0 : NameShape(size_t(name.size()), name.front().unicode(), name.back().unicode());
}

// The same shape of a tag in UTF-8: four-byte sequences are two UTF-16 units.
size_t TagShape(std::string_view tag)
{
    size_t length = 0;
    // Without branches, so that the loop goes many bytes at a time.
    for (const char c : tag)
        length += size_t((uchar(c) & 0xC0) != 0x80) + size_t(uchar(c) >= 0xF0);
    return tag.empty() ? 0 : NameShape(length, uchar(tag.front()), uchar(tag.back()));
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// An attribute name as UTF-16 without a heap copy when it is ASCII, as the
// names of properties are.
class NameText
{
public:
    explicit NameText(const char* utf8)
    {
        qsizetype size = 0;
        for (; utf8[size] != 0; ++size) {
            if (size == kAsciiCapacity || uchar(utf8[size]) >= 0x80) {
                m_other = QString::fromUtf8(utf8);
                m_view = m_other;
                return;
            }
            m_ascii[size] = char16_t(uchar(utf8[size]));
        }
        m_view = QStringView(m_ascii, size);
    }
    QStringView View() const { return m_view; }

private:
    static constexpr qsizetype kAsciiCapacity = 64;
    char16_t m_ascii[kAsciiCapacity];
    QString m_other;
    QStringView m_view;
};

// "Items_3" -> ("Items", 3); "Caption" -> ("Caption", -1); an index that is
// not a number counts as -1 too.
std::pair<QStringView, int> SplitIndexed(QStringView segment)
{
    const qsizetype underscore = segment.indexOf(u'_');
    if (underscore < 0)
        return {segment, -1};
    const QStringView digits = segment.mid(underscore + 1);
    // Plain digits, the usual case, are read here; anything else (signs,
    // blanks, large numbers) the way QString reads a number.
    if (!digits.isEmpty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        int index = 0;
        for (const QChar c : digits)
            index = index * 10 + (c.unicode() - u'0');
        return {segment.left(underscore), index};
    }
    bool ok = false;
    const int index = digits.toInt(&ok);
    return {segment.left(underscore), ok ? index : -1};
}

bool SameName(QStringView name, const char* known)
{
    return name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

// The highest line of a string list a language file may set.
constexpr int kMaxListLine = 9999;

bool IsIndexedList(QStringView name)
{
    return SameName(name, "Items") || SameName(name, "Columns");
}

// Where an attribute path has led: an object with published properties, or
// one of the list-view and tree-view parts that are not objects.
struct Target
{
    QObject* Object = nullptr;
    TListView* ListItemsOf = nullptr; // the item list of that list view
    TListItem* ListItem = nullptr;
    TTreeNode Node{nullptr};

    bool Empty() const { return !Object && !ListItemsOf && !ListItem && !Node.Item(); }
};

// Whether a text a control holds is the value a file gives. Values come as
// UTF-8 and are mostly ASCII: those are compared here unit by unit, the rest
// the way Qt compares UTF-8 with UTF-16.
bool SameText(QStringView text, QAnyStringView value)
{
    return value.visit([text](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            if (view.size() == text.size()) {
                qsizetype i = 0;
                for (; i < text.size() && uchar(view[i]) < 0x80; ++i)
                    if (text[i].unicode() != uchar(view[i]))
                        return false;
                if (i == text.size())
                    return true;
            }
        }
        return QAnyStringView::equal(text, view);
    });
}

using TLangProperty = TLangPropertyTable::Property;

std::optional<TLangProperty> FindProperty(const QObject* object, QStringView name,
                                          TLangPropertyTable& table)
{
    if (!object)
        return std::nullopt;
    return table.Find(object, name);
}

// Reads a property into value, a variable of the property's own type, the
// way QMetaProperty::read does but without a QVariant in between. False when
// the class answered through the QVariant instead (value then unchanged).
bool ReadProperty(const QObject* object, const TLangProperty& property, void* value)
{
    QVariant answered;
    int status = -1;
    void* argv[] = {value, &answered, &status};
    QMetaObject::metacall(const_cast<QObject*>(object), QMetaObject::ReadProperty, property.Index,
                          argv);
    return status == -1;
}

// The object a class property holds, as GetObjectProp gives it.
QObject* ObjectProperty(const QObject* object, QStringView name, TLangPropertyTable& table)
{
    const auto property = FindProperty(object, name, table);
    if (!property || !property->IsObject)
        return nullptr;
    // A pointer to any QObject class is read as a QObject pointer, as
    // QVariant hands it out.
    QObject* held = nullptr;
    if (!ReadProperty(object, *property, &held)) {
        const QVariant value = property->Meta.read(object);
        held = (value.metaType().flags() & QMetaType::PointerToQObject)
                   ? *static_cast<QObject* const*>(value.constData())
                   : nullptr;
    }
    return held;
}

bool TrySetProp(QObject* object, QStringView name, QAnyStringView value, TLangPropertyTable& table)
{
    try {
        const auto property = FindProperty(object, name, table);
        if (!property)
            return false;
        // An unchanged value is not written again: a show re-applies every
        // file, and writing a text makes its control lay itself out anew.
        // Texts, most of what a file sets, are compared as they are read.
        bool same = false;
        int number = 0;
        if (property->IsString) {
            QString current;
            same = ReadProperty(object, *property, &current) && SameText(current, value);
        } else if (property->IsInteger && ReadProperty(object, *property, &number)) {
            // Positions and sizes a file gives for its language, compared
            // as their text would be.
            char digits[16];
            const qsizetype size = std::to_chars(digits, digits + sizeof digits, number).ptr - digits;
            char16_t text[sizeof digits];
            std::copy(digits, digits + size, text);
            same = SameText(QStringView(text, size), value);
        } else {
            same = SameText(GetPropValue(object, property->Meta), value);
        }
        if (!same)
            SetPropValue(object, property->Meta, value.toString());
        return true;
    } catch (...) {
        return false;
    }
}

// One step of the walk along Name_n: false when the segment cannot be followed.
bool FollowIndexed(Target& target, QStringView name, int index, TLangPropertyTable& table)
{
    const bool columns = SameName(name, "Columns");
    if (auto* collection = qobject_cast<TCollection*>(target.Object)) {
        if (index < collection->Count())
            target = Target{collection->Item(index)};
        return true;
    }
    if (auto* list = qobject_cast<TListView*>(target.Object)) {
        if (columns && index < list->Columns()->Count())
            target = Target{list->Columns()->Items(index)};
        else if (!columns && index < list->Items()->Count())
            target = Target{nullptr, nullptr, list->Items()->Item(index)};
        return true;
    }
    if (target.ListItemsOf)
        return true;
    if (auto* tree = qobject_cast<TTreeView*>(target.Object)) {
        if (!columns && index < tree->Items()->Count())
            target = Target{nullptr, nullptr, nullptr, tree->Items()->Item(index)};
        return true;
    }
    QObject* next = ObjectProperty(target.Object, name, table);
    if (!next)
        return false;
    target = Target{next};
    return true;
}

// Applies one attribute; the value is turned into a QString only when it is
// written.
// A property of the component itself named as published ("Caption", "Hint"),
// as most attributes are: no path, no index, no blanks around it.
bool IsPlainName(QStringView path)
{
    if (path.isEmpty() || path.front().isSpace() || path.back().isSpace())
        return false;
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c == u'.' || c == u'_'; });
}

bool ApplyAttribute(TComponent* component, QStringView path, QAnyStringView value,
                    TLangPropertyTable& table)
{
    if (IsPlainName(path))
        return TrySetProp(component, path, value, table);
    Target target{component};
    QStringView last = path;
    if (path.contains(u'.')) {
        const QList<QStringView> segments = path.split(u'.');
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const QStringView segment = segments.at(i).trimmed();
            bool restBlank = true;
            for (qsizetype j = i + 1; j < segments.size() && restBlank; ++j)
                restBlank = segments.at(j).trimmed().isEmpty();
            if (restBlank) {
                last = segment;
                break;
            }
            if (!segment.contains(u'_')) {
                // An object-valued property; a list view's Items is its item list.
                auto* list = qobject_cast<TListView*>(target.Object);
                if (list && SameName(segment, "Items")) {
                    target = Target{nullptr, list};
                    continue;
                }
                QObject* next = ObjectProperty(target.Object, segment, table);
                if (!next)
                    return false;
                target = Target{next};
                continue;
            }
            const auto [name, index] = SplitIndexed(segment);
            if (index == -1 || !IsIndexedList(name)) {
                last = segment;
                break;
            }
            if (!FollowIndexed(target, name, index, table)) {
                last = segment;
                break;
            }
        }
    }

    auto [name, index] = SplitIndexed(last.trimmed());
    if (target.Object == component && index >= 0)
        target = Target{ObjectProperty(component, name, table)};
    if (target.Empty())
        return false;

    if (auto* strings = qobject_cast<TStrings*>(target.Object); strings && index >= 0) {
        // A mistyped index must not fill a list with millions of lines.
        if (index > kMaxListLine)
            return false;
        // A list may be made from its control at every reading: read it once.
        QStringList lines = strings->List();
        if (index < lines.size()) {
            if (!SameText(lines.at(index), value))
                strings->Put(index, value.toString());
        } else {
            // Missing lines are added empty, in one change.
            while (lines.size() <= index)
                lines << QString();
            lines[index] = value.toString();
            strings->SetList(lines);
        }
        return true;
    }
    if (target.ListItem) {
        if (!SameName(name, "Caption"))
            return false;
        target.ListItem->SetCaption(value.toString());
        return true;
    }
    if (target.Node.Item()) {
        if (!SameName(name, "Text"))
            return false;
        target.Node.SetText(value.toString());
        return true;
    }
    return target.Object && TrySetProp(target.Object, name, value, table);
}

} // namespace

// ---- folders and messages ---------------------------------------------------------------

QString LanguageFolder(TDesignType designType)
{
    std::string codePage;
    std::string path;
    if (designType == TCodeConverter::dtServer) {
        const THalvexIniS ini;
        codePage = ini.UICodePage;
        path = ini.ServerPath;
    } else {
        const THalvexIniC ini;
        codePage = ini.UICodePage;
        path = ini.ClientPath;
    }
    const QString language = LanguageOfCodePage(codePage);
    if (language.isEmpty())
        return {};
    const QString folder =
        QString::fromStdString(path) + QStringLiteral("MultiLanguage/") + language + QLatin1Char('/');
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString LookupLangMsg(TDesignType designType, const QString& fileName, const QString& message,
                      const QString& defaultText)
{
    try {
        const TLangFile file(FileOfPackage(designType, fileName));
        if (!file.Regular())
            return defaultText;
        pugi::xml_document document;
        if (!file.Parse(document))
            return defaultText;
        const QByteArray name = message.toUtf8();
        // The first element of that name, in document order, that has the
        // attribute (the search also covers the document element itself).
        const pugi::xml_node found = document.find_node([&](const pugi::xml_node& node) {
            return node.type() == pugi::node_element && name == node.name() && node.attribute("Msg");
        });
        return found ? Utf8(found.attribute("Msg").value()) : defaultText;
    } catch (...) {
        return defaultText;
    }
}

// ---- applying attributes ------------------------------------------------------------------

bool ApplyLangAttribute(TComponent* component, const QString& path, const QString& value)
{
    TLangPropertyTable properties;
    return ApplyAttribute(component, path, value, properties);
}

// ---- property look-ups of one show ---------------------------------------------------------

namespace {

// Names are short: a plain FNV-1a over the class and the name.
size_t PropertyHash(const QMetaObject* meta, QStringView name)
{
    size_t hash = size_t(meta) ^ size_t(14695981039346656037ULL);
    for (const QChar c : name)
        hash = (hash ^ c.unicode()) * size_t(1099511628211ULL);
    return hash;
}

} // namespace

std::optional<TLangPropertyTable::Property> TLangPropertyTable::Find(const QObject* object,
                                                                     QStringView name)
{
    const QMetaObject* meta = object->metaObject();
    const size_t hash = PropertyHash(meta, name);
    if (m_slots.empty() || (m_used + 1) * 2 > m_slots.size())
        Grow();
    Slot& slot = SlotFor(hash, meta, name);
    if (slot.Meta)
        return slot.Found;
    slot.Hash = hash;
    slot.Meta = meta;
    slot.Name = name.toString();
    if (const auto property = GetPropInfo(object, slot.Name)) {
        const QMetaType type = property->metaType();
        const TTypeKind kind = PropType(*property);
        slot.Found = Property{*property, property->propertyIndex(), type.id() == QMetaType::QString,
                              kind == TTypeKind::tkClass,
                              kind == TTypeKind::tkInteger && type.id() == QMetaType::Int};
    }
    ++m_used;
    return slot.Found;
}

TLangPropertyTable::Slot& TLangPropertyTable::SlotFor(size_t hash, const QMetaObject* meta,
                                                      QStringView name)
{
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (!slot.Meta ||
            (slot.Hash == hash && slot.Meta == meta && QStringView(slot.Name) == name))
            return slot;
    }
}

void TLangPropertyTable::Grow()
{
    std::vector<Slot> old(std::max<size_t>(128, m_slots.size() * 2));
    old.swap(m_slots);
    for (Slot& slot : old)
        if (slot.Meta)
            SlotFor(slot.Hash, slot.Meta, slot.Name) = std::move(slot);
}

void TLangPropertyTable::Clear()
{
    m_slots.clear();
    m_used = 0;
}

// ---- readers -----------------------------------------------------------------------------

void ILangRead::Apply(const pugi::xml_attribute& attribute)
{
    if (!attribute)
        return;
    const NameText name(attribute.name());
    const QUtf8StringView value(attribute.value());
    if (m_properties) {
        ApplyAttribute(m_component, name.View(), value, *m_properties);
        return;
    }
    TLangPropertyTable properties;
    ApplyAttribute(m_component, name.View(), value, properties);
}

void ILangRead::ReadAttribute(int index)
{
    pugi::xml_attribute attribute = m_node.first_attribute();
    for (int i = 0; attribute && i < index; ++i)
        attribute = attribute.next_attribute();
    if (index >= 0)
        Apply(attribute);
}

void ILangRead::ReadAttribute(const char* name)
{
    Apply(m_node.attribute(name));
}

void ILangRead::ReadAll()
{
    for (const pugi::xml_attribute& attribute : m_node.attributes())
        Apply(attribute);
}

void TCustomComboBoxRead::ReadAll()
{
    auto* combo = qobject_cast<TComboBox*>(GetComponent());
    const int index = combo ? combo->ItemIndex() : -1;
    TComponentRead::ReadAll();
    if (combo)
        combo->SetItemIndex(index);
}

std::unique_ptr<ILangRead> TReaderFactory::CreateReader(TComponent* component, pugi::xml_node node)
{
    if (qobject_cast<TComboBox*>(component))
        return std::make_unique<TCustomComboBoxRead>(component, node);
    return std::make_unique<TComponentRead>(component, node);
}

TLangReader::TLangReader(const pugi::xml_document& document, QStringList excludeControls,
                         TLoadComponentEvent before, TLoadComponentEvent after)
    : m_document(document), m_exclude(std::move(excludeControls)), m_before(std::move(before)),
      m_after(std::move(after))
{
    // Every element in document order; a tag already met keeps its first element.
    m_shapeHeads.fill(-1);
    m_firstElements.reserve(64);
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element)
            AddFirstElement(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
}

void TLangReader::AddFirstElement(pugi::xml_node node)
{
    const std::string_view tag(node.name());
    int& head = m_shapeHeads[TagShape(tag)];
    for (int i = head; i >= 0; i = m_firstElements[size_t(i)].Next)
        if (m_firstElements[size_t(i)].Tag == tag)
            return;
    m_firstElements.push_back({tag, node, head});
    head = int(m_firstElements.size() - 1);
}

pugi::xml_node TLangReader::FirstElementNamed(const QString& name) const
{
    const int head = m_shapeHeads[NameShape(name)];
    if (head < 0)
        return {};
    // Component names are nearly always ASCII: those are compared without
    // making a UTF-8 copy.
    char ascii[64];
    const qsizetype size = name.size();
    bool isAscii = size <= qsizetype(sizeof ascii);
    for (qsizetype i = 0; isAscii && i < size; ++i) {
        const char16_t c = name.at(i).unicode();
        isAscii = c < 0x80;
        ascii[i] = char(c);
    }
    const QByteArray utf8 = isAscii ? QByteArray() : name.toUtf8();
    const std::string_view key = isAscii ? std::string_view(ascii, size_t(size))
                                         : std::string_view(utf8.constData(), size_t(utf8.size()));
    for (int i = head; i >= 0; i = m_firstElements[size_t(i)].Next)
        if (m_firstElements[size_t(i)].Tag == key)
            return m_firstElements[size_t(i)].Node;
    return {};
}

bool TLangReader::Excluded(const QString& name) const
{
    if (m_exclude.isEmpty())
        return false;
    const QString wanted = name.trimmed();
    for (const QString& excluded : m_exclude)
        if (excluded.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TLangReader::Read(TComponent* component, pugi::xml_node node)
{
    if (m_before)
        m_before(component, node);
    // The factory's choice of reader, made without a heap object: a show
    // reads a hundred components or more.
    TComponentRead plain(component, node);
    TCustomComboBoxRead combo(component, node);
    ILangRead& reader = qobject_cast<TComboBox*>(component) ? static_cast<ILangRead&>(combo) : plain;
    reader.SetPropertyTable(m_properties);
    reader.ReadAll();
    if (m_after)
        m_after(component, node);
}

void TLangReader::LoadComponent(TComponent* component)
{
    if (!component)
        return;
    // Look-ups of its own are kept for this call only.
    const auto forget = qScopeGuard([this] {
        if (m_properties == &m_ownProperties)
            m_ownProperties.Clear();
    });
    if (qobject_cast<TForm*>(component))
        if (const pugi::xml_node root = m_document.document_element())
            Read(component, root);
    LoadTree(component);
}

void TLangReader::LoadTree(TComponent* component)
{
    const QString name = component->Name();
    if (!name.isEmpty())
        if (const pugi::xml_node node = FirstElementNamed(name); node && !Excluded(name))
            Read(component, node);
    // A load handler may free components: then the walk goes over a copy.
    if (m_before || m_after) {
        const std::vector<TComponent*> owned = component->ComponentList();
        for (TComponent* child : owned)
            LoadTree(child);
    } else {
        for (int i = 0; i < component->ComponentCount(); ++i)
            LoadTree(component->Components(i));
    }
}

// ---- the controller -------------------------------------------------------------------

TLanguageController::TLanguageController(TComponent* owner)
    : TComponent(owner), m_excludeControls(new TStrings(this))
{
    m_excludeControls->OnChange = [this] {
        if (m_reader)
            m_reader->SetExcludeControls(m_excludeControls->List());
    };
}

TLanguageController::~TLanguageController() = default;

bool TLanguageController::Active() const
{
    return bool(m_document.document_element());
}

void TLanguageController::SetActive(bool active)
{
    if (IsLoading()) {
        m_loadedActive = active;
        return;
    }
    if (active == Active())
        return;
    if (active)
        Open();
    else
        Close();
}

void TLanguageController::Loaded()
{
    TComponent::Loaded();
    SetActive(m_loadedActive);
}

bool TLanguageController::OpenAfresh()
{
    if (IsLoading()) {
        // Active is only kept while loading: as setting it would do.
        if (!QFileInfo(m_fileName).isFile())
            return false;
        SetActive(false);
        SetActive(true);
        return true;
    }
    const TLangFile file(m_fileName);
    if (!file.Regular())
        return false;
    SetActive(false);
    Open(&file);
    return true;
}

void TLanguageController::Open(const TLangFile* opened)
{
    if (BeforeOpen)
        BeforeOpen(this);
    m_reader.reset();
    m_document.reset();
    if (m_fileName.isEmpty())
        throw ELanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(m_fileName).toStdString());
    // The file opened beforehand serves unless a handler chose another one.
    const pugi::xml_parse_result result = opened && opened->FileName() == m_fileName
                                              ? opened->Parse(m_document)
                                              : LoadDocument(m_document, m_fileName);
    if (!result) {
        m_document.reset();
        throw ELanguageControllerError(std::string(result.description()) + " (" + m_fileName.toStdString() +
                                       ", offset " + std::to_string(result.offset) + ")");
    }
    m_reader = std::make_unique<TLangReader>(m_document, m_excludeControls->List(), BeforeLoadComponent,
                                             AfterLoadComponent);
    m_reader->UsePropertyTable(m_heldProperties.get());
    if (AfterOpen)
        AfterOpen(this);
}

void TLanguageController::Close()
{
    if (BeforeClose)
        BeforeClose(this);
    m_reader.reset();
    m_document.reset();
    if (AfterClose)
        AfterClose(this);
}

TLangReader* TLanguageController::GetReader() const
{
    if (!Active() || !m_reader)
        throw ELanguageControllerError("No active LanguageController!");
    return m_reader.get();
}

void TLanguageController::SetFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    SetActive(false);
}

void TLanguageController::HoldProperties()
{
    m_heldProperties = std::make_unique<TLangPropertyTable>();
    if (m_reader)
        m_reader->UsePropertyTable(m_heldProperties.get());
}

void TLanguageController::ReleaseProperties()
{
    if (m_reader)
        m_reader->UsePropertyTable(nullptr);
    m_heldProperties.reset();
}

TQvLangController::TQvLangController(TComponent* owner) : TLanguageController(owner) {}

void TQvLangController::SetLangPackageName(const QString& name)
{
    if (name == m_packageName)
        return;
    m_packageName = name;
    SetFileName(Folder() + name + QStringLiteral(".Lng"));
}

void TQvLangController::SetDesignType(TDesignType type)
{
    m_designType = type;
    if (m_folderHolds > 0)
        m_heldFolder = LanguageFolder(type);
}

void TQvLangController::HoldFolder()
{
    if (m_folderHolds++ == 0) {
        m_heldFolder = LanguageFolder(m_designType);
        HoldProperties();
    }
}

void TQvLangController::ReleaseFolder()
{
    if (m_folderHolds > 0 && --m_folderHolds == 0) {
        m_heldFolder.clear();
        ReleaseProperties();
    }
}

QString TQvLangController::Folder() const
{
    return m_folderHolds > 0 ? m_heldFolder : LanguageFolder(m_designType);
}

} // namespace qv

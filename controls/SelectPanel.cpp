/*
 * Builds a group box that collects a query condition in one of two forms: a begin and end pair of
 * masked edits, or a list of chosen rows. A check box can also let the user pick between the two.
 * The style decides which page is shown and how it is laid out, and Layout does nothing until
 * Loaded has run. Rows reach the list through AddRow, AddRows and AddRowValues, which make every
 * item before the list is changed and keep its sort order and duplicate rule; the plain-caption
 * path shares cell texts through SharedColumnTexts. ConditionValue and SavedValue read the result
 * back, and DoExit puts the two bounds in order.
 */
#include "controls/SelectPanel.h"

#include "controls/LookupRequest.h"
#include "controls/RangeOrder.h"
#include "platform/vcl/Form.h"

#include <QFontMetrics>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace qv {

namespace {

// The height of each edit and the size of every square button; the layouts below space their rows
// by these.
constexpr int kEditHeight = 24;
constexpr int kButtonSize = 23;
// Control characters that separate the saved fields, end a row and separate a row's cells in
// ListText and SavedValue.
const QChar kFieldSeparator(3);
const QChar kRowEnd(4);
const QChar kColumnSeparator(1);

// Nine hints, in the order in which ApplyChildHints gives them to the type box, edits, buttons and
// list.
QStringList DefaultChildHints()
{
    return {QStringLiteral("用户自定输入方式"),   QStringLiteral("区间选择-起始信息"),
            QStringLiteral("区间选择-起始信息开窗"), QStringLiteral("区间选择-截止信息"),
            QStringLiteral("区间选择-截止信息开窗"), QStringLiteral("多选-己选择的信息"),
            QStringLiteral("多选-信息开窗"),         QStringLiteral("多选-删除一笔信息"),
            QStringLiteral("多选-删除己选信息")};
}

// The length of a text in bytes of a double-byte code page.
int ByteLength(const QString& text)
{
    // Each UTF-16 unit below 0x80 counts 1 and any other counts 2, so "A" followed by one CJK
    // character gives 3.
    int length = 0;
    for (QChar c : text)
        length += c.unicode() < 0x80 ? 1 : 2;
    return length;
}

// Lookup answers repeat most of their descriptive cells (units, kinds, item
// names): the equal texts of one column share one string instead of each
// cell making and keeping its own, and its length in bytes is counted once.
// A column whose first texts are mostly distinct (the item numbers: fewer
// than one in four found) stops being looked up. Every cell read gets a
// number that names its text for as long as the table lives, so that a row
// can be read once and made later. The keys point into the answer, which
// outlives the table.
class SharedColumnTexts
{
public:
    // What one id names: the text, its length by ByteLength, and whether it could be read.
    struct Cell
    {
        QString Text;
        int Bytes = 0;
        // The cell had no text form: it counts as unreadable each time a
        // row is made of it.
        bool Unreadable = false;
    };

    // Gives the text for a cell, adding 1 to unreadable when the shared cell is marked unreadable.
    QString Text(std::size_t column, const Variant& cell, int& unreadable)
    {
        return Shared(column, cell, unreadable).Text;
    }
    const Cell& Shared(std::size_t column, const Variant& cell, int& unreadable)
    {
        const Cell& shared = At(Id(column, cell));
        if (shared.Unreadable)
            ++unreadable;
        return shared;
    }
    // Valid for every id that Id has returned, since ids are positions in m_cells.
    const Cell& At(std::uint32_t id) const { return m_cells[id]; }
    // The texts by number, taken out; the lengths and marks of the cells stay.
    std::vector<QString> TakeTexts()
    {
        // After this call the Text of every cell has been moved out, so At may be used only for
        // Bytes and Unreadable.
        std::vector<QString> texts;
        texts.reserve(m_cells.size());
        for (Cell& cell : m_cells)
            texts.push_back(std::move(cell.Text));
        return texts;
    }

    std::uint32_t Id(std::size_t column, const Variant& cell)
    {
        // A cell that is not a wide string gets a new id of its own each time and is never shared;
        // its unreadable mark comes from LookupCellText.
        if (cell.Type() != VarType::WideString) {
            int unreadable = 0;
            QString text = TSelectPanel::LookupCellText(cell, unreadable);
            return Alone(std::move(text), unreadable > 0);
        }
        const std::string& text = cell.WideText();
        // Columns are made on first use, so any column index may come in.
        if (column >= m_columns.size())
            m_columns.resize(column + 1);
        Column& c = m_columns[column];
        // A given-up column still gives each cell an id, one new id per cell.
        if (c.GivenUp)
            return Alone(QString::fromStdString(text), false);
        // Runs of one text (a unit on every row) skip the hashing.
        if (c.Last && *c.Last == text) {
            // Seen counts these repeats too, which lowers the share of distinct texts in the
            // give-up test.
            ++c.Seen;
            return c.LastId;
        }
        ++c.Seen;
        const std::string_view key(text);
        const std::uint64_t hash = Hash(key);
        // The table starts at 64 slots and always has a power-of-two size, so the mask picks a
        // slot.
        if (c.Slots.empty())
            c.Slots.assign(64, kEmpty);
        std::size_t mask = c.Slots.size() - 1;
        std::size_t slot = std::size_t(hash) & mask;
        // Linear probing moves to the next slot until an empty one; a match needs both the same
        // hash and the same bytes.
        for (; c.Slots[slot] != kEmpty; slot = (slot + 1) & mask) {
            const std::uint32_t id = c.Slots[slot];
            if (m_keys[id].Hash == hash && m_keys[id].Text == key) {
                c.Last = &text;
                c.LastId = id;
                return id;
            }
        }
        // For a new text, its cell and key are appended at the same position, so the key's hash is
        // at hand for Grow.
        const std::uint32_t id = Alone(QString::fromStdString(text), false);
        m_keys.back() = {key, hash};
        // After at least 1024 cells, more than three quarters distinct gives up the column. At
        // 1024 seen, a 769th distinct text ends the lookups and frees the slots, and that text
        // keeps its id.
        if (c.Seen >= kTrialCells && (c.Distinct + 1) * 4 > c.Seen * 3) {
            c.GivenUp = true;
            c.Slots = {};
            c.Last = nullptr;
            return id;
        }
        // Stored in the empty slot where the probe ended.
        c.Slots[slot] = id;
        c.Last = &text;
        c.LastId = id;
        // At most half full, so that a miss ends soon.
        if (++c.Distinct * 2 > c.Slots.size())
            Grow(c);
        return id;
    }

private:
    // Marks a free slot.
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    static constexpr std::size_t kTrialCells = 1024;

    // The key of an id points into the answer's text; it stays empty for ids made outside the
    // lookup.
    struct Lookup
    {
        std::string_view Text;
        std::uint64_t Hash = 0;
    };
    struct Column
    {
        // Ids of the distinct texts, open addressing in a power of two.
        std::vector<std::uint32_t> Slots;
        // Texts entered in Slots; Grow keeps this at most half the slot count.
        std::size_t Distinct = 0;
        // The text met last, and its id.
        const std::string* Last = nullptr;
        std::uint32_t LastId = 0;
        // Cells of this column met so far, including repeats of the last text.
        std::size_t Seen = 0;
        bool GivenUp = false;
    };

    // FNV-1a: the texts are short, and its low bits spread well enough for
    // a table at most half full.
    static std::uint64_t Hash(std::string_view text)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
        // The final shift folds high bits into the low bits that the mask keeps.
        return hash ^ (hash >> 29);
    }
    void Grow(Column& c)
    {
        // Doubles the table and places every id again by its stored hash, without reading the
        // texts again.
        std::vector<std::uint32_t> table(c.Slots.size() * 2, kEmpty);
        const std::size_t mask = table.size() - 1;
        for (std::uint32_t id : c.Slots) {
            if (id == kEmpty)
                continue;
            std::size_t slot = std::size_t(m_keys[id].Hash) & mask;
            while (table[slot] != kEmpty)
                slot = (slot + 1) & mask;
            table[slot] = id;
        }
        c.Slots = std::move(table);
    }
    std::uint32_t Alone(QString text, bool unreadable)
    {
        // Appends a cell with its byte length and an empty key, so m_cells and m_keys stay the
        // same length and the new id is the last position.
        Cell cell;
        cell.Bytes = ByteLength(text);
        cell.Text = std::move(text);
        cell.Unreadable = unreadable;
        m_cells.push_back(std::move(cell));
        m_keys.emplace_back();
        return std::uint32_t(m_cells.size() - 1);
    }

    std::vector<Column> m_columns;
    std::vector<Cell> m_cells;
    std::vector<Lookup> m_keys; // by id, for the texts looked up
};

} // namespace

TSelectPanel::TSelectPanel(TComponent* owner)
    : TGroupBox(owner), m_beginWords(new TStrings(this)), m_finalWords(new TStrings(this)),
      m_childHints(new TStrings(this)), m_columnCaptions(new TStrings(this))
{
    BeginLoading();
    // 353 by 45 is the starting size, before any style swaps it.
    SetBounds(Left(), Top(), 353, 45);
    CreateChildren();
    HookChildEvents();
    // Two entries each: the one-row layout shows entry 0 and the two-row layout entry 1. They are
    // set before the change handlers are hooked, so no relayout runs yet.
    m_beginWords->SetList({QStringLiteral("起"), QStringLiteral("起")});
    m_finalWords->SetList({QStringLiteral("止"), QStringLiteral("止")});
    m_beginWords->OnChange = [this] { WordsChanged(); };
    m_finalWords->OnChange = [this] { WordsChanged(); };
    // Hooked before the default hints are set, so the SetList below gives them to the children
    // already made.
    m_childHints->OnChange = [this] { ApplyChildHints(); };
    m_columnCaptions->OnChange = [this] { ColumnCaptionsChanged(); };
    m_childHints->SetList(DefaultChildHints());
    SetHintWord(QStringLiteral("区间选择"));
    // Checked at design time; otherwise checked only if the user choice is set.
    m_typeBox->SetChecked(IsDesigning() || m_userChoice);
    // Made inside a loading owner, the panel completes when the owner does.
    EndLoading();
}

void TSelectPanel::Loaded()
{
    TGroupBox::Loaded();
    // Only from now on may Layout run; the labels, pages and arrangement then follow the loaded
    // properties.
    m_laidOut = true;
    WordsChanged();
    ShowPages(m_style);
    LayoutCurrent();
}

TSelectPanel::~TSelectPanel()
{
    // Marked first, so that layouts raised while the children are destroyed return at once.
    MarkDestroying();
    DestroyComponents();
}

void TSelectPanel::CreateChildren()
{
    m_typeBox = new TVeskCheckBox(this);
    m_typeBox->SetParent(this);
    m_typeBox->SetBounds(16, 17, m_typeBox->Width(), m_typeBox->Height());

    // Both pages are borderless panels in the same place; ShowPages and Layout choose which one
    // shows.
    for (TPanel** page : {&m_rangePage, &m_listPage}) {
        *page = new TPanel(this);
        (*page)->SetParent(this);
        (*page)->SetBevelOuter(bvNone);
        (*page)->SetCaption(QStringLiteral(" "));
    }
    m_beginLabel = new TLabel(this);
    m_beginLabel->SetParent(m_rangePage);
    m_beginEdit = new TVeskMaskEdit(this);
    m_beginEdit->SetParent(m_rangePage);
    m_beginEdit->SetHeight(kEditHeight);
    m_beginF2 = new TF2Button(this);
    m_beginF2->SetParent(m_rangePage);
    m_endLabel = new TLabel(this);
    m_endLabel->SetParent(m_rangePage);
    m_endEdit = new TVeskMaskEdit(this);
    m_endEdit->SetParent(m_rangePage);
    m_endEdit->SetHeight(kEditHeight);
    m_endF2 = new TF2Button(this);
    m_endF2->SetParent(m_rangePage);

    m_list = new TVeskListView(this);
    m_list->SetParent(m_listPage);
    m_listF2 = new TF2Button(this);
    m_listF2->SetParent(m_listPage);
    m_deleteButton = new TGSpeedButton(this);
    m_deleteButton->SetParent(m_listPage);
    m_deleteButton->SetFlat(true);
    m_deleteButton->SetGlyphIndex(47);
    m_deleteButton->SetNumGlyphs(1);
    m_clearButton = new TGSpeedButton(this);
    m_clearButton->SetParent(m_listPage);
    m_clearButton->SetFlat(true);
    m_clearButton->SetGlyphIndex(4);
    m_clearButton->SetNumGlyphs(2);
    // Every square button starts at 23 by 23 at the origin until Layout moves it.
    for (TF2Button* button : {m_beginF2, m_endF2, m_listF2})
        button->SetBounds(0, 0, kButtonSize, kButtonSize);
    for (TGSpeedButton* button : {m_deleteButton, m_clearButton})
        button->SetBounds(0, 0, kButtonSize, kButtonSize);
}

void TSelectPanel::HookChildEvents()
{
    // The edits and the list report themselves as sender; every other child reports the panel.
    auto senderFor = [this](TObject* child) -> TObject* {
        return child == m_beginEdit || child == m_endEdit || child == m_list ? child : static_cast<TObject*>(this);
    };
    // Clicks of the pages, labels, edits and list; double clicks of those and the type box.
    for (TControl* child : std::initializer_list<TControl*>{m_rangePage, m_listPage, m_beginLabel, m_endLabel,
                                                            m_beginEdit, m_endEdit, m_list}) {
        child->OnClick = [this, senderFor](TObject* sender) {
            if (OnClick)
                OnClick(senderFor(sender));
        };
    }
    for (TControl* child : std::initializer_list<TControl*>{m_typeBox, m_rangePage, m_listPage, m_beginLabel,
                                                            m_endLabel, m_beginEdit, m_endEdit, m_list}) {
        child->OnDblClick = [this, senderFor](TObject* sender) {
            if (OnDblClick)
                OnDblClick(senderFor(sender));
        };
        // Drag points are mapped from the child into the panel's coordinates, and the panel is
        // always the sender.
        child->OnDragOver = [this, child](TObject*, TObject* source, int x, int y, TDragState state, bool& accept) {
            if (OnDragOver) {
                const QPoint p = child->MapTo(this, QPoint(x, y));
                OnDragOver(this, source, p.x(), p.y(), state, accept);
            }
        };
        child->OnDragDrop = [this, child](TObject*, TObject* source, int x, int y) {
            if (OnDragDrop) {
                const QPoint p = child->MapTo(this, QPoint(x, y));
                OnDragDrop(this, source, p.x(), p.y());
            }
        };
        child->OnStartDrag = [this](TObject*) {
            if (OnStartDrag)
                OnStartDrag(this);
        };
        child->OnEndDrag = [this, child](TObject*, TObject* target, int x, int y) {
            if (OnEndDrag) {
                const QPoint p = child->MapTo(this, QPoint(x, y));
                OnEndDrag(this, target, p.x(), p.y());
            }
        };
    }
    // Mouse events of every child; other children's points in the panel's coordinates.
    for (TComponent* component : ComponentList()) {
        // Only controls among the panel's components get mouse handlers.
        auto* child = qobject_cast<TControl*>(component);
        if (!child)
            continue;
        // The edits and the list keep their own coordinates and report themselves; the other
        // children are mapped to the panel.
        const bool own = child == m_beginEdit || child == m_endEdit || child == m_list;
        child->OnMouseDown = [this, child, own](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            if (!OnMouseDown)
                return;
            const QPoint p = own ? QPoint(x, y) : child->MapTo(this, QPoint(x, y));
            OnMouseDown(own ? static_cast<TObject*>(child) : this, b, s, p.x(), p.y());
        };
        child->OnMouseMove = [this, child, own](TObject*, TShiftState s, int x, int y) {
            if (!OnMouseMove)
                return;
            const QPoint p = own ? QPoint(x, y) : child->MapTo(this, QPoint(x, y));
            OnMouseMove(own ? static_cast<TObject*>(child) : this, s, p.x(), p.y());
        };
        child->OnMouseUp = [this, child, own](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            if (!OnMouseUp)
                return;
            const QPoint p = own ? QPoint(x, y) : child->MapTo(this, QPoint(x, y));
            OnMouseUp(own ? static_cast<TObject*>(child) : this, b, s, p.x(), p.y());
        };
    }
    // Keys of the type box, the edits and the list.
    for (TControl* child : std::initializer_list<TControl*>{m_typeBox, m_beginEdit, m_endEdit, m_list}) {
        // The type box reports the panel here, while the edits and the list report themselves.
        child->OnKeyDown = [this, senderFor](TObject* sender, Word& key, TShiftState shift) {
            if (OnKeyDown)
                OnKeyDown(senderFor(sender), key, shift);
        };
        child->OnKeyUp = [this, senderFor](TObject* sender, Word& key, TShiftState shift) {
            if (OnKeyUp)
                OnKeyUp(senderFor(sender), key, shift);
        };
        child->OnKeyPress = [this, senderFor](TObject* sender, QChar& key) {
            if (OnKeyPress)
                OnKeyPress(senderFor(sender), key);
        };
    }
    // The loops above never give the type box an OnClick, so this is its only click handler.
    m_typeBox->OnClick = [this](TObject*) { TypeBoxClicked(); };
    m_beginF2->OnClick = [this](TObject*) { F2Clicked(m_beginEdit); };
    m_endF2->OnClick = [this](TObject*) { F2Clicked(m_endEdit); };
    m_listF2->OnClick = [this](TObject*) { F2Clicked(m_list); };
    m_deleteButton->OnClick = [this](TObject*) { DeleteClicked(); };
    m_clearButton->OnClick = [this](TObject*) { ClearClicked(); };
    // A click on a header sorts by that column.
    m_list->OnColumnClick = [this](TObject*, TListColumn* column) { ColumnClick(column->Index()); };
    // A null item is passed on with index -1.
    m_list->OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
        if (OnItemSelect)
            OnItemSelect(this, item, item ? item->Index() : -1, selected);
    };
    m_list->OnChange = [this](TObject*, TListItem* item, TItemChange change) {
        if (OnItemChange)
            OnItemChange(this, item, change);
    };
    m_list->OnChanging = [this](TObject*, TListItem* item, TItemChange change, bool& allow) {
        if (OnItemChanging)
            OnItemChanging(this, item, change, allow);
    };
}

bool TSelectPanel::IsRangeMode() const
{
    // True for the range style, or for the user choice style while the box is checked.
    return m_style == sp_Range || (m_style == sp_UserChoice && m_typeBox->Checked());
}

void TSelectPanel::SetStyle(TSelectStyle style)
{
    const TSelectStyle old = m_style;
    // At run time a handler may refuse the new style, and then nothing changes.
    if (!IsDesigning() && OnStyleChanging) {
        bool accept = true;
        OnStyleChanging(this, old, style, accept);
        if (!accept)
            return;
    }
    // The style being shown; WordsChanged reads it before m_style holds the new value.
    m_shownStyle = style;
    ShowPages(style);
    // In the one-row layout the range style has a size of its own. Going into or out of it
    // exchanges the current size with the other one, except while loading.
    if (style != old && (style == sp_Range || old == sp_Range) && !m_useVertical && !IsLoading())
        SwapSize();
    Layout(style);
    // The handler sees the old and the new style while m_style still holds the old one.
    if (!IsDesigning() && OnStyleChange)
        OnStyleChange(this, old, style);
    m_style = style;
    WordsChanged();
}

void TSelectPanel::ShowPages(TSelectStyle style)
{
    // At design time both pages keep their visibility.
    if (IsDesigning())
        return;
    m_typeBox->SetVisible(style == sp_UserChoice);
    // Unlike IsRangeMode, this also needs the box to be visible.
    const bool range = style == sp_Range || (style == sp_UserChoice && m_typeBox->Visible() && m_typeBox->Checked());
    m_rangePage->SetVisible(range);
    m_listPage->SetVisible(!range);
}

void TSelectPanel::SwapSize()
{
    // Exchanges the current size with the stored other size; calling it twice restores both.
    const int width = Width();
    const int height = Height();
    SetBounds(Left(), Top(), m_otherWidth, m_otherHeight);
    m_otherWidth = width;
    m_otherHeight = height;
}

void TSelectPanel::Layout(TSelectStyle style)
{
    // Does nothing before Loaded, or while the panel is being destroyed.
    if (!m_laidOut || IsDestroying())
        return;
    const QFont font = Font()->ToQFont();
    const int captionHeight = QFontMetrics(font).height();
    const int bevel = m_rangePage->BevelWidth();
    if (style == sp_Range || style == sp_Discrete) {
        m_typeBox->SetVisible(IsDesigning() ? m_typeBox->Visible() : false);
        // The pages sit under the caption, inside a 2-pixel border and the bevel: a width of 353
        // with no bevel gives pages 349 wide.
        const int top = captionHeight + 3;
        const QRect page(2, top, Width() - 2 - bevel - 2, Height() - top - bevel - 2);
        for (TPanel* p : {m_rangePage, m_listPage})
            p->SetBounds(page.x(), page.y(), page.width(), page.height());
        if (style == sp_Range) {
            m_rangePage->BringToFront();
            if (m_useVertical)
                ArrangeTwoRows();
            else
                ArrangeOneRow();
        } else {
            m_listPage->BringToFront();
            ArrangeList();
        }
        return;
    }
    // In the user choice style the box goes under the caption, and the pages start below the box's
    // text height.
    m_typeBox->SetBounds(16, captionHeight + 1, m_typeBox->Width(), m_typeBox->Height());
    m_typeBox->BringToFront();
    const int top = m_typeBox->Top() + QFontMetrics(m_typeBox->Font()->ToQFont()).height() + 2;
    const QRect page(2, top, Width() - 2 - 2, Height() - top - 2);
    for (TPanel* p : {m_rangePage, m_listPage})
        p->SetBounds(page.x(), page.y(), page.width(), page.height());
    (m_userChoice ? m_rangePage : m_listPage)->BringToFront();
    m_typeBox->BringToFront();
    // In this style the range page always uses the two-row arrangement, and the list page is
    // arranged as well.
    ArrangeTwoRows();
    ArrangeList();
}

void TSelectPanel::ArrangeOneRow()
{
    const int h = m_rangePage->Height();
    const int w = m_rangePage->Width();
    // The edits are centred on the page's height.
    const int top = (h - kEditHeight) / 2;
    m_beginLabel->SetBounds(2, top, m_beginLabel->Width(), m_beginLabel->Height());
    const int beginLeft = m_beginLabel->Left() + m_beginLabel->Width() + 1;
    int editWidth = 0;
    int endLabelLeft = 0;
    if (m_canOpenWin) {
        // The width left after the labels, both buttons and 8 pixels of gaps is split between the
        // two edits. A page 349 wide with labels 12 wide gives (349 − 2 − 12 − 23 − 12 − 23 − 8) /
        // 2 = 134.
        editWidth = (w - m_beginLabel->Left() - m_beginLabel->Width() - kButtonSize - m_endLabel->Width() -
                     kButtonSize - 8) / 2;
        m_beginF2->SetBounds(beginLeft + editWidth + 2, top, kButtonSize, kButtonSize);
        endLabelLeft = m_beginF2->Left() + kButtonSize + 2;
    } else {
        // Without buttons there are only 4 pixels of gaps, so the same page gives 159.
        editWidth = (w - m_beginLabel->Left() - m_beginLabel->Width() - m_endLabel->Width() - 4) / 2;
        endLabelLeft = beginLeft + editWidth + 4;
    }
    m_beginEdit->SetBounds(beginLeft, top, editWidth, kEditHeight);
    m_endLabel->SetBounds(endLabelLeft, top, m_endLabel->Width(), m_endLabel->Height());
    const int endLeft = endLabelLeft + m_endLabel->Width() + 2;
    m_endEdit->SetBounds(endLeft, top, editWidth, kEditHeight);
    // The end button is placed in either case; SetCanOpenWin shows or hides it.
    m_endF2->SetBounds(endLeft + editWidth + 2, top, kButtonSize, kButtonSize);
}

void TSelectPanel::ArrangeTwoRows()
{
    const int h = m_rangePage->Height();
    const int w = m_rangePage->Width();
    // Equal gaps above, between and below the two rows: a page 80 high gives a = 10 and puts the
    // end row at 44.
    const int a = (h - kEditHeight - kEditHeight) / 3;
    m_beginLabel->SetBounds(2, a, m_beginLabel->Width(), m_beginLabel->Height());
    const int left = m_beginLabel->Left() + m_beginLabel->Width() + 2;
    const int width = m_canOpenWin ? w - m_beginLabel->Left() - m_beginLabel->Width() - kButtonSize - 4
                                   : w - m_beginLabel->Left() - m_beginLabel->Width() - 2;
    m_beginEdit->SetBounds(left, a, width, kEditHeight);
    m_beginF2->SetBounds(left + width + 1, a, kButtonSize, kButtonSize);
    const int endTop = a + m_beginLabel->Top() + kEditHeight;
    m_endLabel->SetBounds(2, endTop, m_endLabel->Width(), m_endLabel->Height());
    m_endEdit->SetBounds(left, endTop, width, kEditHeight);
    m_endF2->SetBounds(left + width + 1, endTop, kButtonSize, kButtonSize);
}

void TSelectPanel::ArrangeList()
{
    const int h = m_listPage->Height();
    const int w = m_listPage->Width();
    // The list fills the page less one column for the buttons, which are stacked at 0, 23 and 46.
    m_list->SetBounds(0, 0, w - 0 - kButtonSize - 3, h);
    const int buttonLeft = m_list->Left() + m_list->Width() + 2;
    m_listF2->SetBounds(buttonLeft, 0, kButtonSize, kButtonSize);
    m_deleteButton->SetBounds(buttonLeft, kButtonSize, kButtonSize, kButtonSize);
    m_clearButton->SetBounds(buttonLeft, 2 * kButtonSize, kButtonSize, kButtonSize);
}

void TSelectPanel::BoundsChanged()
{
    TGroupBox::BoundsChanged();
    LayoutCurrent();
}

void TSelectPanel::FontChanged()
{
    TGroupBox::FontChanged();
    if (m_typeBox)
        SetHintWord(m_hintWord); // the box is sized to its caption in the new font
    LayoutCurrent();
}

void TSelectPanel::TextChanged()
{
    TGroupBox::TextChanged();
    LayoutCurrent();
}

void TSelectPanel::WordsChanged()
{
    // Guards against the SetList below, which raises OnChange and would come back here; it also
    // waits until the labels exist.
    if (m_wordsUpdating || !m_beginLabel)
        return;
    m_wordsUpdating = true;
    for (TStrings* words : {m_beginWords, m_finalWords}) {
        // Entries after the second are dropped from each word list.
        QStringList list = words->List();
        if (list.size() > 2)
            words->SetList(list.mid(0, 2));
    }
    // The two-row layout shows entry 1, the one-row layout entry 0; with
    // fewer than two words the layout shows what there is.
    const bool twoRows =
        m_shownStyle == sp_UserChoice || (m_shownStyle == sp_Range && m_useVertical);
    const int entry = twoRows ? 1 : 0;
    auto word = [entry](const TStrings* words) {
        const QStringList list = words->List();
        // Falls back to entry 0, or to an empty caption for an empty list, so {"From"} shows
        // "From" in either layout.
        return entry < list.size() ? list.at(entry) : list.value(0);
    };
    m_beginLabel->SetCaption(word(m_beginWords));
    m_endLabel->SetCaption(word(m_finalWords));
    m_wordsUpdating = false;
    LayoutCurrent();
}

void TSelectPanel::ApplyChildHints()
{
    TControl* children[] = {m_typeBox, m_beginEdit, m_beginF2, m_endEdit, m_endF2,
                            m_list,    m_listF2,    m_deleteButton, m_clearButton};
    const QStringList hints = m_childHints->List();
    // Hints after the ninth are ignored, and children after the last hint keep the hints they had.
    for (int i = 0; i < 9 && i < hints.size(); ++i)
        children[i]->SetHint(hints.at(i));
}

void TSelectPanel::SetHintWord(const QString& word)
{
    m_hintWord = word;
    m_typeBox->SetCaption(word);
    const QFontMetrics metrics(m_typeBox->Font()->ToQFont());
    // The width is the caption's width without its accelerator mark plus 24; the height is the
    // font height plus 2.
    m_typeBox->SetBounds(m_typeBox->Left(), m_typeBox->Top(), metrics.horizontalAdvance(StripAccelerator(word)) + 24,
                         metrics.height() + 2);
}

void TSelectPanel::SetUserChoice(bool userChoice)
{
    // Outside the user choice style, the value is kept only while loading.
    if (m_style != sp_UserChoice) {
        // While loading, the style may be written after the choice: the box
        // keeps it for then.
        if (IsLoading()) {
            m_userChoice = userChoice;
            m_typeBox->SetChecked(userChoice);
        }
        return;
    }
    // Checked by code and then handled as a click.
    m_typeBox->SetChecked(userChoice);
    TypeBoxClicked();
}

void TSelectPanel::TypeBoxClicked()
{
    if (m_style != sp_UserChoice)
        return;
    // Laid out before the pages are shown or hidden; the handler runs only at run time.
    m_userChoice = m_typeBox->Checked();
    Layout(sp_UserChoice);
    ShowPages(sp_UserChoice);
    if (!IsDesigning() && OnTypeClick)
        OnTypeClick(this);
}

void TSelectPanel::SetCanOpenWin(bool canOpen)
{
    if (canOpen == m_canOpenWin)
        return;
    m_canOpenWin = canOpen;
    for (TF2Button* button : {m_beginF2, m_endF2, m_listF2})
        button->SetVisible(canOpen);
    LayoutCurrent();
}

void TSelectPanel::SetGlyphIndex(int index)
{
    if (index == m_glyphIndex)
        return;
    // The first button tries the glyph (and reports a failure); the three
    // show glyph 0 when it could not be loaded.
    m_beginF2->SetGlyphIndex(index);
    const bool loaded = index == 0 || !m_beginF2->Glyph()->Empty();
    for (TF2Button* button : {m_beginF2, m_endF2, m_listF2})
        button->SetGlyphIndex(loaded ? index : 0);
    // A failed index is not kept, so the same index can be tried again.
    if (loaded)
        m_glyphIndex = index;
}

void TSelectPanel::SetUseVertical(bool vertical)
{
    // Only the range style has a vertical form.
    if (m_style != sp_Range || vertical == m_useVertical)
        return;
    m_useVertical = vertical;
    if (!IsLoading())
        SwapSize();
    WordsChanged(); // the labels of the other layout, and the layout itself
}

void TSelectPanel::SetEditMask(const QString& mask)
{
    m_editMask = mask;
    // Changes are held back while the begin edit is emptied and the mask is applied.
    m_beginEdit->SetChangeSuppressed(true);
    const QString old = m_beginEdit->Text();
    m_beginEdit->SetText(QString());
    m_beginEdit->SetEditMask(mask);
    m_endEdit->SetEditMask(mask);
    // What the masked edit shows when empty is kept as the blank text, which OrderBounds and the
    // date reading treat as no value.
    m_blankText = m_beginEdit->Text();
    m_beginEdit->SetText(old);
    m_beginEdit->SetChangeSuppressed(false);
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate check)
{
    // Any duplicate check sorts the list at once, while the duplicate rule is still the old one.
    if (check != cd_None)
        SetSortListBox(true);
    m_checkDuplicate = check;
    // Duplicates are removed at once only in list mode.
    if (!IsRangeMode())
        RemoveDuplicatesNow();
}

void TSelectPanel::SetSortListBox(bool sort)
{
    m_sortListBox = sort;
    // Turning sorting off leaves the rows in their current order.
    if (!sort)
        return;
    std::vector<TListItemPtr> rows = m_list->Items()->TakeAll();
    SortRows(rows, Order());
    m_list->Items()->ReplaceAll(std::move(rows));
}

RowOrder TSelectPanel::Order() const
{
    RowOrder order = m_order;
    order.Sorted = m_sortListBox;
    // Any other duplicate setting maps to None.
    order.CheckDuplicate = m_checkDuplicate == cd_CheckCase         ? RowOrder::CheckCase
                           : m_checkDuplicate == cd_CaseInsensitive ? RowOrder::CaseInsensitive
                                                                    : RowOrder::None;
    return order;
}

void TSelectPanel::RemoveDuplicatesNow()
{
    std::vector<TListItemPtr> rows = m_list->Items()->TakeAll();
    RemoveDuplicates(rows, Order().CheckDuplicate);
    m_list->Items()->ReplaceAll(std::move(rows));
}

bool TSelectPanel::ShowColumnHeader() const
{
    return m_list->ShowColumnHeaders();
}

void TSelectPanel::SetShowColumnHeader(bool show)
{
    m_list->SetShowColumnHeaders(show);
}

bool TSelectPanel::ColumnsAutoSize() const
{
    return m_list->ColumnsAutoSize();
}

void TSelectPanel::SetColumnsAutoSize(bool autoSize)
{
    m_list->SetColumnsAutoSize(autoSize);
}

bool TSelectPanel::HideSelection() const
{
    return m_list->HideSelection();
}

void TSelectPanel::SetHideSelection(bool hide)
{
    m_list->SetHideSelection(hide);
}

void TSelectPanel::ColumnCaptionsChanged()
{
    // All columns are replaced, and each one is as wide as its caption plus 16.
    m_list->Columns()->Clear();
    const QFontMetrics metrics(m_list->Font()->ToQFont());
    for (const QString& caption : m_columnCaptions->List()) {
        TListColumn* column = m_list->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(metrics.horizontalAdvance(caption) + 16);
    }
}

void TSelectPanel::EnableTree(TWinControl* parent, bool enabled)
{
    // Descends into every windowed child, so nested controls follow the panel.
    for (TControl* child : parent->ControlList()) {
        child->SetEnabled(enabled);
        if (auto* win = qobject_cast<TWinControl*>(child))
            EnableTree(win, enabled);
    }
}

void TSelectPanel::SetEnabled(bool enabled)
{
    TGroupBox::SetEnabled(enabled);
    EnableTree(this, enabled);
}

void TSelectPanel::SetFocus()
{
    // The panel itself takes the focus, as any windowed control can when it
    // is shown and enabled; the user goes on into the range with Tab. In list
    // mode the list then has it, so that its keys work at once.
    for (const TControl* c = this; c && !qobject_cast<const TForm*>(c); c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return;
    if (QWidget* widget = Widget())
        widget->setFocus(Qt::OtherFocusReason);
    if (TForm* form = ParentForm())
        form->TrackFocus(this);
    if (!IsRangeMode())
        m_list->SetFocus();
}

void TSelectPanel::F2Clicked(TWinControl* target)
{
    // At design time the button does nothing.
    if (IsDesigning())
        return;
    if (target->CanFocus())
        target->SetFocus();
    // The target gets the focus, when it can take it, before the request and the handler run.
    SendLookupRequest(target);
    if (OnOpenWinClick)
        OnOpenWinClick(this, target);
}

void TSelectPanel::DeleteClicked()
{
    // A handler may refuse the delete.
    bool accept = true;
    if (!IsDesigning() && OnDeleteClick)
        OnDeleteClick(this, accept);
    if (!accept)
        return;
    // The selection lives in the view; read it before the rows are taken out.
    std::vector<bool> selected;
    for (int i = 0; i < m_list->Items()->Count(); ++i)
        selected.push_back(m_list->Items()->Item(i)->Selected());
    std::vector<TListItemPtr> rows = m_list->Items()->TakeAll();
    std::vector<TListItemPtr> kept;
    // Rows keep their order; only the unselected ones go back.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!selected[i])
            kept.push_back(std::move(rows[i]));
    m_list->Items()->ReplaceAll(std::move(kept));
}

void TSelectPanel::ClearClicked()
{
    // Rows are cleared even at design time; only the handler is skipped there.
    ClearRows();
    m_list->SetFocus();
    if (!IsDesigning() && OnClearClick)
        OnClearClick(this);
}

void TSelectPanel::ClearRows()
{
    m_list->Items()->Clear();
}

void TSelectPanel::AddRow(const QStringList& texts)
{
    AddRows({texts});
}

void TSelectPanel::AddRows(std::vector<QStringList> rows)
{
    int columns = 0;
    std::vector<TListItemPtr> items;
    items.reserve(rows.size());
    for (QStringList& texts : rows) {
        // Empty lists make no row; the first text becomes the caption and the rest become
        // sub-items.
        if (texts.isEmpty())
            continue;
        columns = qMax(columns, int(texts.size()));
        TListItemPtr item = m_list->Items()->NewItem();
        item->RawCaption() = texts.takeFirst();
        item->RawSubItems() = std::move(texts);
        items.push_back(std::move(item));
    }
    AddItems(std::move(items), columns);
}

void TSelectPanel::AddItems(std::vector<TListItemPtr> items, int columns)
{
    if (items.empty())
        return;
    // Missing columns are added as Data plus their number: with one column and three needed, Data2
    // and Data3 are added.
    while (m_list->Columns()->Count() < columns) {
        const int number = m_list->Columns()->Count() + 1;
        m_list->Columns()->Add()->SetCaption(QStringLiteral("Data%1").arg(number));
    }
    // The row with the most sub-items, new or old, sets the padding.
    int subItems = 0;
    for (const TListItemPtr& row : items)
        subItems = qMax(subItems, row->SubItemCount());
    std::vector<TListItemPtr> list = m_list->Items()->TakeAll();
    for (const TListItemPtr& row : list)
        subItems = qMax(subItems, row->SubItemCount());
    // The new rows join the list's rows according to the current order and duplicate rule.
    AddRowsInOrder(list, std::move(items), Order());
    // Every row is padded to the most sub-items any row has had.
    for (TListItemPtr& row : list)
        if (row->SubItemCount() < subItems)
            while (row->RawSubItems().size() < subItems)
                row->RawSubItems().append(QString());
    // Column widths are taken from all rows.
    m_list->Items()->ReplaceAll(std::move(list));
    SizeColumns();
}

QString TSelectPanel::LookupCellText(const Variant& cell, int& unreadable)
{
    // Wide strings are taken as they are; arrays and dispatch objects count as unreadable and give
    // an empty text.
    switch (cell.Type()) {
    case VarType::WideString: return QString::fromStdString(cell.WideText());
    case VarType::Array:
    case VarType::Dispatch: ++unreadable; return {};
    default: break;
    }
    // Any other type is converted, and a conversion that throws counts as unreadable.
    try {
        return QString::fromStdString(cell.ToString());
    } catch (const std::exception&) {
        ++unreadable;
        return {};
    }
}

int TSelectPanel::AddRowValue(const Variant& row)
{
    // One row goes the same way as a batch of one.
    return AddRowValues(Variant::ArrayOf({row}));
}

bool TSelectPanel::AddPlainRowValues(const Variant& rows, int& unreadable)
{
    // Sorted by the caption with duplicates that ignore case (or none), and
    // every caption plain: the rows are placed by their bytes, and list items
    // are made only for the rows that stay.
    const RowOrder order = Order();
    // This path works only when the list is sorted by the caption with either no duplicate check
    // or one that ignores case; otherwise false sends AddRowValues the general way.
    if (!order.Sorted || order.SortColumn != 0 ||
        (order.CheckDuplicate != RowOrder::None && order.CheckDuplicate != RowOrder::CaseInsensitive))
        return false;
    // The rows already in the list are read where they are: the list changes
    // only once every new row is made. Their duplicates drop out first, as
    // the first added row would have removed them.
    const std::vector<TListItemPtr>& current = m_list->Items()->All();
    std::vector<std::size_t> existing; // positions in the list
    std::vector<std::string> existingCaptions;
    existing.reserve(current.size());
    existingCaptions.reserve(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
        // Each caption is compared only with the preceding row, and only the first of each run of
        // equal captions is kept.
        if (i > 0 && SameCaption(*current[i], *current[i - 1], order.CheckDuplicate))
            continue;
        existingCaptions.push_back(current[i]->Caption().toStdString());
        // A caption that is not plain sends the whole batch the general way.
        if (!IsPlainCaption(existingCaptions.back()))
            return false;
        existing.push_back(i);
    }
    const std::span<const Variant> incoming = rows.Elements();
    std::vector<PlacedRow> placed;
    std::vector<const char*> captions;
    placed.reserve(existing.size() + incoming.size());
    captions.reserve(existing.size() + incoming.size());
    for (std::size_t i = 0; i < existing.size(); ++i) {
        // Rows already in the list are numbered from 0 upward in list order, and new rows from
        // first onward in arrival order.
        placed.push_back(PlaceRow(existingCaptions[i], std::uint32_t(i)));
        captions.push_back(existingCaptions[i].c_str());
    }
    // One pass in arrival order reads every new row: it is placed, its
    // caption copied and each of its other cells given the number of its
    // shared text. Later passes go by these alone: the answer, spread over
    // the heap, is read once. A cell without text sends the answer the
    // general way, which counts the cells of every row, also of the rows it
    // drops.
    const std::uint32_t first = std::uint32_t(existing.size());
    SharedColumnTexts shared;
    std::string captionBytes;
    std::vector<std::uint32_t> captionEnds; // of each new row in captionBytes
    // The cells after the caption, row after row, kept by the rows made.
    auto packed = std::make_shared<TPackedSubItems>();
    std::vector<std::uint32_t>& cellIds = packed->Ids;
    std::vector<std::uint32_t>& cellStarts = packed->Starts; // of each new row, and the end
    captionEnds.reserve(incoming.size());
    cellStarts.reserve(incoming.size() + 1);
    cellIds.reserve(incoming.size() * 3);
    int columns = 0;
    // Every check that can fail is made while reading and before anything is made, so a false
    // return leaves both the list and unreadable as they were.
    for (const Variant& row : incoming) {
        if (!row.IsArray())
            return false;
        const std::span<const Variant> texts = row.Elements();
        if (texts.empty() || texts.front().Type() != VarType::WideString)
            return false;
        const std::string& caption = texts.front().WideText();
        if (!IsPlainCaption(caption))
            return false;
        // Cells that are arrays or dispatch objects cannot become text on this path.
        for (const Variant& cell : texts)
            if (cell.IsArray() || cell.Type() == VarType::Dispatch)
                return false;
        columns = qMax(columns, int(texts.size()));
        placed.push_back(PlaceRow(caption, first + std::uint32_t(captionEnds.size())));
        captionBytes += caption;
        // Captions are packed end to end: "A1" then "B22" give "A1B22" with ends 2 and 5, so row 1
        // starts at 2.
        captionEnds.push_back(std::uint32_t(captionBytes.size()));
        // Cells after the caption get shared ids by their column; the caption itself is not
        // shared.
        for (std::size_t k = 1; k < texts.size(); ++k)
            cellIds.push_back(shared.Id(k, texts[k]));
        cellStarts.push_back(std::uint32_t(cellIds.size()));
    }
    const std::size_t newRows = captionEnds.size();
    auto captionStart = [&](std::size_t i) { return i == 0 ? 0u : captionEnds[i - 1]; };
    // Pointers are taken only now, when captionBytes has stopped growing and can no longer move.
    for (std::size_t i = 0; i < newRows; ++i)
        captions.push_back(captionBytes.data() + captionStart(i));
    // Returns the numbers of the rows that stay, in their final order. Its callback reads a row's
    // second column from the list or from the shared texts, so it must run before TakeTexts moves
    // those texts out.
    const std::vector<std::uint32_t> kept = PlainCaptionOrder(
        placed, captions, order.Ascending, order.CheckDuplicate == RowOrder::CaseInsensitive, [&](std::uint32_t seq) {
            if (seq < first)
                return current[existing[seq]]->ColumnText(1);
            const std::size_t i = seq - first;
            return cellStarts[i] < cellStarts[i + 1] ? shared.At(cellIds[cellStarts[i]]).Text : QString();
        });
    // Items for the rows that stay, made and padded in arrival order.
    int subItems = qMax(0, columns - 1);
    for (std::size_t i : existing)
        subItems = qMax(subItems, current[i]->SubItemCount());
    packed->Count = subItems;
    // Marks which new rows survived the ordering.
    std::vector<char> keep(newRows, 0);
    for (std::uint32_t seq : kept)
        if (seq >= first)
            keep[seq - first] = 1;
    // The rows are visited in arrival or list order while they are made,
    // padded and measured: in the sorted order every visit would be a cache
    // miss.
    const int columnCount = qMax(m_list->Columns()->Count(), columns);
    std::vector<int> longest(std::size_t(columnCount), 0);
    auto measure = [&longest, columnCount](const TListItem& row) {
        for (int c = 0; c < columnCount; ++c)
            longest[std::size_t(c)] = qMax(longest[std::size_t(c)], ByteLength(row.ColumnRef(c)));
    };
    // The texts go to the rows' store; their lengths and marks stay here.
    packed->Texts = shared.TakeTexts();
    // Shared by all rows made here, each of which reads its sub-items by its own number.
    const std::shared_ptr<const TPackedSubItems> rowTexts = packed;
    std::vector<TListItemPtr> made(newRows);
    for (std::size_t i = 0; i < newRows; ++i) {
        // A new row that was dropped makes no item.
        if (!keep[i])
            continue;
        TListItemPtr item = m_list->Items()->NewItem();
        // A plain caption is ASCII: no UTF-8 to decode.
        const std::uint32_t start = captionStart(i);
        const int length = int(captionEnds[i] - start);
        item->RawCaption() = QString::fromLatin1(captionBytes.data() + start, length);
        // The length of an ASCII caption in characters is its length in bytes.
        longest[0] = qMax(longest[0], length);
        // The row reads its sub-items from the batch: no list of its own.
        item->SetPackedSubItems(rowTexts, std::uint32_t(i));
        for (std::uint32_t at = cellStarts[i], k = 1; at < cellStarts[i + 1]; ++at, ++k) {
            const SharedColumnTexts::Cell& cell = shared.At(cellIds[at]);
            // Counted only for the rows that stay, once per cell.
            if (cell.Unreadable)
                ++unreadable;
            longest[k] = qMax(longest[k], cell.Bytes);
        }
        made[i] = std::move(item);
    }
    // Only existing rows that stay are padded and measured.
    std::vector<char> stays(current.size(), 0);
    for (std::uint32_t seq : kept)
        if (seq < first)
            stays[existing[seq]] = 1;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!stays[i])
            continue;
        if (current[i]->SubItemCount() < subItems) {
            QStringList& sub = current[i]->RawSubItems();
            while (sub.size() < subItems)
                sub.append(QString());
        }
        measure(*current[i]);
    }

    // Every new row is made: now the list takes them.
    while (m_list->Columns()->Count() < columns) {
        const int number = m_list->Columns()->Count() + 1;
        m_list->Columns()->Add()->SetCaption(QStringLiteral("Data%1").arg(number));
    }
    // current points into the list and is not used after this; taken keeps the old positions that
    // existing refers to.
    std::vector<TListItemPtr> taken = m_list->Items()->TakeAll();
    std::vector<TListItemPtr> list;
    list.reserve(kept.size());
    for (std::uint32_t seq : kept)
        list.push_back(seq < first ? std::move(taken[existing[seq]]) : std::move(made[seq - first]));
    m_list->Items()->ReplaceAll(std::move(list));
    // Widths come from the lengths gathered above, without reading the rows again.
    SizeColumns(&longest);
    return true;
}

int TSelectPanel::AddRowValues(const Variant& rows)
{
    int unreadable = 0;
    // A value that is not an array, or an empty array, adds nothing and reports 0.
    if (!rows.IsArray() || rows.ElementCount() == 0)
        return unreadable;
    if (AddPlainRowValues(rows, unreadable))
        return unreadable;
    // Every row is made before the list is touched.
    std::vector<TListItemPtr> items;
    items.reserve(rows.ElementCount());
    SharedColumnTexts shared;
    int columns = 0;
    for (const Variant& row : rows.Elements()) {
        TListItemPtr item = m_list->Items()->NewItem();
        // A row that is not an array becomes a one-column row of its own text.
        if (!row.IsArray()) {
            item->RawCaption() = shared.Text(0, row, unreadable);
            columns = qMax(columns, 1);
        } else {
            const std::span<const Variant> values = row.Elements();
            // An empty row is dropped.
            if (values.empty())
                continue;
            columns = qMax(columns, int(values.size()));
            // Equal texts of a column share one string through the shared table, and unreadable
            // cells are counted as they are read.
            item->RawCaption() = shared.Text(0, values.front(), unreadable);
            QStringList& subItems = item->RawSubItems();
            subItems.reserve(qsizetype(values.size() - 1));
            for (std::size_t i = 1; i < values.size(); ++i)
                subItems.append(shared.Text(i, values[i], unreadable));
        }
        items.push_back(std::move(item));
    }
    AddItems(std::move(items), columns);
    return unreadable;
}

void TSelectPanel::SizeColumns(const std::vector<int>* rowLengths)
{
    if (!m_list->ColumnsAutoSize())
        return;
    // Widths allow the width of W per byte: a W of 9 pixels and a longest text of 6 bytes give 54.
    const int unit = QFontMetrics(m_list->Font()->ToQFont()).horizontalAdvance(QLatin1Char('W'));
    const int count = m_list->Columns()->Count();
    std::vector<int> longest(std::size_t(count), 0);
    // A column is never narrower than its caption.
    for (int c = 0; c < count; ++c)
        longest[std::size_t(c)] = ByteLength(m_list->Columns()->Items(c)->Caption());
    // Given lengths replace the scan over the rows; columns beyond them keep the caption length.
    if (rowLengths) {
        for (int c = 0; c < count && c < int(rowLengths->size()); ++c)
            longest[std::size_t(c)] = qMax(longest[std::size_t(c)], (*rowLengths)[std::size_t(c)]);
    } else {
        for (const TListItemPtr& row : m_list->Items()->All())
            for (int c = 0; c < count; ++c)
                longest[std::size_t(c)] = qMax(longest[std::size_t(c)], ByteLength(row->ColumnRef(c)));
    }
    for (int c = 0; c < count; ++c)
        m_list->Columns()->Items(c)->SetWidth(unit * longest[std::size_t(c)]);
}

void TSelectPanel::ColumnClick(int column)
{
    // A second click on the same column reverses the order; a new column starts ascending.
    if (column == m_order.SortColumn)
        m_order.Ascending = !m_order.Ascending;
    else {
        m_order.SortColumn = column;
        m_order.Ascending = true;
    }
    std::vector<TListItemPtr> rows = m_list->Items()->TakeAll();
    // Sorted by m_order as it stands, not by Order().
    SortRows(rows, m_order);
    m_list->Items()->ReplaceAll(std::move(rows));
}

Variant TSelectPanel::ConditionValue() const
{
    // A range gives a marker and the two edit texts; a list gives its own marker followed by one
    // array per row, caption first.
    if (IsRangeMode())
        return Variant::ArrayOf({Variant("\x04"), Variant(m_beginEdit->Text().toStdString()),
                                 Variant(m_endEdit->Text().toStdString())});
    std::vector<Variant> value;
    value.reserve(std::size_t(m_list->Items()->Count()) + 1);
    value.emplace_back("\x05");
    for (const TListItemPtr& row : m_list->Items()->All()) {
        std::vector<Variant> columns;
        columns.emplace_back(row->Caption().toStdString());
        for (const QString& sub : row->SubItems())
            columns.emplace_back(sub.toStdString());
        value.push_back(Variant::ArrayOf(std::move(columns)));
    }
    return Variant::ArrayOf(std::move(value));
}

QString TSelectPanel::ListText() const
{
    QString text;
    // Cells are joined by the column separator and every row ends with the row end; an empty list
    // gives an empty text.
    for (const TListItemPtr& row : m_list->Items()->All()) {
        text += row->Caption();
        for (const QString& sub : row->SubItems())
            text += kColumnSeparator + sub;
        text += kRowEnd;
    }
    return text;
}

QString TSelectPanel::SavedValue() const
{
    const QString sep(kFieldSeparator);
    // The style name, then the field separator, then the range texts or the list text; the user
    // choice style adds True or False for the box.
    switch (m_style) {
    case sp_Range: return QStringLiteral("sp_Range") + sep + m_beginEdit->Text() + sep + m_endEdit->Text();
    case sp_Discrete: return QStringLiteral("sp_Discrete") + sep + ListText();
    case sp_UserChoice:
        if (m_typeBox->Checked())
            return QStringLiteral("sp_UserChoice") + sep + QStringLiteral("True") + sep + m_beginEdit->Text() + sep +
                   m_endEdit->Text();
        return QStringLiteral("sp_UserChoice") + sep + QStringLiteral("False") + sep + ListText();
    }
    return {};
}

void TSelectPanel::OrderBounds()
{
    QString begin = m_beginEdit->Text();
    QString end = m_endEdit->Text();
    // A mask starting with ! keeps the texts as typed, untrimmed; otherwise both are trimmed and
    // written back.
    if (m_editMask.isEmpty() || !m_editMask.startsWith(QLatin1Char('!'))) {
        begin = begin.trimmed();
        end = end.trimmed();
        m_beginEdit->SetText(begin);
        m_endEdit->SetText(end);
    }
    // An empty bound leaves the order as it is.
    if (begin.isEmpty() || end.isEmpty())
        return;
    RangeRules rules;
    rules.ValueType = m_valueType;
    rules.DateType = m_dateType;
    rules.DateSign = m_dateSign;
    rules.AutoChangeDateSite = m_autoChangeDateSite;
    rules.UseDiscard = m_useDiscard;
    rules.Discard = m_discard;
    rules.BlankText = m_blankText;
    const QString oldBegin = begin;
    const QString oldEnd = end;
    OrderRange(begin, end, rules);
    // The edits are written only when ordering swapped or rewrote the texts, as it does for a
    // float.
    if (begin != oldBegin || end != oldEnd) {
        m_beginEdit->SetText(begin);
        m_endEdit->SetText(end);
    }
}

void TSelectPanel::DoExit()
{
    // The bounds are put in order before the base exit handling runs.
    OrderBounds();
    TGroupBox::DoExit();
}

} // namespace qv

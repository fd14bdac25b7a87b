// Keys and option pages: Esc, F1 help, F2, the page keys, Enter moving on
// through the controls and on to the next page, the first control of a page,
// and the exit check before a page is left.
#include "forms/base/BaseGene.h"

#include "controls/ExtPageControl.h"
#include "controls/QvRadioGroup.h"
#include "controls/SelectPanel.h"
#include "forms/base/HostServices.h"
#include "forms/base/VariantText.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StringGrid.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace qv {

namespace {


// Walks from control up through its parents, control itself included, and returns the nearest
// TSelectPanel; a null control or a chain without a panel gives nullptr.
TSelectPanel* PanelOf(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* panel = qobject_cast<TSelectPanel*>(c))
            return panel;
    return nullptr;
}

// The children of a container in tab order.
std::vector<TWinControl*> TabOrdered(const TWinControl* parent)
{
    std::vector<TWinControl*> children;
    for (TControl* c : parent->ControlList())
        if (auto* win = qobject_cast<TWinControl*>(c))
            children.push_back(win);
    // stable_sort keeps children with equal TabOrder in the order ControlList gives them.
    std::stable_sort(children.begin(), children.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    return children;
}

// Every control below parent that takes the focus itself, in tab order.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& stops)
{
    for (TWinControl* win : TabOrdered(parent)) {
        if (!win->Visible() || !win->Enabled())
            continue;
        // Only leaf controls can be stops; a container is searched recursively instead, and a
        // hidden or disabled container hides everything beneath it because of the check above.
        if (win->ControlCount() == 0) {
            if (win->TabStop() && win->CanFocus())
                stops.push_back(win);
        } else {
            CollectTabStops(win, stops);
        }
    }
}


} // namespace

// Returns after the first enabled, visible child of the active page in tab order, even when that
// child cannot take the focus, so later children are never tried.
void TfrmBaseGene::FocusFirstControl()
{
    TTabSheet* page = pgOption->ActivePage();
    if (!page)
        return;
    for (TWinControl* control : TabOrdered(page)) {
        if (!control->Enabled() || !control->Visible())
            continue;
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            // A range panel, or a user-choice panel with its choice on, is typed into, so its
            // begin edit gets the focus; any other panel style focuses its list.
            const bool editMode = panel->Style() == TSelectPanel::sp_Range ||
                                  (panel->Style() == TSelectPanel::sp_UserChoice && panel->UserChoice());
            TWinControl* target = editMode ? static_cast<TWinControl*>(panel->BeginEdit())
                                           : static_cast<TWinControl*>(panel->List());
            if (target->CanFocus())
                target->SetFocus();
        } else if (control->CanFocus()) {
            control->SetFocus();
        }
        return;
    }
}

void TfrmBaseGene::pgOptionChange(TObject*)
{
    FocusFirstControl();
    // Clears the flag that pgOptionChanging set once the new page is shown and focused.
    PageChanging = false;
}

void TfrmBaseGene::pgOptionChanging(TObject*, bool& allowChange)
{
    PageChanging = true;
    CheckFailed = false;
    // The active control's OnExit is run as if the focus were leaving; an exit handler that sets
    // CheckFailed refuses the page change.
    TWinControl* control = ActiveControl();
    if (TSelectPanel* panel = PanelOf(control))
        control = panel;
    if (control && control->OnExit)
        control->OnExit(control);
    allowChange = !CheckFailed;
    // Reset here so the flag does not stay set while the old page remains.
    if (!allowChange)
        PageChanging = false;
}

void TfrmBaseGene::tsOption2Show(TObject*)
{
    // The system page is laid out only on its first show.
    if (!SystemPageArranged)
        ArrangeSystemPage();
}

// ---- keys ------------------------------------------------------------------------------

QString TfrmBaseGene::HelpTopic() const
{
    // Worked examples: "XXXB07" gives kind B, so "1" plus "3", then "07" and "0000", making
    // "13070000". "XXXAR12" gives A, so "6", then kind R at index 4, making "62120000". A code
    // shorter than 4, or any kind other than B or R, gives an empty topic and F1 does nothing.
    const QString code = ProgramCode.toUpper();
    if (code.size() < 4)
        return {};
    QChar kind = code.at(3);
    QString topic = QStringLiteral("1");
    if (kind == QLatin1Char('A') || kind == QLatin1Char('M')) {
        topic = kind == QLatin1Char('A') ? QStringLiteral("6") : QStringLiteral("8");
        kind = code.size() > 4 ? code.at(4) : QChar();
    }
    if (kind == QLatin1Char('B'))
        topic += QLatin1Char('3');
    else if (kind == QLatin1Char('R'))
        topic += QLatin1Char('2');
    else
        return {};
    return topic + code.right(2) + QStringLiteral("0000");
}

void TfrmBaseGene::FormKeyDown(TObject*, Word& key, TShiftState shift)
{
    const bool ctrl = shift & ssCtrl;
    switch (key) {
    case VK_ESCAPE:
        // Zeroing key marks it as handled so nothing else acts on it.
        key = 0;
        Close();
        return;
    case VK_F1:
        if (const QString topic = HelpTopic(); !topic.isEmpty()) {
            try {
                // Sends the first three characters of the program code and the topic together as
                // one array.
                OleCall(Manager, "CallHelp", {Variant::ArrayOf({Text(ProgramCode.left(3)), Text(topic)})});
            } catch (const std::exception&) {
                // No help service: F1 does nothing.
            }
        }
        return;
    case VK_F2:
        HandleF2(VK_F2, ActiveControl());
        return;
    case VK_TAB:
        if (ctrl) {
            key = 0;
            // Ctrl+Tab goes to the next page and Ctrl+Shift+Tab to the previous one.
            pgOption->SelectNextPage(!(shift & ssShift));
        }
        return;
    case VK_PRIOR:
    case VK_NEXT:
        if (ctrl) {
            // Ctrl+PageDown goes forward and Ctrl+PageUp back.
            pgOption->SelectNextPage(key == VK_NEXT);
            key = 0;
        }
        return;
    default:
        break;
    }
    // Ctrl+Alt+V shows the module file's path, size, modification time and VersionStamp.
    if (key == 'V' && ctrl && (shift & ssAlt)) {
        // The library's file properties: where it lives, its size and age.
        const QFileInfo info(ModuleFileName);
        ConverterMessageDlg(QStringLiteral("%1\r%2 bytes\r%3\r%4")
                                .arg(info.absoluteFilePath())
                                .arg(info.size())
                                .arg(QLocale().toString(info.lastModified(), QLocale::ShortFormat))
                                .arg(VersionStamp),
                            mtInformation, Buttons({mbOK}));
        key = 0;
    }
}

void TfrmBaseGene::HandleF2(Word key, TWinControl* control)
{
    // The key is ignored; the control is focused first, and only edPrintDate opens a picker, the
    // full-date quick-pick.
    Q_UNUSED(key);
    if (!control)
        return;
    if (control->CanFocus())
        control->SetFocus();
    if (control == edPrintDate)
        edPrintDate->SetText(DatePick(edPrintDate->GetText(), true));
}

void TfrmBaseGene::FormKeyPress(TObject*, QChar& key)
{
    if (key != QChar(13))
        return;
    TWinControl* active = ActiveControl();
    if (!active)
        return;
    auto* memo = qobject_cast<TMemo*>(active);
    const int line = memo ? memo->CaretLine() : 0;
    const bool memoKeepsEnter = memo && line + 1 < 3;

    if (auto* grid = qobject_cast<TStringGrid*>(active)) {
        key = QChar();
        // Enter moves to the next cell. From the last column it goes to the first non-fixed column
        // of the next row, appending a row when already on the last one; for example, ColCount 4,
        // Col 3 on the last row adds a row.
        if (grid->Col() >= grid->ColCount() - 1) {
            if (grid->Row() >= grid->RowCount() - 1)
                grid->SetRowCount(grid->RowCount() + 1);
            grid->SetRow(grid->Row() + 1);
            grid->SetCol(grid->FixedCols());
        } else {
            grid->SetCol(grid->Col() + 1);
        }
        return;
    }

    // The end edit and the list of a selection panel stand for their panel,
    // a button of a radio group for its group.
    TWinControl* endCandidate = active;
    // The begin edit of a panel stands for itself; any other control in the panel, its end edit or
    // list, stands for the panel.
    if (TSelectPanel* panel = PanelOf(active); panel && active != panel->BeginEdit())
        endCandidate = panel;
    else if (auto* group = qobject_cast<TQvRadioGroup*>(active->Parent()))
        endCandidate = group;
    const bool endsPage =
        std::find(PageEndControls.begin(), PageEndControls.end(), endCandidate) != PageEndControls.end();

    if (memoKeepsEnter)
        return;
    key = QChar();
    if (!endsPage) {
        SelectNextControl(active);
        return;
    }
    // On the last page the key is only consumed.
    const int index = pgOption->ActivePageIndex();
    if (index >= 0 && index < pgOption->PageCount() - 1)
        pgOption->SelectNextPage(true);
}

void TfrmBaseGene::SelectNextControl(TWinControl* current)
{
    std::vector<TWinControl*> stops;
    // Stops are collected across the whole form, not just the active page.
    CollectTabStops(this, stops);
    if (stops.empty())
        return;
    auto it = std::find(stops.begin(), stops.end(), current);
    // A current control that is not a stop focuses the first one; otherwise the index wraps, so
    // with 3 stops index 2 gives (2+1)%3 = 0.
    const std::size_t next = it == stops.end() ? 0 : std::size_t(it - stops.begin() + 1) % stops.size();
    stops[next]->SetFocus();
}

void TfrmBaseGene::ActiveControlChanged(TWinControl* control)
{
    // A null control leaves LastFocused unchanged.
    if (control)
        LastFocused = control;
}

int TfrmBaseGene::HandleMessage(int message, TObject* param)
{
    if (message == WM_LOOKUP_REQUEST) {
        // A lookup request is handled like F2 on the given control; a param that is not a
        // TWinControl becomes null and is ignored.
        HandleF2(VK_F2, qobject_cast<TWinControl*>(param));
        return 0;
    }
    return TQVForm::HandleMessage(message, param);
}

void TfrmBaseGene::BoundsChanged()
{
    TQVForm::BoundsChanged();
    // The host window is repainted after the form's bounds change.
    if (HostWindow)
        HostWindow->update();
}

} // namespace qv

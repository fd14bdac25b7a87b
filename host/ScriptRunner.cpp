/*
 * Runs a script one line at a time against the programs the host opens. Each line is a JSON object
 * whose "do" names a command; its members are checked against a table and then dispatched to a
 * handler. The handlers drive the current form through Qt events and write what they see to the
 * transcript. Commands such as "answer", "lookup", "date", "phrase" and "dialog" only queue
 * replies, which Dialogs, Lookup, PickDate and PickPhrase take in order when the program asks. The
 * first failure is kept in m_failure and stops the script. Steps run inside a modal form call
 * Execute again, with that form pushed on m_scopes so that names resolve on it.
 */
#include "host/ScriptRunner.h"

#include "host/KeyNames.h"
#include "host/LookupWindow.h"
#include "host/PickerWindows.h"
#include "host/ProgramHost.h"
#include "host/ScriptJson.h"

#include "platform/core/AsciiCase.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/TabSheet.h"
#include "platform/vcl/TypInfo.h"
#include "plugin/DLLBaseCtrller.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <map>

namespace halvex::host {

namespace {

// A command that cannot be carried out; the text says why.
class ECommandError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString Q(const std::string& text)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

const char* KindName(qv::TMsgDlgType type)
{
    // The transcript's word for a message box's type; any type not listed here, such as a custom
    // box, reads "custom".
    switch (type) {
    case qv::mtWarning:
        return "warning";
    case qv::mtError:
        return "error";
    case qv::mtInformation:
        return "information";
    case qv::mtConfirmation:
        return "confirmation";
    default:
        return "custom";
    }
}

// The button a box without an answer takes: OK, else Yes, else Retry, else
// its first.
qv::TMsgDlgBtn DefaultButton(const qv::MessageDialog& dialog)
{
    // The preference order is the outer loop, so a box offering Retry, Cancel and OK takes OK
    // whatever order its captions come in.
    for (const qv::TMsgDlgBtn preferred : {qv::mbOK, qv::mbYes, qv::mbRetry})
        for (const auto& [button, caption] : dialog.ButtonCaptions)
            if (button == preferred)
                return button;
    // A box with no captions at all still yields OK.
    return dialog.ButtonCaptions.empty() ? qv::mbOK : dialog.ButtonCaptions.front().first;
}

// The class name as the form's code spells it, without the namespace.
QString ClassNameOf(const QObject& object)
{
    const QString name = QString::fromLatin1(object.metaObject()->className());
    // lastIndexOf gives -1 when there is no colon, so mid(0) keeps the whole name; "qv::TForm"
    // becomes "TForm".
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Handles what Qt has queued (posted calls, a form's close request, its
// release) a few rounds over.
void ProcessPending()
{
    // Several rounds are needed because handling one round can post more, such as a close that
    // posts a deferred deletion. Deferred deletions are asked for by type so that released forms
    // are really deleted before the next step.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

const std::map<std::string, std::vector<std::string>>& KnownMembers()
{
    // The members each command may carry besides "do". Being listed does not make a member
    // required: a handler makes it required by reading it through Raw, which throws when the
    // member is absent. "close" takes none.
    static const std::map<std::string, std::vector<std::string>> members = {
        {"open", {"program", "value"}},
        {"type", {"into", "text"}},
        {"key", {"key", "in"}},
        {"click", {"on"}},
        {"focus", {"on"}},
        {"select", {"on", "index"}},
        {"menu", {"item"}},
        {"set", {"path", "value"}},
        {"read", {"path"}},
        {"answer", {"button"}},
        {"lookup", {"pick", "cancel", "screenshot"}},
        {"date", {"value"}},
        {"phrase", {"value"}},
        {"dialog", {"steps"}},
        {"execute", {"params"}},
        {"notify", {"kind", "params"}},
        {"wait", {"ms", "until"}},
        {"screenshot", {"file", "window"}},
        {"close", {}},
    };
    return members;
}

} // namespace

// One command of the script with its members as written.
struct ScriptCommand
{
    // The command name, read from the "do" member.
    std::string Do;
    // Every member's raw JSON by name, "do" included; the parser already rejects duplicate names.
    std::map<std::string, std::string> Members;
    // The script line, used to tag the errors and answers this command produces.
    int Line = 0;

    bool Has(const std::string& name) const { return Members.count(name) != 0; }
    // Each accessor below goes through Raw, so a handler that reads a member makes it required,
    // and the error names both the command and the member.
    const std::string& Raw(const std::string& name) const
    {
        const auto it = Members.find(name);
        if (it == Members.end())
            throw ECommandError("\"" + Do + "\" needs \"" + name + "\"");
        return it->second;
    }
    qv::Variant Value(const std::string& name) const
    {
        try {
            // The raw text must be the canonical JSON of a Variant; the variant's parse error is
            // rewrapped so that it names the member.
            return qv::Variant::FromJson(Raw(name));
        } catch (const qv::EVariantError& e) {
            throw ECommandError("\"" + name +
                                "\" is not the canonical JSON of a value: " + e.what());
        }
    }
    std::string Text(const std::string& name) const
    {
        // The raw kind is checked first, so a number such as 5 is refused instead of being turned
        // into the text "5".
        if (KindOfJson(Raw(name)) != JsonKind::String)
            throw ECommandError("\"" + name + "\" must be a text");
        return Value(name).ToString();
    }
    long long Integer(const std::string& name) const
    {
        const qv::Variant value = Value(name);
        // Only a value that FromJson types as Integer passes, so a text such as "3" is refused.
        if (value.Type() != qv::VarType::Integer)
            throw ECommandError("\"" + name + "\" must be a whole number");
        return value.ToInt64();
    }
};

// The dialog service of a scripted session: message boxes and modal forms
// answered from the script, each written to the transcript.
class ScriptRunner::Dialogs final : public qv::DialogService
{
public:
    // Holds only a reference: the runner owns this object through a shared pointer, and its
    // methods read and change the runner's queues.
    explicit Dialogs(ScriptRunner& runner) : m_runner(runner) {}

    // Takes the next queued answer, if any, and matches it case-insensitively against the box's
    // button names. The answer is used up even when no button matches. On a mismatch the failure
    // is recorded and the box still returns its default button, so the program's code goes on. For
    // example, answering "yes" to an OK/Cancel box stops the script with "no button yes (it has
    // OK, Cancel)".
    int ShowMessage(const qv::MessageDialog& dialog) override
    {
        std::vector<std::string> names;
        for (const auto& entry : dialog.ButtonCaptions)
            names.push_back(qv::ButtonName(entry.first).toStdString());
        qv::TMsgDlgBtn chosen = DefaultButton(dialog);
        if (!m_runner.m_messageAnswers.empty()) {
            const TextAnswer answer = m_runner.m_messageAnswers.front();
            m_runner.m_messageAnswers.pop_front();
            bool found = false;
            for (const auto& entry : dialog.ButtonCaptions)
                if (qv::SameTextAscii(qv::ButtonName(entry.first).toStdString(), answer.Value)) {
                    chosen = entry.first;
                    found = true;
                }
            if (!found) {
                std::string offered;
                for (const std::string& n : names)
                    offered += (offered.empty() ? "" : ", ") + n;
                m_runner.Stop(answer.Line, "the message box has no button " + answer.Value +
                                               " (it has " + offered + ")");
            }
        }
        // The event is written whatever the answer was, so the transcript also shows a box that
        // came after a failure.
        m_runner.m_transcript.Write(TranscriptEvent("message")
                                        .Text("kind", KindName(dialog.Type))
                                        .Text("caption", dialog.Caption)
                                        .Text("text", dialog.Text)
                                        .Texts("buttons", names)
                                        .Text("answer", qv::ButtonName(chosen)));
        return qv::ButtonResult(chosen);
    }

    int ShowModal(qv::TForm& form) override
    {
        // Without queued steps, the step list is empty and tagged with the current line, so the
        // form is simply cancelled once its loop starts.
        DialogSteps steps{m_runner.m_line, {}};
        if (!m_runner.m_dialogSteps.empty()) {
            steps = std::move(m_runner.m_dialogSteps.front());
            m_runner.m_dialogSteps.pop_front();
        }
        const QString formClass = ClassNameOf(form);
        const QString caption = form.Caption();
        // The guard is needed because a step can close the form and have it deleted while the
        // queued call is still running.
        QPointer<qv::TForm> guard(&form);
        // The steps run inside the form's own modal loop, as a user's would.
        QMetaObject::invokeMethod(
            qApp,
            [this, guard, steps] {
                if (!guard)
                    return;
                // While the steps run, names resolve on this form. Nested modal forms push their
                // own scope on top and pop it when done.
                m_runner.m_scopes.push_back(guard.data());
                // A modal result other than none means the form is closing.
                for (const std::string& step : steps.Steps)
                    if (!guard || guard->ModalResult() != qv::mrNone ||
                        !m_runner.Execute(step, steps.Line))
                        break;
                m_runner.m_scopes.pop_back();
                // A form the steps left open is cancelled.
                if (guard && guard->ModalResult() == qv::mrNone)
                    guard->SetModalResult(qv::mrCancel);
                // The check is made again because the form may reject the cancel. RunModalLoop
                // would then never return.
                if (guard && guard->ModalResult() == qv::mrNone) {
                    // It refuses to close: nothing can end the session's
                    // wait for it, so the session ends here.
                    m_runner.Stop(steps.Line, "the modal form " +
                                                  ClassNameOf(*guard).toStdString() +
                                                  " refuses to close");
                    m_runner.m_transcript.Write(TranscriptEvent("end"));
                    // _Exit runs no destructors or exit handlers, so C streams are flushed by hand
                    // to keep what the transcript has written.
                    std::fflush(nullptr);
                    std::_Exit(1);
                }
            },
            Qt::QueuedConnection);
        // Returns once the steps, or the cancel after them, give the form a modal result; the
        // result is recorded after the form's loop ends.
        const int result = form.RunModalLoop();
        m_runner.m_transcript.Write(TranscriptEvent("dialog")
                                        .Text("form", formClass)
                                        .Text("caption", caption)
                                        .Number("result", result));
        return result;
    }

private:
    ScriptRunner& m_runner;
};

ScriptRunner::ScriptRunner(const HostContext& context, ProgramHost& programs, QWidget* shell,
                           Transcript& transcript)
    : m_context(context), m_programs(programs), m_shell(shell), m_transcript(transcript),
      m_dialogs(std::make_shared<Dialogs>(*this))
{
    // Installs this session's dialog service process-wide and keeps the previous one, which the
    // destructor puts back. Every box and modal form shown during the session is therefore
    // answered from the script.
    m_previousDialogs = qv::SetDialogService(m_dialogs);
}

ScriptRunner::~ScriptRunner()
{
    qv::SetDialogService(m_previousDialogs);
}

void ScriptRunner::Fail(int line, const std::string& text)
{
    // Has the same effect as Stop: only the first failure counts.
    Stop(line, text);
}

void ScriptRunner::Stop(int line, const std::string& text)
{
    // Only the earliest failure is kept and written; later calls, often consequences of the first,
    // are ignored.
    if (m_failure)
        return;
    m_failure = Failure{line, text};
    m_transcript.Write(TranscriptEvent("error").Number("line", line).Text("text", text));
}

int ScriptRunner::Run(std::istream& script)
{
    int lineNumber = 0;
    // Reading ends at the end of the stream or at the first failure. Blank lines and lines
    // starting with # are still counted, so the numbers in errors match the file.
    for (std::string line; !m_failure && std::getline(script, line);) {
        ++lineNumber;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        Execute(line, lineNumber);
    }
    if (!m_failure) {
        // What the script prepared must have been asked for.
        auto unused = [this](const char* what, int line) {
            Stop(line, std::string("the ") + what + " was never asked for");
        };
        // Only the first leftover queue, in this order, is reported, since Stop records a single
        // failure.
        if (!m_messageAnswers.empty())
            unused("answer to a message box", m_messageAnswers.front().Line);
        else if (!m_lookupAnswers.empty())
            unused("lookup", m_lookupAnswers.front().Line);
        else if (!m_dateAnswers.empty())
            unused("date", m_dateAnswers.front().Line);
        else if (!m_phraseAnswers.empty())
            unused("phrase", m_phraseAnswers.front().Line);
        else if (!m_dialogSteps.empty())
            unused("dialog", m_dialogSteps.front().Line);
    }
    // The host frees what is still open, as it does when it ends.
    m_programs.CloseAll();
    // Closing comes before the pending work so that the forms' release and deletion happen, with
    // their host events, before "end" is written.
    ProcessPending();
    m_transcript.Write(TranscriptEvent("end"));
    // The process exit code: 1 after any failure, else 0.
    return m_failure ? 1 : 0;
}

bool ScriptRunner::Execute(const std::string& text, int line)
{
    // Execute also runs the steps of a modal form, nested inside an outer command. The outer line
    // is saved and restored so that dialogs and lookups always see the innermost line.
    const int outerLine = m_line;
    m_line = line;
    try {
        ScriptCommand command;
        command.Line = line;
        try {
            // A line that is not one JSON object becomes a command error, which the catch below
            // records against this line.
            for (JsonMember& member : ParseJsonObject(text))
                command.Members[member.Name] = std::move(member.Raw);
        } catch (const EScriptSyntax& e) {
            throw ECommandError(std::string("the line is not a JSON object: ") + e.what());
        }
        // A line without "do" fails with the message "" needs "do", because Do is still empty at
        // this point.
        command.Do = command.Text("do");
        const auto known = KnownMembers().find(command.Do);
        if (known == KnownMembers().end())
            throw ECommandError("there is no command \"" + command.Do + "\"");
        // Unknown members are refused. For example, {"do":"click","at":"X"} fails with "click"
        // takes no "at".
        for (const auto& [name, raw] : command.Members)
            if (name != "do" &&
                std::find(known->second.begin(), known->second.end(), name) == known->second.end())
                throw ECommandError("\"" + command.Do + "\" takes no \"" + name + "\"");
        ExecuteCommand(command);
        // Pending events are handled only after a command that did not throw.
        AfterCommand();
    } catch (const std::exception& e) {
        // Every exception reaching here, including one raised by the program's code during the
        // command, becomes the failure of this line.
        Stop(line, e.what());
    }
    m_line = outerLine;
    // Returns false once any failure is recorded, even one recorded by a nested step.
    return !m_failure;
}

void ScriptRunner::AfterCommand()
{
    ProcessPending();
}

void ScriptRunner::ExecuteCommand(const ScriptCommand& c)
{
    // Commands that act now go to their handlers. The five at the end only check their members and
    // queue a reply, which is taken first-in first-out when the program asks.
    const std::string& d = c.Do;
    if (d == "open")
        Open(c);
    else if (d == "type")
        Type(c);
    else if (d == "key")
        Key(c);
    else if (d == "click")
        Click(c);
    else if (d == "focus")
        Focus(c);
    else if (d == "select")
        Select(c);
    else if (d == "menu")
        Menu(c);
    else if (d == "set")
        Set(c);
    else if (d == "read")
        Read(c);
    else if (d == "execute")
        HostCall(c, false);
    else if (d == "notify")
        HostCall(c, true);
    else if (d == "wait")
        Wait(c);
    else if (d == "screenshot")
        Screenshot(c);
    else if (d == "close")
        Close(c);
    else if (d == "answer") {
        const std::string button = c.Text("button");
        // The answer is checked case-insensitively against the seven standard buttons but stored
        // as written. ShowMessage later matches it, again case-insensitively, against the buttons
        // the box actually has.
        static const char* const kAnswers[] = {"OK",    "Cancel", "Yes",   "No",
                                               "Abort", "Retry",  "Ignore"};
        if (std::none_of(std::begin(kAnswers), std::end(kAnswers),
                         [&](const char* a) { return qv::SameTextAscii(a, button); }))
            throw ECommandError(
                "a message box is answered with OK, Cancel, Yes, No, Abort, Retry or Ignore, not " +
                button);
        m_messageAnswers.push_back({c.Line, button});
    } else if (d == "lookup") {
        LookupAnswer answer;
        answer.Line = c.Line;
        // A lookup takes one of three forms: "cancel":true alone, "pick":"first", or "pick"
        // holding a non-empty list of keys. A line with neither member fails when Raw asks for
        // "pick".
        if (c.Has("cancel")) {
            if (c.Raw("cancel") != "true" || c.Has("pick"))
                throw ECommandError("a lookup is cancelled with \"cancel\":true and no \"pick\"");
            answer.Cancel = true;
        } else if (KindOfJson(c.Raw("pick")) == JsonKind::String) {
            if (c.Text("pick") != "first")
                throw ECommandError("\"pick\" is \"first\" or a list of keys");
            answer.First = true;
        } else {
            const qv::Variant keys = c.Value("pick");
            if (!keys.IsArray() || keys.ElementCount() == 0)
                throw ECommandError("\"pick\" is \"first\" or a list of keys");
            // Each key is kept as its Variant's text, so numbers and texts may be mixed in the
            // list.
            for (const qv::Variant& key : keys.Elements())
                answer.Keys.push_back(key.ToString());
        }
        if (c.Has("screenshot"))
            answer.Screenshot = c.Text("screenshot");
        m_lookupAnswers.push_back(answer);
    } else if (d == "date") {
        const std::string value = c.Text("value");
        // Only an eight-digit text that DateFrom8 turns into a valid date is queued.
        if (!DateFrom8(value).isValid())
            throw ECommandError("a date is written YYYYMMDD, not " + value);
        m_dateAnswers.push_back({c.Line, value});
    } else if (d == "phrase") {
        m_phraseAnswers.push_back({c.Line, c.Text("value")});
    } else if (d == "dialog") {
        if (KindOfJson(c.Raw("steps")) != JsonKind::Array)
            throw ECommandError("\"steps\" must be a list of commands");
        // Each element is kept as its raw JSON and is later run by Execute as a line of its own,
        // so each must itself be a command object.
        m_dialogSteps.push_back({c.Line, ParseJsonArray(c.Raw("steps"))});
    }
}

// ---- commands --------------------------------------------------------------------

void ScriptRunner::Open(const ScriptCommand& c)
{
    // "value" is optional and defaults to an empty text. The program is shown only after its
    // "loaded" event is written.
    const std::string program = c.Text("program");
    const qv::Variant hostValue = c.Has("value") ? c.Value("value") : qv::Variant("");
    ProgramHost::Opened opened;
    try {
        opened = m_programs.Open(program, hostValue);
    } catch (const EProgramError& e) {
        throw ECommandError(e.what());
    }
    m_transcript.Write(
        TranscriptEvent("loaded").Text("program", program).Text("version", opened.Version));
    m_programs.Show(opened.Id);
}

qv::TForm* ScriptRunner::ScopeForm() const
{
    // The innermost modal form being driven by dialog steps comes first; otherwise the current
    // program's form is used.
    if (!m_scopes.empty())
        return m_scopes.back();
    qv::TForm* form = m_programs.Form(m_programs.Current());
    if (!form)
        throw ECommandError("no program's form is open");
    return form;
}

namespace {

qv::TComponent* FindNamed(qv::TComponent* owner, const QString& name)
{
    // Depth-first: at each level a directly owned match wins, and only then are the owned
    // components searched in list order. The first match found is returned.
    if (qv::TComponent* direct = owner->FindComponent(name))
        return direct;
    for (qv::TComponent* child : owner->ComponentList())
        if (qv::TComponent* found = FindNamed(child, name))
            return found;
    return nullptr;
}

// A part of a selection panel, found among the components the panel owns in
// the order it makes them: its type box, its two edits, its list, the F2
// buttons of the edits and the list, the delete and clear buttons.
qv::TComponent* PanelPart(qv::TComponent* panel, const QString& part)
{
    // Components are sorted by class, and their position within each class gives their role. Edits
    // and the list match by inheritance, while the buttons and the type box match by exact class.
    // If the panel owns several list views, the last one is kept.
    std::vector<qv::TComponent*> edits, f2Buttons, speedButtons;
    qv::TComponent* list = nullptr;
    qv::TComponent* typeBox = nullptr;
    for (qv::TComponent* c : panel->ComponentList()) {
        const QString cls = QString::fromLatin1(c->metaObject()->className());
        if (c->inherits("qv::TMaskEdit"))
            edits.push_back(c);
        else if (c->inherits("qv::TListView"))
            list = c;
        else if (cls == QLatin1String("qv::TF2Button"))
            f2Buttons.push_back(c);
        else if (cls == QLatin1String("qv::TGSpeedButton"))
            speedButtons.push_back(c);
        else if (cls == QLatin1String("qv::TVeskCheckBox"))
            typeBox = c;
    }
    auto at = [](const std::vector<qv::TComponent*>& v, std::size_t i) {
        // A role with too few components of its class resolves to null, which Resolve reports as a
        // missing part.
        return i < v.size() ? v[i] : nullptr;
    };
    const std::pair<const char*, qv::TComponent*> parts[] = {
        {"begin", at(edits, 0)},
        {"end", at(edits, 1)},
        {"list", list},
        {"type", typeBox},
        {"beginF2", at(f2Buttons, 0)},
        {"endF2", at(f2Buttons, 1)},
        {"listF2", at(f2Buttons, 2)},
        {"delete", at(speedButtons, 0)},
        {"clear", at(speedButtons, 1)},
    };
    // Part names are compared case-insensitively, so "ENDF2" finds the second F2 button.
    for (const auto& [name, component] : parts)
        if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return component;
    return nullptr;
}

} // namespace

qv::TComponent* ScriptRunner::Resolve(const std::string& name) const
{
    // A name is "Control" or "Panel:part", split at the first colon. For example, "Dates:endF2"
    // finds Dates on the scope form, checks that it is a selection panel, then returns its second
    // F2 button. The form's own name resolves to the form itself.
    qv::TForm* form = ScopeForm();
    const QString full = Q(name);
    const int colon = full.indexOf(QLatin1Char(':'));
    const QString componentName = colon < 0 ? full : full.left(colon);
    qv::TComponent* component = form->Name().compare(componentName, Qt::CaseInsensitive) == 0
                                    ? form
                                    : FindNamed(form, componentName);
    if (!component)
        throw ECommandError("there is no control " + componentName.toStdString() + " on " +
                            ClassNameOf(*form).toStdString());
    if (colon < 0)
        return component;
    if (!component->inherits("qv::TSelectPanel"))
        throw ECommandError(componentName.toStdString() + " is not a selection panel");
    qv::TComponent* part = PanelPart(component, full.mid(colon + 1));
    if (!part)
        throw ECommandError("a selection panel has no part " + full.mid(colon + 1).toStdString() +
                            " (begin, end, list, type, beginF2, endF2, listF2, delete, clear)");
    return part;
}

qv::TWinControl* ScriptRunner::FocusTarget(const std::string& name)
{
    // Only windowed controls can take the focus; menu items and other non-windowed components are
    // refused here.
    auto* control = qobject_cast<qv::TWinControl*>(Resolve(name));
    if (!control)
        throw ECommandError(name + " cannot take the focus");
    if (QWidget* window = ScopeForm()->Widget()->window()) {
        // The scope form's window is activated first, so that the focus set below becomes the
        // application's focus, which KeyTarget looks for first.
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    if (!control->CanFocus())
        throw ECommandError(name + " cannot take the focus (it is disabled or hidden)");
    control->SetFocus();
    // Lets focus-in handlers run before any key is sent.
    QCoreApplication::processEvents();
    return control;
}

QWidget* ScriptRunner::KeyTarget() const
{
    QWidget* window = ScopeForm()->Widget()->window();
    // The application's focus widget is used when it lies in the scope form's window. Otherwise
    // the window's remembered focus widget is used, and failing that the window itself.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window)
        return focused;
    if (QWidget* focused = window->focusWidget())
        return focused;
    return window;
}

void ScriptRunner::SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers,
                           const QString& text)
{
    // A press handler can destroy its target, for example a key that closes the form. The release
    // is then skipped rather than sent to a deleted widget.
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    if (guard) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(guard, &release);
    }
}

void ScriptRunner::Type(const ScriptCommand& c)
{
    const std::string into = c.Text("into");
    const QString text = Q(c.Text("text"));
    FocusTarget(into);
    // Characters are taken as UCS-4, so a character outside the basic plane becomes one key, not
    // two halves. Each is turned into a key press by KeyForCharacter.
    for (const char32_t character : text.toUcs4()) {
        const KeyPress press = KeyForCharacter(character);
        // Each key goes where the focus is now: a key handler may move it.
        SendKey(KeyTarget(), press.Key, press.Modifiers, press.Text);
        // Typing stops at the first failure, such as a box shown by a keystroke that had no
        // matching answer.
        if (m_failure)
            return;
    }
}

void ScriptRunner::Key(const ScriptCommand& c)
{
    const std::string name = c.Text("key");
    const auto press = ParseKeyName(Q(name));
    if (!press)
        throw ECommandError("there is no key " + name);
    // Without "in", the key goes wherever the focus already is.
    if (c.Has("in"))
        FocusTarget(c.Text("in"));
    SendKey(KeyTarget(), press->Key, press->Modifiers, press->Text);
}

void ScriptRunner::Focus(const ScriptCommand& c)
{
    FocusTarget(c.Text("on"));
}

void ScriptRunner::Click(const ScriptCommand& c)
{
    const std::string name = c.Text("on");
    qv::TComponent* component = Resolve(name);
    // A tab sheet is clicked by switching its page control to it, and only when its tab is
    // visible.
    if (auto* sheet = qobject_cast<qv::TTabSheet*>(component)) {
        if (!sheet->PageControl() || !sheet->TabVisible())
            throw ECommandError("the tab of " + name + " is not shown");
        sheet->PageControl()->ChangeTo(sheet);
        return;
    }
    auto* control = qobject_cast<qv::TControl*>(component);
    if (!control)
        throw ECommandError(name + " cannot be clicked");
    if (!control->Enabled())
        throw ECommandError(name + " is disabled");
    if (!control->Showing())
        throw ECommandError(name + " is not shown");
    // A button is clicked through its widget, so that a check box or a
    // radio button changes as it does for a user.
    QWidget* widget = control->Widget();
    // The button is either the control's widget itself or a direct child button of it. A disabled
    // or missing button falls back to the control's own Click.
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button && widget)
        button = widget->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (button && button->isEnabled())
        button->click();
    else
        control->Click();
}

void ScriptRunner::Select(const ScriptCommand& c)
{
    const std::string name = c.Text("on");
    // The index is zero-based and must lie within the items or rows; a negative index is refused.
    const long long index = c.Integer("index");
    qv::TComponent* component = Resolve(name);
    if (auto* combo = qobject_cast<qv::TComboBox*>(component)) {
        if (!combo->Enabled())
            throw ECommandError(name + " is disabled");
        if (index < 0 || index >= combo->Items()->Count())
            throw ECommandError(name + " has no item " + std::to_string(index));
        auto* widget = qobject_cast<QComboBox*>(combo->Widget());
        if (!widget)
            widget = combo->Widget()->findChild<QComboBox*>();
        widget->setCurrentIndex(int(index));
        // setCurrentIndex alone emits no activated signal, which is Qt's signal for a user's
        // choice, so it is emitted here by hand.
        emit widget->activated(int(index));
        return;
    }
    if (auto* list = qobject_cast<qv::TListView*>(component)) {
        if (!list->Enabled())
            throw ECommandError(name + " is disabled");
        if (index < 0 || index >= list->Items()->Count())
            throw ECommandError(name + " has no row " + std::to_string(index));
        // The row is scrolled into view so that its centre lies inside the viewport. A left press
        // and release are then sent at that point, in column 0.
        QAbstractItemView* view = list->View();
        const QModelIndex row = view->model()->index(int(index), 0);
        view->scrollTo(row);
        const QPoint at = view->visualRect(row).center();
        // A user's click on the row.
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        return;
    }
    throw ECommandError(name + " is neither a combo box nor a list view");
}

void ScriptRunner::Menu(const ScriptCommand& c)
{
    const std::string name = c.Text("item");
    auto* item = qobject_cast<qv::TMenuItem*>(Resolve(name));
    if (!item)
        throw ECommandError(name + " is not a menu item");
    item->Click();
}

void ScriptRunner::Set(const ScriptCommand& c)
{
    const std::string path = c.Text("path");
    // The path splits at the first dot: "Edit1.Font.Size" gives the control "Edit1" and the
    // property path "Font.Size".
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos)
        throw ECommandError("a path is written Control.Property, not " + path);
    qv::TComponent* component = Resolve(path.substr(0, dot));
    const qv::Variant value = c.Value("value");
    QString text;
    // Booleans are written as True or False and arrays are refused; any other value goes in as its
    // text.
    if (value.Type() == qv::VarType::Boolean)
        text = value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    else if (value.IsArray())
        throw ECommandError("a property takes a single value");
    else
        text = Q(value.ToString());
    try {
        qv::SetPropPath(component, Q(path.substr(dot + 1)), text);
    } catch (const qv::EPropertyError& e) {
        throw ECommandError(e.what());
    }
}

void ScriptRunner::Read(const ScriptCommand& c)
{
    const std::string path = c.Text("path");
    // The path splits as in Set, and the property's text is written to the transcript as a "read"
    // event.
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos)
        throw ECommandError("a path is written Control.Property, not " + path);
    qv::TComponent* component = Resolve(path.substr(0, dot));
    QString value;
    try {
        value = qv::GetPropPath(component, Q(path.substr(dot + 1)));
    } catch (const qv::EPropertyError& e) {
        throw ECommandError(e.what());
    }
    m_transcript.Write(TranscriptEvent("read").Text("path", path).Text("value", value));
}

void ScriptRunner::HostCall(const ScriptCommand& c, bool notify)
{
    // Acts on the current program's controller. "notify" also needs an integer "kind", and both
    // commands need "params".
    qv::TDLLBaseController* controller = m_programs.Controller(m_programs.Current());
    if (!controller)
        throw ECommandError("no program is open");
    const qv::Variant params = c.Value("params");
    int result = 0;
    if (notify) {
        const long long kind = c.Integer("kind");
        result = controller->Notify(std::int32_t(kind), params);
    } else {
        result = controller->Execute(params);
    }
    m_transcript.Write(TranscriptEvent("result")
                           .Text("of", notify ? "notify" : "execute")
                           .Number("value", result));
}

void ScriptRunner::Wait(const ScriptCommand& c)
{
    // The wait is bounded to ten minutes.
    const long long ms = c.Integer("ms");
    if (ms < 0 || ms > 600'000)
        throw ECommandError("\"ms\" is a wait of 0 to 600000 ms");
    // With "until": "jobs done" the wait ends as soon as the report server
    // has produced every job it holds, and "ms" is the longest it may take.
    const bool untilJobsDone = c.Has("until");
    if (untilJobsDone && c.Text("until") != "jobs done")
        throw ECommandError("\"until\" knows only \"jobs done\"");
    if (untilJobsDone && !m_context.JobsUnfinished)
        throw ECommandError("this session has no report server to wait for");
    QElapsedTimer timer;
    timer.start();
    // Starting at -1000 makes the first look at the job count happen on the first pass. After
    // that, looks are at least 100 ms apart.
    qint64 lastLook = -1000;
    while (timer.elapsed() < ms && !m_failure) {
        // Each pass handles events for at most 20 ms and then sends deferred deletions. For
        // example, with ms 5000 and jobs finishing after about 1.2 s, the wait returns after
        // roughly 1.2 to 1.3 s.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (untilJobsDone && timer.elapsed() - lastLook >= 100) {
            lastLook = timer.elapsed();
            if (!m_context.JobsUnfinished())
                return;
        }
    }
    // A plain wait just ends, while a wait for jobs that runs out of time is a failure.
    if (untilJobsDone && !m_failure)
        throw ECommandError("the report server still had jobs to produce after " +
                            std::to_string(ms) + " ms");
}

void ScriptRunner::Screenshot(const ScriptCommand& c)
{
    const std::string file = c.Text("file");
    // The shell is the default picture. With "window", the last visible top-level window whose
    // object name matches is used. Otherwise the scope form's window is used, but only when some
    // form is open, since ScopeForm would throw.
    QWidget* window = m_shell;
    if (c.Has("window")) {
        // Another window the session opened, such as the job-queue viewer,
        // by its object name.
        const QString name = Q(c.Text("window"));
        window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                window = w;
        if (!window)
            throw ECommandError("there is no window " + c.Text("window") + " open");
    } else if (!m_scopes.empty() || m_programs.Form(m_programs.Current())) {
        window = ScopeForm()->Widget()->window();
    }
    if (!window)
        throw ECommandError("there is no window to take a picture of");
    // The window is repainted first so the picture shows its latest state. save picks the image
    // format from the file's suffix.
    window->repaint();
    if (!window->grab().save(Q(file)))
        throw ECommandError("the picture cannot be written to " + file);
}

void ScriptRunner::Close(const ScriptCommand&)
{
    // Current yields 0 when no program is open, and the command then does nothing.
    if (const int current = m_programs.Current())
        m_programs.Close(current);
}

// ---- what the session reports ---------------------------------------------------------

void ScriptRunner::OnControllerEvent(int code, int resultCode, const qv::Variant& resultValue)
{
    // Every controller event is written with its code. The result and value are added only for the
    // event that reports a destroyed form.
    TranscriptEvent event("host");
    event.Number("code", code);
    if (code == qv::kEventFormDestroyed)
        event.Number("result", resultCode).Value("value", resultValue);
    m_transcript.Write(event);
}

void ScriptRunner::OnServerCall(const ServerCall& call)
{
    TranscriptEvent event("server");
    // The result is written only when the call reported no error text; otherwise the error is
    // written instead.
    event.Text("method", call.Method).Values("args", call.Args);
    if (call.Error.empty())
        event.Value("result", call.Result);
    else
        event.Text("error", call.Error);
    m_transcript.Write(event);
}

// ---- the service windows ------------------------------------------------------------

qv::Variant ScriptRunner::Lookup(LookupModel& model, const LookupRequest& request)
{
    // Takes the next queued lookup reply. Without one, the lookup is cancelled and tagged with the
    // current line.
    LookupAnswer answer;
    answer.Line = m_line;
    answer.Cancel = true;
    if (!m_lookupAnswers.empty()) {
        answer = m_lookupAnswers.front();
        m_lookupAnswers.pop_front();
    }
    // The window selects and answers without being shown, unless a screenshot is asked for.
    LookupWindow window(model, request, m_context.Lang(), m_shell);
    qv::Variant rows;
    if (answer.First) {
        if (window.SelectFirst())
            rows = window.Answer();
        else
            Stop(answer.Line, "the lookup " + request.Table + " " + request.Number +
                                  " has no rows to pick from");
    } else if (!answer.Cancel) {
        QStringList keys;
        for (const std::string& key : answer.Keys)
            keys << Q(key);
        QString missing;
        if (window.SelectKeys(keys, missing))
            rows = window.Answer();
        else
            Stop(answer.Line, request.Multi || answer.Keys.size() == 1
                                  ? "the lookup " + request.Table + " " + request.Number +
                                        " has no row " + missing.toStdString()
                                  : "the lookup " + request.Table + " " + request.Number +
                                        " takes one row only");
    }
    // The window is shown and pending work handled so that it is painted before the grab, then
    // hidden again.
    if (!answer.Screenshot.empty()) {
        window.show();
        ProcessPending();
        if (!window.grab().save(Q(answer.Screenshot)))
            Stop(answer.Line, "the picture cannot be written to " + answer.Screenshot);
        window.hide();
    }
    // The event is written even after a failure. A cancel or a failed pick writes and returns an
    // empty Variant.
    m_transcript.Write(TranscriptEvent("lookup")
                           .Text("table", request.Table)
                           .Text("query", request.Number)
                           .Value("params", request.Params0)
                           .Text("text", request.Text)
                           .Flag("multi", request.Multi)
                           .Value("rows", rows));
    return rows;
}

std::string ScriptRunner::PickDate(bool, const std::string&)
{
    // Both parameters are ignored. An empty text is returned when no date was queued.
    if (m_dateAnswers.empty())
        return {};
    const std::string value = m_dateAnswers.front().Value;
    m_dateAnswers.pop_front();
    return value;
}

std::string ScriptRunner::PickPhrase(const std::vector<std::string>& phrases)
{
    if (m_phraseAnswers.empty())
        return {};
    // The queued phrase is used up even when it is not among those offered, in which case the
    // failure is recorded and an empty text returned.
    const TextAnswer answer = m_phraseAnswers.front();
    m_phraseAnswers.pop_front();
    if (std::find(phrases.begin(), phrases.end(), answer.Value) == phrases.end()) {
        Stop(answer.Line, "there is no common phrase \"" + answer.Value + "\"");
        return {};
    }
    return answer.Value;
}

void ScriptRunner::OpenHelp(const std::string& url)
{
    // Help is not opened; the address is only written to the transcript.
    m_transcript.Write(TranscriptEvent("help").Text("url", url));
}

} // namespace halvex::host

#pragma once

#include "host/HostServices.h"
#include "host/ReportServer.h"
#include "host/Transcript.h"

#include <deque>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qv {
class DialogService;
class TComponent;
class TForm;
class TWinControl;
} // namespace qv

namespace halvex::host {

class ProgramHost;
struct ScriptCommand;

// Runs a scripted session: JSON commands, one per line, drive the program's
// form as a user would (key presses, clicks, properties by name), answer its
// message boxes, lookups, calendar, phrases and modal forms, and every
// event is written to the transcript (see README "Scripted sessions").
//
// The runner is also the session's HostUi and, while it runs, its dialog
// service: answers prepared by the script are taken in order; a message box
// without one takes its default button, a lookup or modal form without one
// is cancelled.
class ScriptRunner final : public HostUi
{
public:
    ScriptRunner(const HostContext& context, ProgramHost& programs, QWidget* shell,
                 Transcript& transcript);
    ~ScriptRunner() override;

    // Runs the script to its end or to its first error; the exit status (0
    // ran to the end, 1 stopped at an error). "end" is the last event.
    int Run(std::istream& script);

    // What the session reports while the script runs.
    void OnControllerEvent(int code, int resultCode, const qv::Variant& resultValue);
    void OnServerCall(const ServerCall& call);
    // An error outside the script's commands (before it starts).
    void Fail(int line, const std::string& text);

    qv::Variant Lookup(LookupModel& model, const LookupRequest& request) override;
    std::string PickDate(bool eraYears, const std::string& startDate8) override;
    std::string PickPhrase(const std::vector<std::string>& phrases) override;
    void OpenHelp(const std::string& url) override;

private:
    class Dialogs;
    struct Failure
    {
        int Line;
        std::string Text;
    };

    // Runs one command; false (the failure recorded) when it cannot be done.
    bool Execute(const std::string& text, int line);
    void ExecuteCommand(const ScriptCommand& command);
    void AfterCommand();
    void Stop(int line, const std::string& text);

    void Open(const ScriptCommand& c);
    void Type(const ScriptCommand& c);
    void Key(const ScriptCommand& c);
    void Click(const ScriptCommand& c);
    void Focus(const ScriptCommand& c);
    void Select(const ScriptCommand& c);
    void Menu(const ScriptCommand& c);
    void Set(const ScriptCommand& c);
    void Read(const ScriptCommand& c);
    void HostCall(const ScriptCommand& c, bool notify);
    void Wait(const ScriptCommand& c);
    void Screenshot(const ScriptCommand& c);
    void Close(const ScriptCommand& c);

    // The form names are resolved in: the modal form a dialog step runs in,
    // else the program's form.
    qv::TForm* ScopeForm() const;
    qv::TComponent* Resolve(const std::string& name) const;
    qv::TWinControl* FocusTarget(const std::string& name);
    QWidget* KeyTarget() const;
    void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text);
    int RunDialog(qv::TForm& form);

    const HostContext& m_context;
    ProgramHost& m_programs;
    QWidget* m_shell;
    Transcript& m_transcript;
    std::shared_ptr<Dialogs> m_dialogs;
    std::shared_ptr<qv::DialogService> m_previousDialogs;

    struct LookupAnswer
    {
        int Line = 0;
        bool Cancel = false;
        bool First = false;
        std::vector<std::string> Keys;
        std::string Screenshot;
    };
    struct TextAnswer
    {
        int Line;
        std::string Value;
    };
    struct DialogSteps
    {
        int Line;
        std::vector<std::string> Steps;
    };
    std::deque<TextAnswer> m_messageAnswers;
    std::deque<LookupAnswer> m_lookupAnswers;
    std::deque<TextAnswer> m_dateAnswers;
    std::deque<TextAnswer> m_phraseAnswers;
    std::deque<DialogSteps> m_dialogSteps;

    std::vector<qv::TForm*> m_scopes;
    int m_line = 0;
    std::optional<Failure> m_failure;
};

} // namespace halvex::host

// Program messages: a key "type;number;arguments..." is looked up through the
// host's Manager, formatted, shown by its type letter and recorded in the two
// logs that later steps read back.
#include "forms/base/BaseGene.h"

#include "env/StrUtils.h"
#include "forms/base/HostServices.h"
#include "lang/MessageBoxes.h"
#include "platform/vcl/BitBtn.h"

namespace qv {

namespace {

// ShowMessages cuts or pads the argument list to exactly this many, so a key with fewer fields
// still fills every placeholder with an empty text.
constexpr int kMessageArguments = 10;
const QString kLogSeparator = QStringLiteral("; ");

// Maps the key's type letter, in either case, to the dialog kind; a letter not listed here gives a
// custom dialog.
TMsgDlgType DialogTypeOf(const QString& letter)
{
    const QString l = letter.toUpper();
    if (l == QLatin1String("C") || l == QLatin1String("D") || l == QLatin1String("W"))
        return mtWarning;
    if (l == QLatin1String("E"))
        return mtError;
    if (l == QLatin1String("I"))
        return mtInformation;
    if (l == QLatin1String("Q"))
        return mtConfirmation;
    return mtCustom;
}

// Used only when ShowMessageFmt gets no buttons: C, W and Q ask OK/Cancel, D asks Yes/No/Cancel,
// and any other letter shows OK alone.
TMsgDlgButtons DefaultButtonsOf(const QString& letter)
{
    const QString l = letter.toUpper();
    if (l == QLatin1String("C") || l == QLatin1String("W") || l == QLatin1String("Q"))
        return mbOKCancel;
    if (l == QLatin1String("D"))
        return mbYesNoCancel;
    return Buttons({mbOK});
}

QString Format(const QString& text, const QStringList& arguments)
{
    std::vector<Variant> args;
    for (const QString& a : arguments)
        args.emplace_back(a.toStdString());
    return QString::fromStdString(FormatText(text.toStdString(), args));
}

} // namespace

QString TfrmBaseGene::MessageText(const QString& type, const QString& number)
{
    // Without a Manager no lookup can run, so the text names the type and ID instead and the
    // caller still formats it.
    if (!IsObject(Manager))
        return QStringLiteral("Can not Get Message\rType= %1, ID= %2 ").arg(type, number);
    const Variant text = OleCall(Manager, "GetMessage", {Variant(type.toStdString()), Variant(number.toStdString())});
    return QString::fromStdString(QvConverter()->ConvertDBVariant(text).ToString());
}

void TfrmBaseGene::ShowMessages(const QString& key)
{
    // With the Cancel button focused nothing is shown or recorded, and the logs are not cleared
    // either.
    if (btnCancel && ActiveControl() == btnCancel)
        return;
    if (key.isEmpty()) {
        ClearMessageLogs();
        return;
    }
    // The key is logged before it is parsed, so it is recorded even when the lookup or formatting
    // later fails.
    MessageKeyLog += key + kLogSeparator;
    m_recordedMessages.push_back({key, QString()});

    QStringList fields = key.split(QLatin1Char(';'));
    const QString type = fields.value(0);
    QString number = fields.value(1);
    QStringList arguments = fields.mid(2);
    if (arguments.isEmpty())
        arguments << QString();
    if (arguments.size() > kMessageArguments)
        arguments = arguments.mid(0, kMessageArguments);
    while (arguments.size() < kMessageArguments)
        arguments << QString();

    bool isNumber = false;
    // Only a number that parses as an integer above zero is shown; otherwise its first character
    // is dropped and the text is only logged, e.g. key "E;-1" looks up number "1" with no dialog.
    const bool show = number.toInt(&isNumber) > 0 && isNumber;
    if (!show)
        number.remove(0, 1);

    QString text;
    try {
        text = MessageText(type, number);
        text = Format(text, arguments);
    } catch (const std::exception&) {
        // The fallback keeps any text already looked up, then lists all ten padded arguments, each
        // followed by a semicolon.
        text += QLatin1Char('\r');
        for (const QString& a : arguments)
            text += a + QLatin1Char(';');
    }
    // The text log takes a text only if it is not already contained in it, while the key log keeps
    // duplicates.
    if (!MessageTextLog.contains(text))
        MessageTextLog += text + kLogSeparator;
    if (show)
        ShowDialog(text, DialogTypeOf(type), Buttons({mbOK}));
}

// Unlike ShowMessages it ignores the Cancel focus, logs nothing, passes the arguments unpadded and
// returns the dialog's result.
int TfrmBaseGene::ShowMessageFmt(const QString& type, const QString& number, TMsgDlgButtons buttons,
                                 const QStringList& arguments)
{
    QString text;
    try {
        text = MessageText(type, number);
        text = Format(text, arguments);
    } catch (const std::exception&) {
        // The text as found, a carriage return and the arguments.
        text += QLatin1Char('\r') + arguments.join(QLatin1Char(';'));
    }
    return ShowDialog(text, DialogTypeOf(type), buttons ? buttons : DefaultButtonsOf(type));
}

void TfrmBaseGene::AddErrorText(const QString& text)
{
    if (btnCancel && ActiveControl() == btnCancel)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        ClearMessageLogs();
        return;
    }
    // Records the fixed key "E;-1" together with the trimmed text, where ShowMessages records an
    // empty text with its key.
    MessageKeyLog += QStringLiteral("E;-1") + kLogSeparator;
    m_recordedMessages.push_back({QStringLiteral("E;-1"), trimmed});
    if (!MessageTextLog.contains(trimmed))
        MessageTextLog += trimmed + kLogSeparator;
}

void TfrmBaseGene::ClearMessageLogs()
{
    MessageKeyLog.clear();
    MessageTextLog.clear();
    m_recordedMessages.clear();
}

int TfrmBaseGene::ShowDialog(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return ShowMessageBox(text, type, buttons, LastFocused, this, PageChanging, QvConverter());
}

} // namespace qv

/*
 * Builds two small modal pickers and converts between eight-digit date texts and QDate.
 * CalendarWindow holds a QCalendarWidget and, with era years, a label rewritten from the selected
 * date on each selection change. PhraseWindow fills a list from the phrases given and answers its
 * current item. Both take their OK and Cancel buttons from Buttons, which end the dialog through
 * accept and reject, and both also accept on activation (double click or Enter), so callers read
 * Date or Phrase after exec returns.
 */
#include "host/PickerWindows.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvex::host {

namespace {

const Texts kCalendarTitle{"日期快手", "日期快手", "Pick a date"};
const Texts kPhraseTitle{"常用短语", "常用短語", "Common phrases"};
const Texts kEra{"民国%1年%2月%3日", "民國%1年%2月%3日", "ROC year %1, %2/%3"};
const Texts kOk{"确定", "確定", "OK"};
const Texts kCancel{"取消", "取消", "Cancel"};

// Labels the standard buttons in the chosen language; the box is parented to dialog, so the caller
// only places it in a layout.
QDialogButtonBox* Buttons(QDialog* dialog, Language language)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(kOk.Q(language));
    buttons->button(QDialogButtonBox::Cancel)->setText(kCancel.Q(language));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// Only the exact "yyyyMMdd" form parses: "20250315" gives 15 March 2025, while "2025315" or an
// empty text gives an invalid QDate.
QDate DateFrom8(const std::string& text)
{
    return QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyyMMdd"));
}

std::string DateTo8(QDate date)
{
    // An invalid date writes as an empty text, so DateTo8(DateFrom8("")) answers "".
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toStdString() : std::string();
}

CalendarWindow::CalendarWindow(bool eraYears, QDate start, Language language, QWidget* parent)
    : QDialog(parent), m_eraYears(eraYears), m_language(language)
{
    setObjectName(QStringLiteral("CalendarWindow"));
    setWindowTitle(kCalendarTitle.Q(language));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setGridVisible(true);
    // Without a valid start date the calendar opens on today.
    m_calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setVisible(eraYears);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_calendar);
    layout->addWidget(Buttons(this, language));
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &CalendarWindow::UpdateLabel);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    // The start date was set before selectionChanged was connected, so the label is filled once
    // here by hand.
    UpdateLabel();
}

QDate CalendarWindow::Date() const
{
    return m_calendar->selectedDate();
}

void CalendarWindow::SetDate(QDate date)
{
    m_calendar->setSelectedDate(date);
}

QString CalendarWindow::EraText() const
{
    const QDate d = Date();
    // Example: 15 March 2025 gives year 2025 - 1911 = 114 with month and day padded to two digits,
    // "民国114年03月15日" in the first language.
    return kEra.Q(m_language)
        .arg(d.year() - 1911)
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

void CalendarWindow::UpdateLabel()
{
    if (m_eraYears)
        m_label->setText(EraText());
}

PhraseWindow::PhraseWindow(const std::vector<std::string>& phrases, Language language,
                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PhraseWindow"));
    setWindowTitle(kPhraseTitle.Q(language));
    m_list = new QListWidget(this);
    for (const std::string& phrase : phrases)
        m_list->addItem(QString::fromStdString(phrase));
    // Preselects the first phrase so OK without a click still answers one; an empty list has no
    // current item and Phrase answers "".
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(Buttons(this, language));
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    resize(360, 300);
}

std::string PhraseWindow::Phrase() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text().toStdString() : std::string();
}

bool PhraseWindow::Choose(const QString& text)
{
    // The whole text must match; with duplicates the first listed becomes current.
    const auto found = m_list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    m_list->setCurrentItem(found.front());
    return true;
}

} // namespace halvex::host

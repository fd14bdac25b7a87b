#pragma once

#include "host/Language.h"

#include <QDate>
#include <QDialog>

#include <string>
#include <vector>

class QCalendarWidget;
class QLabel;
class QListWidget;

namespace halvex::host {

// The calendar of the date quick-pick. With era years the chosen date is
// also shown with the year counted from 1912 (民国), as the company writes
// its dates.
class CalendarWindow : public QDialog
{
    Q_OBJECT

public:
    CalendarWindow(bool eraYears, QDate start, Language language, QWidget* parent = nullptr);
    QDate Date() const;
    void SetDate(QDate date);
    // The chosen date as the era display shows it ("民国114年03月15日").
    QString EraText() const;

private:
    void UpdateLabel();
    QCalendarWidget* m_calendar;
    QLabel* m_label;
    bool m_eraYears;
    Language m_language;
};

// The common phrases to pick from: the user's own first, then everybody's.
class PhraseWindow : public QDialog
{
    Q_OBJECT

public:
    PhraseWindow(const std::vector<std::string>& phrases, Language language,
                 QWidget* parent = nullptr);
    // The chosen phrase, empty when none.
    std::string Phrase() const;
    // Chooses the phrase with that text; false when there is none.
    bool Choose(const QString& text);

private:
    QListWidget* m_list;
};

// "20250315" <-> QDate; an invalid text gives an invalid date.
QDate DateFrom8(const std::string& text);
std::string DateTo8(QDate date);

} // namespace halvex::host

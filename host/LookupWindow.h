#pragma once

#include "host/HostServices.h"
#include "host/Language.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace halvex::host {

class LookupModel;

// The lookup window: a filter line over a table of the query's rows. Typing
// filters (the first text is the one the form passed); Up and Down move in
// the table; Enter or a double click picks, Esc cancels; with a multiple
// choice several rows are picked with Ctrl and Shift.
class LookupWindow : public QDialog
{
    Q_OBJECT

public:
    LookupWindow(LookupModel& model, const LookupRequest& request, Language language,
                 QWidget* parent = nullptr);

    // The rows picked: one row, an array of rows (multiple choice), or empty.
    qv::Variant Answer() const;

    // What a user does, for scripts and tests.
    void TypeFilter(const QString& text);
    // Selects the rows whose key equals each of keys, in that order; false
    // (with the first key not found) when one is missing or, for a single
    // choice, when more than one key is given.
    bool SelectKeys(const QStringList& keys, QString& missing);
    bool SelectFirst();

    QLineEdit* FilterEdit() const { return m_filter; }
    QTableView* View() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FilterChanged(const QString& text);
    void UpdateCount();
    void FitColumns();
    void CopyRows() const;
    std::vector<int> PickedRows() const;

    LookupModel& m_model;
    const LookupRequest& m_request;
    Language m_language;
    QLineEdit* m_filter;
    QTableView* m_view;
    QLabel* m_count;
    QPushButton* m_ok;
};

} // namespace halvex::host

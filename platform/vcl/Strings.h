#pragma once

#include "platform/vcl/VclExport.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace qv {

// A list of texts (Items, Lines, BeginWords ...). The storage is virtual so
// that a control can keep its widget as the one place its lines live.
class QV_VCL_EXPORT TStrings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(QString CommaText READ CommaText WRITE SetCommaText)

public:
    explicit TStrings(QObject* parent = nullptr);

    virtual QStringList List() const { return m_lines; }
    // Replaces all lines and reports one change.
    virtual void SetList(const QStringList& lines);

    int Count() const { return int(List().size()); }
    QString Strings(int index) const;
    void Put(int index, const QString& text);
    int Add(const QString& text);
    void Insert(int index, const QString& text);
    void Delete(int index);
    void Clear();
    int IndexOf(const QString& text) const; // without regard to case
    // Lines joined by line breaks, each line followed by one; reading splits at
    // "\r\n", "\n" or "\r".
    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    void Assign(const TStrings& other) { SetList(other.List()); }

    // Changes made between BeginUpdate and EndUpdate report once at the end.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

    std::function<void()> OnChange;

protected:
    void Changed();

private:
    QStringList m_lines;
    int m_updating = 0;
    bool m_pending = false;
};

using TStringList = TStrings;

} // namespace qv

#pragma once

#include "platform/vcl/VclExport.h"
#include "platform/vcl/VclTypes.h"

#include <QFont>
#include <QObject>

#include <functional>

namespace qv {

// A font as the class library describes it: a name, a size in points or a
// height in pixels (negative), a character set that chooses among the
// script variants of a CJK family, a colour and a style set.
class QV_VCL_EXPORT TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(qv::Vcl::TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFont(QObject* parent = nullptr);

    QString Name() const { return m_name; }
    void SetName(const QString& name);
    int Size() const;
    void SetSize(int points);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Charset() const { return m_charset; }
    void SetCharset(int charset);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);

    void Assign(const TFont& other);
    // The Qt font: the family first, then CJK fallbacks chosen by the
    // character set (134: simplified Chinese, 136: traditional Chinese).
    QFont ToQFont() const;
    void AssignQFont(const QFont& font);

    std::function<void()> OnChange;

    static constexpr int DEFAULT_CHARSET = 1;
    static constexpr int GB2312_CHARSET = 134;
    static constexpr int CHINESEBIG5_CHARSET = 136;

private:
    void Changed();

    QString m_name = QStringLiteral("Tahoma");
    int m_height = -11;
    int m_charset = DEFAULT_CHARSET;
    TColor m_color = clWindowText;
    TFontStyles m_style;
    int m_updating = 0;
};

} // namespace qv

/*
 * Declares the class library's enumerations in namespace Vcl and registers most of them with Qt's
 * meta-object system, so properties of those types read and write as identifier text through the
 * property-by-name functions. TFontStyles is registered as a flag set, which reads and writes as a
 * bracketed list of names. The using directive lets code in qv name the enumerators without the
 * Vcl prefix.
 */
#pragma once

#include "platform/vcl/VclExport.h"

#include <QObject>

namespace qv {

// The enumerations of the class library, with their original identifiers, so
// that properties read and written by name show "alClient" or "csDropDown".
namespace Vcl {
// Gives the namespace an exported meta object, which Q_ENUM_NS and Q_FLAG_NS need to register the
// enumerations below.
Q_NAMESPACE_EXPORT(QV_VCL_EXPORT)

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

enum TLeftRight { taLeftJustifyLR = 0, taRightJustifyLR = 1 };

enum TCloseAction { caNone, caHide, caFree, caMinimize };
Q_ENUM_NS(TCloseAction)

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
Q_ENUM_NS(TWindowState)

enum TPosition { poDesigned, poDefault, poScreenCenter, poOwnerFormCenter };
Q_ENUM_NS(TPosition)

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
Q_ENUM_NS(TFormBorderStyle)

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
Q_ENUM_NS(TCheckBoxState)

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
Q_ENUM_NS(TComboBoxStyle)

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
Q_ENUM_NS(TListBoxStyle)

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
Q_ENUM_NS(TViewStyle)

enum TSortType { stNone, stData, stText, stBoth };
Q_ENUM_NS(TSortType)

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
Q_ENUM_NS(TBevelCut)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
Q_ENUM_NS(TScrollStyle)

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
Q_ENUM_NS(TToolButtonStyle)

enum TCommonAVI { aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile };
Q_ENUM_NS(TCommonAVI)

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// The values are single bits, so a set is their OR: fsBold with fsItalic is 3.
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TTextLayout { tlTop, tlCenter, tlBottom };
Q_ENUM_NS(TTextLayout)

} // namespace Vcl

using namespace Vcl;

} // namespace qv

// Declared outside the namespace, as the macro requires, so that combining two TFontStyle values
// with | gives a TFontStyles.
Q_DECLARE_OPERATORS_FOR_FLAGS(qv::Vcl::TFontStyles)

// Precompiled for every source of libqvvcl: the Qt headers nearly all of them need.
#include <QtWidgets/QWidget>
#include <QtWidgets/QApplication>
#include <QtGui/QPainter>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <vector>

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Sizes of the cart screen and its licence dialog, from the window's size.
class CartLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr qreal wideListThreshold = 650;
    static constexpr qreal rowDetailsThreshold = 510;

    Q_INVOKABLE static qreal panelWidth(qreal windowWidth);
    Q_INVOKABLE static qreal panelHeight(qreal windowHeight);
    Q_INVOKABLE static bool wideList(qreal windowWidth) { return windowWidth >= wideListThreshold; }
    // Card width over card height in the two-column grid.
    Q_INVOKABLE static qreal gridRatio(qreal windowWidth);
    Q_INVOKABLE static bool rowDetails(qreal windowWidth) { return windowWidth > rowDetailsThreshold; }
    // The licence dialog's width.
    Q_INVOKABLE static qreal termsDialogWidth(qreal windowWidth);
};

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What one catalog card shows, from the entry's flags and the link state.
class HomeCardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int descriptionMaxLines READ descriptionMaxLines CONSTANT)
public:
    using QObject::QObject;

    // {label, ground (colour), groundRole (palette key), action}; action is "none", "absorb",
    // "remove" or "add". The first matching row wins.
    Q_INVOKABLE static QVariantMap cartBar(bool connected, bool installed, bool beingInstalled, bool inCart);
    // The raw summary when it is the description itself, else the rendered description.
    Q_INVOKABLE static bool showsSummary(const QString &summary, const QString &description)
    {
        return summary == description;
    }
    // More than three lines (split at line feeds) get the fading shade.
    Q_INVOKABLE static bool descriptionHasShade(const QString &text);
    // [{name, color}] in the fixed order new, cart, installing, installed.
    Q_INVOKABLE static QVariantList overlayIcons(bool isNew, bool inCart, bool beingInstalled, bool installed);
    Q_INVOKABLE static QStringList chips(const QStringList &categories) { return categories.mid(0, 3); }

    static int descriptionMaxLines() { return 5; }
};

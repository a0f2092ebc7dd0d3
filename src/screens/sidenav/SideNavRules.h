#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the device panel shows and offers, kept out of QML so that tests reach it.
class SideNavRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int nameLimit READ nameLimit CONSTANT)
public:
    using QObject::QObject;

    static constexpr int kNameLimit = 30;
    static int nameLimit() { return kNameLimit; }

    // Long names keep their end, where container names differ.
    Q_INVOKABLE static QString shortName(const QString &name);

    // The row menu as it is when it opens: [{text, action, screen}], action one of
    // "stop", "start", "remove", "configure", "screen" ("screen" with an empty screen lets the
    // device choose). `configurable`: the store has documents for the container.
    Q_INVOKABLE static QVariantList menuItems(const QString &name, const QStringList &running,
                                              const QStringList &locked, const QStringList &screens,
                                              bool configurable = false);

    // The catalog name whose detail screen a row opens; empty when the container is not in the catalog.
    Q_INVOKABLE static QString detailTarget(QObject *containers, const QString &name);
    static QString detailTarget(const QStringList &catalogNames, const QString &name);

    // The address field after a rendering: the address last passed to the login.
    Q_INVOKABLE static QString addressFieldText(const QVariant &ip);

    // "Private network" (the automatic tunnel): while connected to a device without internet access.
    Q_INVOKABLE static bool showPrivateNetwork(bool connected, bool online);
    // "Create tunnel" (the tunnel made by hand): connected, not in local mode, the device without internet
    // access, and the catalog's orvale-dhcp-helper entry reported running.
    Q_INVOKABLE static bool showCreateTunnel(bool connected, bool isLocal, bool online, QObject *containers);
    static bool createTunnelRule(bool connected, bool isLocal, bool online, bool helperRunning);
    static bool dhcpHelperRunning(QObject *containers);
    static constexpr const char *kDhcpHelper = "orvale-dhcp-helper";

    // Download instructions of the web-page build: [{title, lines: [{text, link}]}].
    Q_INVOKABLE static QVariantList webInstructions(const QString &windowsUrl, const QString &linuxUrl,
                                                    const QString &appimageGuideUrl);
};

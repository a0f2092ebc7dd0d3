#include "TestWindow.h"

#include "app/ImageProviders.h"
#include "catalog/RegistryClient.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QDateTime>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <nlohmann/json.hpp>

void prepareTestLook()
{
    qputenv("APP_BUNDLE", ORVALE_SOURCE_DIR);
    // The style can only be chosen before the first control exists.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
        return true;
    }();
    Q_UNUSED(styled);
}

QQuickWindow *loadTestWindow(QQmlApplicationEngine &engine, const char *qml, const QString &url)
{
    prepareTestLook();
    engine.addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
    installImageProviders(engine, *ContainerProvider::instance());
    engine.loadData(qml, QUrl(url));
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

QQuickWindow *loadHomeWindow(QQmlApplicationEngine &engine, bool notices)
{
    const QByteArray qml = QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import Orvale

ApplicationWindow {
    width: 1400
    height: 1000
    visible: true
    StackView {
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: HomeScreen { startDownloads: false }
    }
)") + (notices ? "    NoticeHost { anchors.fill: parent }\n}\n" : "}\n");
    return loadTestWindow(engine, qml.constData(), QStringLiteral("qrc:/hometest/Window.qml"));
}

QQuickItem *findVisible(QQuickItem *root, const QString &name, const char *property, const QString &value)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (!property || child->property(property).toString() == value))
            return child;
        if (QQuickItem *hit = findVisible(child, name, property, value))
            return hit;
    }
    return nullptr;
}

ContainerList shippedCatalog()
{
    ContainerList list;
    QFile catalog(QStringLiteral(ORVALE_SOURCE_DIR "/assets/data.json"));
    if (!catalog.open(QIODevice::ReadOnly))
        return list;
    // An unreadable file gives an empty list, but malformed JSON makes parse() throw.
    auto document = nlohmann::ordered_json::parse(catalog.readAll().toStdString());
    RegistryClient::appendCatalog(document, list, QDateTime::currentDateTimeUtc());
    return list;
}

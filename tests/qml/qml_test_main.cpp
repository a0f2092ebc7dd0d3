#include "app/ImageProviders.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
        installImageProviders(*engine, *ContainerProvider::instance());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(orvale, Setup)

#include "qml_test_main.moc"

#include "LauncherOnSimulator.h"

#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

void LauncherOnSimulator::SetUp()
{
    QAccessible::setActive(true);
    saved = appConfig;
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(sim.start(broker.port(),
                          QStringList{QStringLiteral("--registry-port"), QStringLiteral("0")} + simulatorOptions()))
        << sim.output().toStdString();
    savedHome = qgetenv("HOME");
    ASSERT_TRUE(pointLauncherAtSimulator(home.path(), sim, broker.port()));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconMap::loadFonts();
    cp = ContainerProvider::instance();
    const QSize size = windowSize();
    if (fullScreenOnXcb() && QGuiApplication::platformName() == QLatin1String("xcb"))
        ASSERT_TRUE(ui.loadFullScreen());
    else
        ASSERT_TRUE(ui.load(size.width(), size.height()));
    ASSERT_TRUE(waitUntil([&] { return cp->connected() && !cp->architecture().isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("homeCard"), ui.top()) != nullptr; }, 15000));
    QTest::qWait(300);
}

void LauncherOnSimulator::TearDown()
{
    qputenv("HOME", savedHome);
    appConfig = saved;
}

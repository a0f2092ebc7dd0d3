// The "View API" control and the API viewer against the device simulator on a real broker: the
// documents come from the simulated device, their picture from its registry over HTTP.
#include "test_detail_harness.h"

#include "DeviceSimulator.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "screens/api/ApiViewerModel.h"
#include "state/ContainerProvider.h"

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

TEST(ApiViewerDevice, PublishedDocumentationGetsTheControlAndTheViewerShowsItInOrder)
{
    const Configmodel saved = appConfig;
    // The demo device documents the bridge (REST, then MQTT) and nothing else.
    const QString documented = QStringLiteral("orvale-mqtt-bridge");
    const QString undocumented = QStringLiteral("orvale-camera-streamer");
    TestBroker broker;
    DeviceSimulator sim;
    ContainerProvider *cp = ContainerProvider::instance();
    ASSERT_TRUE(detailtest::connectToSimulator(
        broker, sim, {QStringLiteral("--registry-port"), QStringLiteral("0"), QStringLiteral("--rewrite-base")},
        [&] { return cp->apiDocs().count(documented) == 1; }));

    Harness ui;
    ASSERT_TRUE(ui.ok());
    ui.open(undocumented);
    EXPECT_EQ(ui.find(QStringLiteral("viewApiControl")), nullptr);

    QQuickItem *detail = ui.open(documented);
    QQuickItem *control = ui.find(QStringLiteral("viewApiControl"));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->property("items").toStringList(), QStringList({"all", "REST", "MQTT"}));
    ui.click(ui.find(QStringLiteral("viewApiButton"), control));
    ASSERT_TRUE(waitUntil([&] { return ui.top() && ui.top()->objectName() == QLatin1String("apiViewer"); }, 5000));
    ui.idle();

    auto *model = qobject_cast<ApiViewerModel *>(ui.top()->property("model").value<QObject *>());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->apiNames(), QStringList({"REST", "MQTT"})); // the device's order, not sorted
    EXPECT_EQ(model->openIndex(), 0);
    const auto html = [&](int row) { return model->data(model->index(row, 0), ApiViewerModel::HtmlRole).toString(); };
    EXPECT_TRUE(html(0).contains(QStringLiteral("<table")));
    EXPECT_TRUE(html(1).contains(QStringLiteral("<b>Note:</b>")));
    // The picture comes from the simulator's registry and replaces its alternative text once loaded.
    EXPECT_TRUE(waitUntil([&] { return html(0).contains(QStringLiteral("image://apidoc/")); }, 10000))
        << html(0).toStdString();
    EXPECT_FALSE(html(0).contains(QStringLiteral("Bridge data flow")));

    // The second header opens its panel and closes the first.
    QQuickItem *second = ui.find(QStringLiteral("apiPanel_MQTT"));
    ASSERT_TRUE(second);
    ui.click(ui.find(QStringLiteral("apiPanelHeader"), second));
    EXPECT_EQ(model->openIndex(), 1);

    QQuickItem *page = ui.find(QStringLiteral("apiViewerFlickable"));
    ASSERT_TRUE(page);
    page->setProperty("contentY", std::max<qreal>(0, page->property("contentHeight").toReal() - page->height()));
    ui.click(ui.find(QStringLiteral("apiBackButton")));
    EXPECT_TRUE(waitUntil([&] { return ui.top() == detail; }, 5000));

    ContainerService::_instance()->disconnect();
    qunsetenv("ORVALE_MQTT_PORT");
    appConfig = saved;
}

} // namespace

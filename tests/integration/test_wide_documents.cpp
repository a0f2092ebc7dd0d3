// A description and an API document that hold a picture 1000 pixels wide and a code line longer than
// any window, in the real detail screen and API viewer on the device's 800 x 480 and on 1600 x 1000:
// the picture is drawn whole inside the column, the code wraps, nothing is cut at the right.
// With ORVALE_SCREENSHOT_DIR set, each view is saved there as a picture.
#include "test_detail_harness.h"

#include "catalog/RegistryClient.h"
#include "screens/api/ApiImageStore.h"
#include "state/ContainerProvider.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

constexpr int kPictureWidth = 1000;

QString redPicture()
{
    QImage image(kPictureWidth, 160, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

const QString kCodeLine =
    QStringLiteral("curl -s -X POST http://device.local:8080/api/v1/containers/wide/configuration -H 'Content-Type: "
                   "application/json' -d '{\"mode\": \"fast\", \"retries\": 3}' --max-time 30 LAST_WORD");

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The red pixels drawn in the rows of `band` from its left edge to the window's right edge.
QRect redIn(const QImage &shot, const QRectF &band)
{
    QRect red;
    const int top = std::max(0, int(band.top())), bottom = std::min(shot.height(), int(band.bottom()));
    for (int y = top; y < bottom; ++y) {
        for (int x = std::max(0, int(band.left())); x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    }
    return red;
}

std::string describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class WideDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        cp = ContainerProvider::instance();
        const QString picture = redPicture();
        const std::string description =
            QStringLiteral("Wiring of the board:\n\n![wiring](%1)\n\nConfigure it with\n\n```\n%2\n```\n")
                .arg(picture, kCodeLine)
                .toStdString();
        ordered_json catalog = {
            {"wide",
             {{"arch", {"arm64"}},
              {"summary", "A container with a wide description"},
              {"categories", {"tools"}},
              {"description", description},
              {"dependencies.mandatory", ordered_json::array()},
              {"dependencies.recommended", ordered_json::array()},
              {"conflicts", ordered_json::array()},
              {"capabilities", ordered_json::array()},
              {"arch.specific",
               {{"arm64", {{"size", 1024}, {"versions", {"1.0"}}, {"additionalterms", ordered_json::object()}}}}}}}};
        ContainerList list;
        RegistryClient::appendCatalog(catalog, list, QDateTime::currentDateTimeUtc());
        cp->loadCatalog(list);
        const std::string doc = QStringLiteral("Wiring <img src=\"%1\" alt=\"wiring\"> of the board.\n\n"
                                               "```\n%2\n```\n\nInline `%2` too.")
                                    .arg(picture, kCodeLine)
                                    .toStdString();
        cp->onMessage(QStringLiteral("/orvale/_apidocs/wide"),
                      QString::fromStdString(ordered_json{{"REST", doc}}.dump()));
        ASSERT_TRUE(ui.ok());
    }

    // The rich text `text` lays out within its width, its picture drawn whole and as wide as the
    // column lets it (the loader draws none wider than kMaxDrawnWidth); the window is saved as `shot`.
    void expectWithinColumn(QQuickItem *text, const QString &shot)
    {
        ASSERT_TRUE(text);
        ASSERT_TRUE(waitUntil([&] { return text->property("text").toString().contains("image://apidoc/"); }, 5000));
        QTest::qWait(100);
        const qreal width = text->width();
        // Nothing reaches past the right edge: neither the picture nor the long code line.
        EXPECT_LE(text->property("contentWidth").toReal(), width + 0.5);
        EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("LAST_WORD")));

        const QImage window = ui.window->grabWindow();
        const QRectF column = sceneRect(text);
        const QRect red = redIn(window, column);
        ASSERT_FALSE(red.isEmpty()) << "no picture drawn in " << describe(column);
        EXPECT_GE(red.left(), column.left() - 1) << describe(red) << " in " << describe(column);
        EXPECT_LE(red.right(), column.right() + 1) << describe(red) << " in " << describe(column);
        const qreal expected = std::min<qreal>(std::floor(width), ApiImageStore::kMaxDrawnWidth);
        EXPECT_NEAR(red.width(), expected, 2) << describe(red) << " in " << describe(column);
        const QString dir = qEnvironmentVariable("ORVALE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window.save(QDir(dir).filePath(shot + QStringLiteral(".png")));
    }

    // Scrolls `flick` so that the item's top is in view.
    static void scrollTo(QQuickItem *flick, QQuickItem *item)
    {
        QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal maxY = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp<qreal>(item->mapToItem(content, QPointF()).y() - 10, 0, maxY));
        QTest::qWait(50);
    }

    ContainerProvider *cp = nullptr;
    Harness ui;
};

TEST_F(WideDocuments, PicturesScaleToTheColumnAndCodeWrapsInTheDescriptionAndTheApiViewer)
{
    for (const QSize size : {QSize(800, 480), QSize(1600, 1000)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(tag.toStdString());
        ui.resize(size.width(), size.height());
        QQuickItem *detail = ui.open(QStringLiteral("wide"));
        ASSERT_TRUE(detail);
        QQuickItem *description = ui.find(QStringLiteral("descriptionText"), detail);
        ASSERT_TRUE(description);
        ASSERT_TRUE(
            waitUntil([&] { return description->property("text").toString().contains("image://apidoc/"); }, 5000));
        scrollTo(ui.find(QStringLiteral("mainFlickable"), detail), description);
        expectWithinColumn(description, QStringLiteral("wide-description-") + tag);

        QQuickItem *viewApi = ui.find(QStringLiteral("viewApiButton"), detail);
        ASSERT_TRUE(viewApi);
        ui.click(viewApi);
        ASSERT_TRUE(waitUntil([&] { return ui.top()->objectName() == QLatin1String("apiViewer"); }, 5000));
        ui.idle();
        QQuickItem *doc = ui.find(QStringLiteral("apiDocText"));
        ASSERT_TRUE(waitUntil([&] { return doc->property("height").toReal() > 100; }, 2000));
        QTest::qWait(300); // the panel opens over 200 ms
        expectWithinColumn(doc, QStringLiteral("wide-api-document-") + tag);

        QMetaObject::invokeMethod(ui.top(), "goBack");
        ui.idle();
        ASSERT_EQ(ui.top(), detail);
        // The window changes size under an open screen: the picture follows its column.
        ui.resize(1024, 640);
        scrollTo(ui.find(QStringLiteral("mainFlickable"), detail), description);
        expectWithinColumn(description, QStringLiteral("wide-description-resized-from-") + tag);
        QMetaObject::invokeMethod(ui.top(), "goBack");
        ui.idle();
        ASSERT_EQ(ui.depth(), 1);
    }
}

} // namespace

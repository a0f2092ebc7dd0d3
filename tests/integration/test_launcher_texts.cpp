// The system's own texts as the launcher's window draws them.
#include "LauncherWindow.h"

#include <QFont>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

// The style upper-cases push buttons unless told otherwise; "Apply" and the folder chooser's
// "Save file to this folder" are the launcher's texts and keep their case, as does any button.
TEST(LauncherTexts, ButtonsOfTheStyleKeepTheLetterCase)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    LauncherWindow ui;
    ASSERT_TRUE(ui.load());
    QQmlComponent component(&ui.engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Item {
            property alias button: button
            property alias dialog: dialog
            Button { id: button; text: "Apply" }
            Dialog { id: dialog; standardButtons: Dialog.Ok }
        })",
                      QUrl(QStringLiteral("qrc:/texts/Buttons.qml")));
    std::unique_ptr<QObject> probe(component.beginCreate(ui.engine.rootContext()));
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(probe.get());
    item->setParentItem(ui.window->contentItem());
    component.completeCreate();

    const auto capitalization = [](QObject *control) {
        return control->property("font").value<QFont>().capitalization();
    };
    EXPECT_EQ(capitalization(probe->property("button").value<QObject *>()), QFont::MixedCase);
    // A dialog's own buttons, like the folder chooser's, live on the window's overlay.
    auto *dialog = probe->property("dialog").value<QObject *>();
    QMetaObject::invokeMethod(dialog, "open");
    QObject *footer = dialog->property("footer").value<QObject *>();
    ASSERT_TRUE(footer);
    const QList<QQuickItem *> buttons = footer->findChildren<QQuickItem *>();
    int seen = 0;
    for (QQuickItem *b : buttons) {
        if (b->inherits("QQuickAbstractButton")) {
            ++seen;
            EXPECT_EQ(capitalization(b), QFont::MixedCase) << b->property("text").toString().toStdString();
        }
    }
    EXPECT_GT(seen, 0);
}

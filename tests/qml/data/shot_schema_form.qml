import QtQuick
import QtQuick.Window
import QtTest
import Orvale
import "schema_form_fixture.js" as Fixture

// Not part of the suite: shows the form over the long fixture as the configuration screen will, filling
// the screen, for tests/qml/data/schema_form_screenshots.sh. It prints "shot-ready N" when a
// picture can be taken: 1 with one field message showing, 2 with the error banner.
TestCase {
    id: tc
    name: "SchemaFormShot"
    when: windowShown
    visible: true
    width: Screen.width
    height: Screen.height

    Rectangle {
        anchors.fill: parent
        color: AppConfig.secondaryDark
        JsonSchemaForm {
            id: form
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 12
            width: parent.width * 0.95
            uiScale: tc.width < 1000 ? 0.8 : 1
            config: Fixture.longConfig
            schema: Fixture.longSchema
        }
    }

    function test_show() {
        // Without a window manager the window opens away from the corner.
        tc.Window.window.x = 0
        tc.Window.window.y = 0
        waitForRendering(form)
        waitForRendering(form)
        wait(300)
        console.log("shot-ready 1")
        wait(4000)
        mouseClick(findChild(form, "saveButton"))
        waitForRendering(form)
        wait(300)
        console.log("shot-ready 2")
        wait(4000)
    }
}

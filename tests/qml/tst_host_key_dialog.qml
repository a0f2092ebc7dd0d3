import QtQuick
import QtTest
import Orvale

// The changed-host-key dialog: opens while a prompt is pending, names the device and the new key,
// and answers through the prompt's two invokables.
TestCase {
    id: tc
    name: "HostKeyDialog"
    when: windowShown
    visible: true
    width: 900
    height: 600

    Component {
        id: promptComponent
        QtObject {
            property bool pending: false
            property string address: ""
            property string fingerprint: ""
            property int forgets: 0
            property int dismissals: 0
            function forgetHostKey() { forgets += 1; pending = false; return true }
            function dismissHostKey() { dismissals += 1; pending = false }
        }
    }
    Component {
        id: dialogComponent
        HostKeyDialog { }
    }

    function makeDialog() {
        const prompt = createTemporaryObject(promptComponent, tc)
        const dialog = createTemporaryObject(dialogComponent, tc, { prompt: prompt })
        return { prompt: prompt, dialog: dialog }
    }
    function raise(prompt) {
        prompt.address = "10.79.0.1"
        prompt.fingerprint = "SHA256:wEOynbhn8Ei4bivWyHm6i02t0vFLkVbuBbJNpOqq+88"
        prompt.pending = true
    }

    function test_opens_only_while_pending_and_shows_address_and_fingerprint() {
        const t = makeDialog()
        verify(!t.dialog.visible)
        verify(t.dialog.modal)
        raise(t.prompt)
        tryCompare(t.dialog, "opened", true)
        verify(findChild(t.dialog, "hostKeyAddress").text.indexOf("10.79.0.1") >= 0)
        compare(findChild(t.dialog, "hostKeyFingerprint").text, "SHA256:wEOynbhn8Ei4bivWyHm6i02t0vFLkVbuBbJNpOqq+88")
        compare(findChild(t.dialog, "forgetHostKeyButton").text, "Forget the old key")
        compare(findChild(t.dialog, "cancelHostKeyButton").text, "Cancel")
        // Answered elsewhere: the dialog goes away without answering again.
        t.prompt.pending = false
        tryCompare(t.dialog, "visible", false)
        compare(t.prompt.forgets + t.prompt.dismissals, 0)
    }

    function test_a_prompt_pending_before_the_dialog_exists_opens_it() {
        const prompt = createTemporaryObject(promptComponent, tc)
        raise(prompt)
        const dialog = createTemporaryObject(dialogComponent, tc, { prompt: prompt })
        tryCompare(dialog, "opened", true)
    }

    function test_buttons_answer_through_the_prompt_data() {
        return [
            { tag: "forget", button: "forgetHostKeyButton", forgets: 1, dismissals: 0 },
            { tag: "cancel", button: "cancelHostKeyButton", forgets: 0, dismissals: 1 },
        ]
    }
    function test_buttons_answer_through_the_prompt(data) {
        const t = makeDialog()
        raise(t.prompt)
        tryCompare(t.dialog, "opened", true)
        mouseClick(findChild(t.dialog, data.button))
        compare(t.prompt.forgets, data.forgets)
        compare(t.prompt.dismissals, data.dismissals)
        tryCompare(t.dialog, "visible", false)
        // One answer only, even once the dialog has closed.
        compare(t.prompt.forgets + t.prompt.dismissals, 1)
    }

    function test_escape_cancels_and_a_tap_outside_does_not() {
        const t = makeDialog()
        raise(t.prompt)
        tryCompare(t.dialog, "opened", true)
        mouseClick(tc, 5, 5)
        verify(t.dialog.visible)
        compare(t.prompt.dismissals, 0)
        keyClick(Qt.Key_Escape)
        tryCompare(t.dialog, "visible", false)
        compare(t.prompt.dismissals, 1)
        compare(t.prompt.forgets, 0)
    }

    function test_the_application_prompt_is_the_default() {
        const dialog = createTemporaryObject(dialogComponent, tc)
        compare(dialog.prompt, ContainerProvider.hostKeyPrompt)
        verify(!dialog.pending)
        verify(!dialog.visible)
    }
}

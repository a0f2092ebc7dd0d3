import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

// Name search, licence and availability filters and "Clear All". One row from 1020 units on,
// a column below; on a short window the column shows only the name field and a "Filters" button that
// opens the rest. The controls show the values the filters hold, also those set before the bar was
// made (a page built again after an installation) or set elsewhere.
Rectangle {
    id: bar
    objectName: "searchBar"
    property real windowWidth: width
    property real uiScale: 1
    property var licenses: ContainerProvider.catalog.allLicenses
    // Chosen availability: "Private", "Public" or "".
    property string _cntSingle: HomeRules.availabilityChoice(ContainerProvider.filters.availabilityFilter)

    readonly property bool oneRow: HomeLayout.searchBarOneRow(windowWidth)
    property bool compact: false
    property bool filtersOpen: false
    readonly property bool collapsible: compact && !oneRow
    readonly property bool filtersShown: !collapsible || filtersOpen
    // Filters in force that the folded bar hides; the name stays visible in its field.
    readonly property int hiddenFilterCount: (ContainerProvider.filters.licenseFilter.length > 0 ? 1 : 0)
                                             + (_cntSingle !== "" ? 1 : 0)
    readonly property real pad: Math.round(10 * uiScale)
    readonly property real gap: Math.round(10 * uiScale)
    readonly property real controlHeight: HomeLayout.touchHeight(uiScale)
    readonly property real dropdownWidth: HomeLayout.dropdownWidth(windowWidth)
    readonly property real filterAreaWidth: windowWidth * 0.6
    readonly property real filterAreaX: nameBox.x + nameBox.width + gap
    // In the one-row bar the two dropdowns wrap when the area cannot hold both.
    readonly property bool wrapped: oneRow && 2 * dropdownWidth + gap > filterAreaWidth
    readonly property alias searchField: searchField
    readonly property alias licenseDropdown: licenseDropdown
    readonly property alias availabilityDropdown: availabilityDropdown
    readonly property alias clearAllButton: clearAllButton
    readonly property alias filtersButton: filtersButton

    onFiltersShownChanged: if (!filtersShown) licenseDropdown.popup.close()

    // The controls from the filters' values.
    function showFilters() {
        const filters = ContainerProvider.filters
        if (searchField.text !== filters.nameFilter)
            searchField.text = filters.nameFilter
        if (!licenseDropdown.popupOpen)
            licenseDropdown.confirmed = filters.licenseFilter
        _cntSingle = HomeRules.availabilityChoice(filters.availabilityFilter)
        availabilityDropdown.rerender()
    }
    Component.onCompleted: showFilters()
    Connections {
        target: ContainerProvider.filters
        function onNameFilterChanged() { bar.showFilters() }
        function onLicenseFilterChanged() { bar.showFilters() }
        function onAvailabilityFilterChanged() { bar.showFilters() }
    }

    function clearAll() {
        ContainerProvider.clearAllFilters()
        licenseDropdown.reset()
        _cntSingle = ""
        availabilityDropdown.rerender()
        searchField.text = ""
    }

    color: AppConfig.secondaryMedium
    implicitHeight: 2 * pad + (oneRow ? (wrapped ? 2 * controlHeight + gap : controlHeight)
                                      : filtersShown ? 3 * controlHeight + 2 * gap : controlHeight)

    // First in the keyboard order: the one-row bar shows it first.
    FlatButton {
        id: clearAllButton
        objectName: "clearAllButton"
        visible: bar.filtersShown
        x: bar.oneRow ? bar.pad : bar.width - bar.pad - width
        y: bar.oneRow ? bar.pad : bar.pad + 2 * (bar.controlHeight + bar.gap)
        height: bar.controlHeight
        topInset: 0
        bottomInset: 0
        leftPadding: Math.round(16 * bar.uiScale)
        rightPadding: Math.round(16 * bar.uiScale)
        text: "Clear All"
        font.pixelSize: Math.round(14 * bar.uiScale)
        font.capitalization: Font.MixedCase
        Material.background: AppConfig.primaryBlue
        Material.foreground: AppConfig.primaryWhite
        onClicked: bar.clearAll()
    }

    Rectangle {
        id: nameBox
        objectName: "nameBox"
        x: bar.oneRow ? clearAllButton.x + clearAllButton.width + bar.gap : bar.pad
        y: bar.pad
        width: bar.oneRow ? Math.round(280 * bar.uiScale)
               : bar.width - 2 * bar.pad - (bar.collapsible ? filtersButton.width + bar.gap : 0)
        height: bar.controlHeight
        radius: 4
        color: AppConfig.secondaryLight

        TextField {
            id: searchField
            objectName: "searchField"
            anchors.left: parent.left
            anchors.right: searchIcon.left
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: Math.round(10 * bar.uiScale)
            topPadding: 0
            bottomPadding: 0
            height: parent.height
            verticalAlignment: TextInput.AlignVCenter
            placeholderText: "Search by name"
            placeholderTextColor: AppConfig.tertiaryBlack
            color: AppConfig.tertiaryBlack
            font.pixelSize: Math.round(14 * bar.uiScale)
            background: Item {}
            cursorDelegate: Item {}
            // User edits only: emptying the field after "Clear All" must not filter again.
            onTextEdited: ContainerProvider.filters.nameFilter = text
        }
        MaterialIcon {
            id: searchIcon
            anchors.right: parent.right
            anchors.rightMargin: Math.round(8 * bar.uiScale)
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: Math.round(22 * bar.uiScale)
            color: AppConfig.tertiaryBlack
        }
        FocusFrame {
            visible: searchField.activeFocus
        }
    }

    FlatButton {
        id: filtersButton
        objectName: "filtersButton"
        visible: bar.collapsible
        x: bar.width - bar.pad - width
        y: bar.pad
        height: bar.controlHeight
        topInset: 0
        bottomInset: 0
        leftPadding: Math.round(12 * bar.uiScale)
        rightPadding: Math.round(14 * bar.uiScale)
        checkable: true
        checked: bar.filtersOpen
        onToggled: bar.filtersOpen = checked
        text: bar.hiddenFilterCount > 0 ? "Filters (" + bar.hiddenFilterCount + ")" : "Filters"
        font.pixelSize: Math.round(14 * bar.uiScale)
        font.capitalization: Font.MixedCase
        Material.background: bar.filtersOpen ? AppConfig.primaryPink : AppConfig.primaryBlue
        Material.foreground: AppConfig.primaryWhite
        Accessible.name: text + (bar.filtersOpen ? ", open" : "")
        contentItem: Row {
            spacing: Math.round(6 * bar.uiScale)
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: bar.filtersOpen ? "expand_less" : "tune"
                size: Math.round(20 * bar.uiScale)
                color: AppConfig.primaryWhite
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: filtersButton.text
                color: AppConfig.primaryWhite
                font: filtersButton.font
            }
        }
    }

    MultiChoiceDropdown {
        id: licenseDropdown
        objectName: "licenseDropdown"
        visible: bar.filtersShown
        x: bar.oneRow ? bar.filterAreaX : bar.pad
        y: bar.oneRow ? bar.pad : bar.pad + bar.controlHeight + bar.gap
        width: bar.oneRow ? bar.dropdownWidth : bar.width - 2 * bar.pad
        height: bar.controlHeight
        uiScale: bar.uiScale
        hint: "Filter by license"
        values: bar.licenses
        colorBackground: AppConfig.secondaryMedium
        colorDropdown: AppConfig.secondaryMedium
        borderColor: Qt.darker(AppConfig.secondaryMedium, 1.35)
        onApplied: (values) => ContainerProvider.filters.licenseFilter = values
        onCleared: ContainerProvider.filters.licenseFilter = []
    }

    Dropdown {
        id: availabilityDropdown
        objectName: "availabilityDropdown"
        visible: bar.filtersShown
        x: !bar.oneRow ? bar.pad
           : bar.wrapped ? bar.filterAreaX : bar.filterAreaX + bar.dropdownWidth + bar.gap
        y: !bar.oneRow ? bar.pad + 2 * (bar.controlHeight + bar.gap)
           : bar.wrapped ? bar.pad + bar.controlHeight + bar.gap : bar.pad
        width: bar.oneRow ? bar.dropdownWidth : clearAllButton.x - bar.gap - bar.pad
        height: bar.controlHeight
        uiScale: bar.uiScale
        hint: "Filter by availability"
        values: ["Private", "Public"]
        clearable: true
        selectedValue: bar._cntSingle
        colorBackground: AppConfig.secondaryMedium
        colorDropdown: AppConfig.secondaryMedium
        borderColor: Qt.darker(AppConfig.secondaryMedium, 1.35)
        onChanged: (value) => {
            bar._cntSingle = value
            ContainerProvider.filters.availabilityFilter = HomeRules.availabilityFor(value)
        }
        onCleared: {
            bar._cntSingle = ""
            ContainerProvider.filters.availabilityFilter = HomeRules.availabilityFor("")
        }
    }
}

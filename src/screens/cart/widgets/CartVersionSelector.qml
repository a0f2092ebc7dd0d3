import QtQuick
import Orvale

// The versions of an entry, newest (last listed) first; choosing one only sets the entry's version.
Dropdown {
    objectName: "versionSelector"
    property string name
    property var versions: []
    // The chosen version, else the first listed.
    property string selected
    property ContainerProvider cp
    hint: "Select Version"
    values: versions
    reverseOrder: true
    selectedValue: selected
    colorBackground: AppConfig.primaryWhite
    colorDropdown: AppConfig.primaryWhite
    borderColor: AppConfig.secondaryMedium
    onChanged: (value) => cp.setCartVersion(name, value)
}

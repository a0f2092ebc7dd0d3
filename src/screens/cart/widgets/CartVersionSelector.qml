import QtQuick
import Orvale

// The versions of an entry, newest (last listed) first; choosing one only sets the entry's version.
Dropdown {
    objectName: "versionSelector"
    property var entry: ({})
    property var cp
    hint: "Select Version"
    values: entry.versions || []
    reverseOrder: true
    selectedValue: CartRules.wideSelectedVersion(entry)
    colorBackground: AppConfig.primaryWhite
    colorDropdown: AppConfig.primaryWhite
    borderColor: AppConfig.secondaryMedium
    onChanged: (value) => cp.setCartVersion(entry.name, value)
}

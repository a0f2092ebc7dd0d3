#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Width rules of the home screen. Widths are logical units; only the scale factor follows the window.
class HomeLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal cardImageWidth READ cardImageWidth CONSTANT)
    Q_PROPERTY(qreal cardImageHeight READ cardImageHeight CONSTANT)
    Q_PROPERTY(qreal cardMinHeight READ cardMinHeight CONSTANT)
    Q_PROPERTY(qreal sideMenuEntryHeight READ sideMenuEntryHeight CONSTANT)
    // The least height of a control a finger taps.
    Q_PROPERTY(qreal minTouchHeight READ minTouchHeight CONSTANT)
public:
    using QObject::QObject;

    static constexpr qreal devicePanelThreshold = 1000;
    static constexpr qreal searchBarThreshold = 1020;
    static constexpr qreal wideCardThreshold = 1200;
    static constexpr qreal chipsThreshold = 1400;
    // Below this height (the device's own 800 x 480 screen) the page gives its room to the cards.
    static constexpr qreal compactHeightThreshold = 600;

    // Image column beside the text from 1200 units on; below, the four areas stack.
    Q_INVOKABLE static bool wideCard(qreal windowWidth) { return windowWidth >= wideCardThreshold; }
    // Category chips only on windows wider than 1400 units.
    Q_INVOKABLE static bool showChips(qreal windowWidth) { return windowWidth > chipsThreshold; }
    Q_INVOKABLE static bool searchBarOneRow(qreal windowWidth) { return windowWidth >= searchBarThreshold; }
    Q_INVOKABLE static bool devicePanelCompact(qreal windowWidth) { return windowWidth < devicePanelThreshold; }
    // Each dropdown of the one-row search bar: 18 % of the window, at least 200 units.
    Q_INVOKABLE static qreal dropdownWidth(qreal windowWidth);
    // The side menu shows titles only where the cards keep enough room.
    Q_INVOKABLE static bool sideMenuWithTitles(qreal windowWidth) { return windowWidth >= wideCardThreshold; }
    Q_INVOKABLE static qreal sideMenuWidth(qreal windowWidth) { return sideMenuWithTitles(windowWidth) ? 300 : 70; }
    Q_INVOKABLE static qreal devicePanelWidth(qreal windowWidth, qreal scale);
    // Short windows: the link strip joins the header, the filters open on demand, card texts are shorter.
    Q_INVOKABLE static bool compactHeight(qreal windowHeight) { return windowHeight < compactHeightThreshold; }
    // The height of a control a finger taps: its scaled size, never under 40 units.
    Q_INVOKABLE static qreal touchHeight(qreal scale);
    // The one factor for paddings and fonts.
    Q_INVOKABLE static qreal scale(qreal windowWidth, qreal windowHeight);

    static qreal cardImageWidth() { return 208; }
    static qreal cardImageHeight() { return 130; }
    static qreal cardMinHeight() { return 150; }
    static qreal sideMenuEntryHeight() { return 50; }
    static qreal minTouchHeight() { return 40; }
};

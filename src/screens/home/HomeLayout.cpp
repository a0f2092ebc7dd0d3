/*
 * Computes home screen sizes from the window size, holding each result within fixed limits.
 */
#include "screens/home/HomeLayout.h"

#include <algorithm>

qreal HomeLayout::dropdownWidth(qreal windowWidth)
{
    return std::max(windowWidth * 0.18, qreal(200));
}

qreal HomeLayout::devicePanelWidth(qreal windowWidth, qreal scale)
{
    if (devicePanelCompact(windowWidth))
        return 48 * scale;
    // A width of 1000 gives 220, raised to 300; 1500 gives 330.
    return std::clamp(windowWidth * 0.22, qreal(300), qreal(400));
}

qreal HomeLayout::scale(qreal windowWidth, qreal windowHeight)
{
    // 1440 x 900 is the reference; the small device screen (800 x 480) keeps readable text.
    const qreal byWidth = windowWidth / 1440;
    const qreal byHeight = windowHeight / 900;
    // The tighter direction decides: 800 x 480 gives about 0.53, raised to 0.9.
    return std::clamp(std::min(byWidth, byHeight), qreal(0.9), qreal(1.2));
}

qreal HomeLayout::touchHeight(qreal scale)
{
    return std::max(minTouchHeight(), qreal(qRound(40 * scale)));
}

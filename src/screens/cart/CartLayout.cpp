#include "screens/cart/CartLayout.h"

qreal CartLayout::panelWidth(qreal w)
{
    if (w > 1350)
        return 0.5 * w;
    if (w > 1100)
        return 0.6 * w;
    if (w > 900)
        return 0.7 * w;
    if (w > 750)
        return 0.8 * w;
    return 0.9 * w;
}

qreal CartLayout::panelHeight(qreal h)
{
    return h >= 600 ? 0.8 * h : 0.7 * h;
}

qreal CartLayout::gridRatio(qreal w)
{
    if (w > 510)
        return 1.2;
    if (w > 460)
        return 0.8;
    if (w > 380)
        return 0.65;
    return 0.55;
}

qreal CartLayout::termsDialogWidth(qreal w)
{
    if (w > 1200)
        return 0.6 * w;
    if (w > 950)
        return 0.7 * w;
    if (w > 800)
        return 0.8 * w;
    return 0.9 * w;
}

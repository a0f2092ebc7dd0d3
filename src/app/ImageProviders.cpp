#include "app/ImageProviders.h"

#include "app/AssetImageProvider.h"
#include "state/ContainerProvider.h"
#include "state/PictureImageProvider.h"

#include <QQmlEngine>

void installImageProviders(QQmlEngine &engine, const ContainerProvider &provider)
{
    if (!engine.imageProvider(QStringLiteral("picture")))
        engine.addImageProvider(QStringLiteral("picture"), new PictureImageProvider(provider.pictureStore()));
    if (!engine.imageProvider(AssetImageProvider::providerId()))
        engine.addImageProvider(AssetImageProvider::providerId(), new AssetImageProvider());
}
